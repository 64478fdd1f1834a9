#!/bin/sh
# Time `kest-dump -l` on a large counter data file against `od -A n -t d8 -v`
# (a program that prints the same 64-bit values) and print the ratio.
#
# Usage: bench/dump-bench.sh [BUILD_DIR] [MEGABYTES]
#   BUILD_DIR  build folder holding kest-dump and bench/kest-bench-gen
#              (default: build)
#   MEGABYTES  size of the generated file (default: 100)
# Each program runs three times with its output sent to /dev/null; the
# best time of each counts.  The goal is a ratio of at most 1.
set -eu

build=${1:-build}
mb=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"
dump=$build/kest-dump
gen=$build/bench/kest-bench-gen
for prog in "$dump" "$gen"; do
  if [ ! -x "$prog" ]; then
    echo "dump-bench: $prog not found; build first (make)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/dump-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
file=$tmp/bench.ksda
"$gen" "$file" "$mb"
echo "file: $(wc -c < "$file") bytes"

now () { date +%s.%N; }

# best_of CMD...: the shortest wall time in seconds of three runs.
best_of () {
  best=""
  for _ in 1 2 3; do
    t0=$(now)
    "$@" > /dev/null
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$best" ] || [ "$(awk -v t="$t" -v b="$best" 'BEGIN { print (t < b) }')" = 1 ]; then
      best=$t
    fi
  done
  echo "$best"
}

t_dump=$(best_of "$dump" -l "$file")
t_od=$(best_of od -A n -t d8 -v "$file")
awk -v d="$t_dump" -v o="$t_od" 'BEGIN {
  if (o <= 0) o = 1e-6
  printf "kest-dump -l:          %.3f s\n", d
  printf "od -A n -t d8 -v:      %.3f s\n", o
  printf "ratio (kest-dump/od):  %.2f\n", d / o
}'
goal "time kest-dump -l/od" "<=" 1.00 \
  "$(awk -v d="$t_dump" -v o="$t_od" 'BEGIN { if (o <= 0) o = 1e-6; printf "%.2f", d / o }')"
