#!/bin/sh
# Preprocess generated C files with `ppdrv -P`, one process each, and print
# per file the throughput in MB/s, the tokens per second and the peak
# resident memory against the file's size.  The wall-clock figure moves
# with the machine's load; the CPU figure (user + system time) less so,
# but it comes in 10 ms steps, so only its sum over many files means
# much.
#
# Usage: bench/ppdrv-bench.sh [BUILD_DIR] [FILES [MEGABYTES]]
#   BUILD_DIR  build folder holding ppdrv and bench/pp-bench-gen
#              (default: build)
#   FILES      number of files (default: 20)
#   MEGABYTES  size of each file (default: 5)
# Goals: at least 150 MB/s, and peak memory under 3 times the file size.
set -eu

build=${1:-build}
files=${2:-20}
mb=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"
ppdrv=$build/ppdrv
gen=$build/bench/pp-bench-gen
for prog in "$ppdrv" "$gen"; do
  if [ ! -x "$prog" ]; then
    echo "ppdrv-bench: $prog not found; build first (make)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ppdrv-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

printf '%-6s %10s %10s %10s %14s %10s %8s\n' file bytes MB/s cpu-MB/s tokens/s \
  peak-KB ratio
i=1
total_bytes=0
total_time=0
total_cpu=0
worst_ratio=0
while [ "$i" -le "$files" ]; do
  f=$tmp/f$i.c
  tokens=$("$gen" "$f" "$mb" "$i")
  bytes=$(wc -c < "$f")
  # The wall time is taken with nanosecond clock readings: at the goal a
  # file takes about 30 ms, where the 10 ms steps of time(1)'s own
  # figure would blur it.
  start=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$tmp/time" "$ppdrv" -P "$f" > /dev/null
  end=$(date +%s%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
  read -r kb usr sys < "$tmp/time"
  cpu=$(awk -v u="$usr" -v s="$sys" 'BEGIN { print u + s }')
  awk -v n="$i" -v b="$bytes" -v s="$secs" -v c="$cpu" -v t="$tokens" \
      -v k="$kb" 'BEGIN {
    if (s <= 0) s = 0.005;
    if (c <= 0) c = 0.005;
    printf "%-6s %10d %10.1f %10.1f %14.0f %10d %8.2f\n", n, b,
	   b / s / 1048576, b / c / 1048576, t / s, k, k * 1024 / b }'
  total_bytes=$((total_bytes + bytes))
  total_time=$(awk -v a="$total_time" -v s="$secs" 'BEGIN { print a + s }')
  total_cpu=$(awk -v a="$total_cpu" -v s="$cpu" 'BEGIN { print a + s }')
  worst_ratio=$(awk -v w="$worst_ratio" -v k="$kb" -v b="$bytes" \
    'BEGIN { r = k * 1024 / b; printf "%.2f", (r > w ? r : w) }')
  rm -f "$f"
  i=$((i + 1))
done
awk -v b="$total_bytes" -v s="$total_time" -v c="$total_cpu" 'BEGIN {
  if (s <= 0) s = 0.005;
  if (c <= 0) c = 0.005;
  printf "overall: %.1f MB/s, %.1f MB/s by CPU time\n",
	 b / s / 1048576, b / c / 1048576 }'
goal "overall MB/s" ">=" 150 "$(awk -v b="$total_bytes" -v s="$total_time" \
  'BEGIN { if (s <= 0) s = 0.005; printf "%.1f", b / s / 1048576 }')"
goal "largest peak memory/file size" "<" 3 "$worst_ratio"
