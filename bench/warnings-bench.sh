#!/bin/sh
# Many diagnostics on one file: ppdrv preprocesses a file of N "#warning"
# lines and shows each warning with its source line and caret, so every
# warning quotes a line of a file that the preprocessor is still reading.
# Prints per size the seconds taken and the microseconds per warning.
#
# Usage: bench/warnings-bench.sh BUILD_DIR [COUNTS...]
#   BUILD_DIR  build folder holding ppdrv (relative to where the script is
#              started, or absolute)
#   COUNTS     numbers of warnings, one file each (default: 10000 40000
#              160000); small counts make a quick run
# Goal: the cost per warning stays flat: at the largest count it is within
# 2 times the cost at the smallest.  The last line is the goal line, "met"
# or "MISSED" with the ratio; the exit status is 0 either way.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"

if [ $# -lt 1 ]; then
  echo "usage: bench/warnings-bench.sh BUILD_DIR [COUNTS...]" >&2
  exit 2
fi
ppdrv=$1/ppdrv
shift
if [ $# -eq 0 ]; then
  set -- 10000 40000 160000
fi
if [ ! -x "$ppdrv" ]; then
  echo "warnings-bench: $ppdrv not found; build first (make)" >&2
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/warnings-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

printf '%-10s %10s %14s\n' warnings seconds us/warning
first_count= first_us= last_count= last_us=
for n in "$@"; do
  f=$tmp/w$n.c
  awk -v n="$n" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "#warning this is warning number %d of the file\n", i }' > "$f"
  start=$(date +%s%N)
  # ppdrv exits with 0 after warnings; its standard error holds them.
  "$ppdrv" -P "$f" > /dev/null 2> "$tmp/err" || true
  end=$(date +%s%N)
  # Each warning is its message, the quoted line and the caret.
  shown=$(grep -c '^ #warning this is warning number' "$tmp/err" || true)
  if [ "$shown" -ne "$n" ]; then
    echo "warnings-bench: ppdrv showed $shown of $n warnings with their line" >&2
    exit 1
  fi
  line=$(awk -v n="$n" -v a="$start" -v b="$end" 'BEGIN {
    s = (b - a) / 1e9
    printf "%-10d %10.3f %14.2f", n, s, s * 1e6 / n }')
  echo "$line"
  us=$(echo "$line" | awk '{ print $3 }')
  if [ -z "$first_count" ]; then
    first_count=$n first_us=$us
  fi
  last_count=$n last_us=$us
  rm -f "$f" "$tmp/err"
done

# One goal: the cost per warning at the largest count within 2 times the
# cost at the smallest.
ratio=$(awk -v u1="$first_us" -v u2="$last_us" 'BEGIN {
  printf "%.2f", (u1 > 0 ? u2 / u1 : 0) }')
echo "cost per warning: $first_us us at $first_count, $last_us us at $last_count"
goal "us/warning at $last_count / us/warning at $first_count" "<=" 2 "$ratio"
