#!/bin/sh
# Preprocess a translation unit that includes 18 of the C library's
# headers from /usr/include, with the target macros they test written out
# as -D options and the freestanding headers they ask for taken from the
# test fixtures, and print the milliseconds per translation unit (wall
# clock and processor time, best and mean of RUNS runs of `ppdrv -P`).
#
# Usage: bench/real-headers-bench.sh [BUILD_DIR [RUNS]]
set -eu

build=${1:-build}
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/libdrom/fixtures
ppdrv=$build/ppdrv
if [ ! -x "$ppdrv" ]; then
  echo "real-headers-bench: $ppdrv not found; build first (make)" >&2
  exit 1
fi
if [ ! -r /usr/include/stdio.h ] || [ ! -d /usr/include/x86_64-linux-gnu ]; then
  echo "real-headers-bench: no C library headers for x86_64; skipped"
  exit 0
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/real-headers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

set -- -std=yotc17 -I"$fixtures/freestanding" -I/usr/include \
  -I/usr/include/x86_64-linux-gnu -I"$fixtures/freestanding-after" \
  -D__x86_64__=1 -D__LP64__=1 -D__CHAR_BIT__=8 -D__SIZEOF_LONG__=8 \
  -D__SIZEOF_POINTER__=8 -D__GNUC__=12 -D__GNUC_MINOR__=2 -D__linux__=1 \
  -D__unix__=1 -P "$fixtures/macros/libc.c"

"$ppdrv" "$@" > "$tmp/out" 2> "$tmp/err" || {
  echo "real-headers-bench: ppdrv failed:" >&2
  cat "$tmp/err" >&2
  exit 1
}
lines=$(wc -l < "$tmp/out")
# Wall clock per run from date's nanoseconds; processor time of all runs
# together from time(1), whose own resolution is too coarse for one run.
i=0
: > "$tmp/wall"
export PPDRV_BENCH_RUNS="$runs"
/usr/bin/time -f '%U %S' -o "$tmp/cpu" sh -c '
  out=$1; shift
  i=0
  while [ "$i" -lt "$PPDRV_BENCH_RUNS" ]; do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 )) >> "$out"
    i=$((i + 1))
  done' sh "$tmp/wall" "$ppdrv" "$@"
read -r usr sys < "$tmp/cpu"
awk -v n="$runs" -v lines="$lines" -v usr="$usr" -v sys="$sys" '
  { us = $1; sum += us; if (NR == 1 || us < best) best = us }
  END {
    printf "real headers: 18 C library headers, %d output lines per translation unit\n", lines;
    printf "real headers: %.1f ms per translation unit (best %.1f, %d runs), processor %.1f ms\n",
           sum / n / 1000, best / 1000, n, (usr + sys) * 1000 / n }' "$tmp/wall"
