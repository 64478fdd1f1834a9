#!/bin/sh
# MD5 throughput of md5_stream against md5sum on one large file.
#   bench/md5-throughput.sh [path/to/bench-md5-file] [size in MB]
# The program defaults to $BUILD/bench/bench-md5-file (BUILD: build).
# Prints each tool's best time of three runs, the throughput and the time
# ratio (goal: at most 1.5); exits 1 when the digests differ.
set -eu

prog=${1:-${BUILD:-build}/bench/bench-md5-file}
size_mb=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"

if [ ! -x "$prog" ]; then
  echo "md5-throughput: no program at $prog (build the bench-md5-file target)" >&2
  exit 1
fi
if ! command -v md5sum >/dev/null 2>&1; then
  echo "md5-throughput: md5sum not found" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/md5-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
file="$dir/data"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$file"
cat "$file" >/dev/null   # into the page cache for both tools

now() { date +%s.%N; }

# best_of CMD...: the shortest of three wall-clock times, in seconds.
best_of() {
  best=
  for _ in 1 2 3; do
    t0=$(now)
    "$@" >"$dir/out"
    t1=$(now)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.6f", best }')
  done
  echo "$best"
}

t_ref=$(best_of md5sum "$file")
sum_ref=$(cut -d' ' -f1 "$dir/out")
t_own=$(best_of "$prog" "$file")
sum_own=$(cut -d' ' -f1 "$dir/out")

if [ "$sum_ref" != "$sum_own" ]; then
  echo "md5-throughput: digests differ: md5sum $sum_ref, md5_stream $sum_own" >&2
  exit 1
fi

awk -v mb="$size_mb" -v sum="$sum_own" -v ref="$t_ref" -v own="$t_own" 'BEGIN {
  if (ref <= 0) ref = 1e-6
  if (own <= 0) own = 1e-6
  printf "file: %d MB, digest %s\n", mb, sum
  printf "md5sum:     %.3f s  %.0f MB/s\n", ref, mb / ref
  printf "md5_stream: %.3f s  %.0f MB/s\n", own, mb / own
  printf "ratio md5_stream/md5sum time: %.2f\n", own / ref
}'
goal "time md5_stream/md5sum" "<=" 1.50 \
  "$(awk -v ref="$t_ref" -v own="$t_own" 'BEGIN { if (ref <= 0) ref = 1e-6; printf "%.2f", own / ref }')"
