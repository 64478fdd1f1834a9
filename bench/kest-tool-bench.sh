#!/bin/sh
# Times kest-tool "merge", "rewrite" and "overlap" on generated profile
# trees of N and 2N object files, against "cp -r" of the same trees, and
# reports the peak memory of each run against the size of its input.
#
#   bench/kest-tool-bench.sh BUILD_DIR [N [FUNCTIONS]]
#
# BUILD_DIR is a plain (non-sanitized) build folder holding kest-tool and
# bench/kest-gen-tree, relative to the directory the script is started
# in.  N defaults to 5000 files, FUNCTIONS to 50 per file.  The trees are
# made under $TMPDIR (or /tmp) and removed afterwards.
#
# Goals: doubling the files at most doubles the time; "merge" of two trees
# takes at most 3x the time of copying both; peak memory at most 3x the
# size of the input files.  The goal lines at the end give the figures of
# the 2N run.

set -eu

build=${1:?usage: $0 BUILD_DIR [N [FUNCTIONS]]}
n=${2:-5000}
functions=${3:-50}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"
# The runs below start in the scratch directory.
build=$(cd "$build" 2>/dev/null && pwd) || { echo "$0: no build folder $1" >&2; exit 2; }
tool=$build/kest-tool
gen=$build/bench/kest-gen-tree
[ -x "$gen" ] || gen=$build/kest-gen-tree
for prog in "$tool" "$gen"; do
  [ -x "$prog" ] || { echo "$0: $prog not found" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kest-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# run NAME CMD...: runs CMD in $work and records its wall time (seconds),
# peak resident set (KiB) and exit status in t_NAME, m_NAME and rc_NAME.
# (Plain shell tools: a Python interpreter started for each run costs
# more than a small run itself, and its own memory would count as the
# command's.)
run () {
  name=$1
  shift
  rc=0
  start=$(date +%s%N)
  (cd "$work" && exec /usr/bin/time -f '%M' -o "$work/measure" "$@" > /dev/null) || rc=$?
  end=$(date +%s%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  kib=$(tail -n 1 "$work/measure")
  eval "t_$name=$secs m_$name=$kib rc_$name=$rc"
}

ratio () {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f\n", a / b; else print "inf" }'
}

kib_of () {
  du -sk --apparent-size "$@" | awk '{ s += $1 } END { print s }'
}

for size in "$n" $((2 * n)); do
  rm -rf "$work"/p1 "$work"/p2 "$work"/out* "$work"/copy*
  "$gen" "$work/p1" "$size" "$functions" 1
  "$gen" "$work/p2" "$size" "$functions" 2
  sync
  in1=$(kib_of "$work/p1")
  in2=$(kib_of "$work/p1" "$work/p2")

  run cp sh -c 'cp -r p1 copy1 && cp -r p2 copy2'
  run cp1 cp -r p1 copy3
  run merge "$tool" merge -o out-merge p1 p2
  run rewrite "$tool" rewrite -s 1/2 -o out-rewrite p1
  run overlap "$tool" overlap -o p1 p2

  [ "$rc_merge" = 0 ] && [ "$rc_rewrite" = 0 ] && [ "$rc_overlap" = 1 ] || {
    echo "$0: unexpected exit status (merge $rc_merge, rewrite $rc_rewrite, overlap $rc_overlap)" >&2
    exit 1
  }

  echo "== $size files x $functions functions: input $in1 KiB per tree"
  printf '  %-8s %8ss  peak %7s KiB  time/cp %5s  peak/input %5s\n' \
    cp "$t_cp" "-" "1.00" "-"
  printf '  %-8s %8ss  peak %7s KiB  time/cp %5s  peak/input %5s\n' \
    merge "$t_merge" "$m_merge" "$(ratio "$t_merge" "$t_cp")" "$(ratio "$m_merge" "$in2")"
  printf '  %-8s %8ss  peak %7s KiB  time/cp %5s  peak/input %5s\n' \
    rewrite "$t_rewrite" "$m_rewrite" "$(ratio "$t_rewrite" "$t_cp1")" "$(ratio "$m_rewrite" "$in1")"
  printf '  %-8s %8ss  peak %7s KiB  time/cp %5s  peak/input %5s\n' \
    overlap "$t_overlap" "$m_overlap" "$(ratio "$t_overlap" "$t_cp")" "$(ratio "$m_overlap" "$in2")"

  if [ "$size" = "$n" ]; then
    base_merge=$t_merge base_rewrite=$t_rewrite base_overlap=$t_overlap base_cp=$t_cp
  else
    echo "== time 2N / N"
    echo "  cp      $(ratio "$t_cp" "$base_cp")"
    echo "  merge   $(ratio "$t_merge" "$base_merge")"
    echo "  rewrite $(ratio "$t_rewrite" "$base_rewrite")"
    echo "  overlap $(ratio "$t_overlap" "$base_overlap")"
  fi
done

goal "merge time 2N/N" "<=" 2 "$(ratio "$t_merge" "$base_merge")"
goal "rewrite time 2N/N" "<=" 2 "$(ratio "$t_rewrite" "$base_rewrite")"
goal "overlap time 2N/N" "<=" 2 "$(ratio "$t_overlap" "$base_overlap")"
goal "merge time/cp of both trees" "<=" 3 "$(ratio "$t_merge" "$t_cp")"
goal "merge peak memory/input" "<=" 3 "$(ratio "$m_merge" "$in2")"
goal "rewrite peak memory/input" "<=" 3 "$(ratio "$m_rewrite" "$in1")"
goal "overlap peak memory/input" "<=" 3 "$(ratio "$m_overlap" "$in2")"
