#!/bin/sh
# Macro expansion of the preprocessor library: a million expansions of
# each kind (object-like chains, function-like with stringizing and
# pasting, variadic) at location tracking levels 0 and 2.
#   bench/drom-macro-bench.sh [BUILD_DIR] [EXPANSIONS]
# Goals: object-like at least 5 million per second at level 0 and 2
# million at level 2; function-like at least 1 million per second at
# level 2; at most 100 bytes of peak memory per expanded token at level 2.
set -eu

build=${1:-${BUILD:-build}}
count=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/goal.sh"
prog=$build/bench/bench-drom-macro

if [ ! -x "$prog" ]; then
  echo "drom-macro-bench: no program at $prog (build the bench-drom-macro target)" >&2
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/drom-macro-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
out=$tmp/all
: > "$out"
for kind in object function variadic; do
  for level in 0 2; do
    "$prog" "$kind" "$level" "$count" > "$tmp/one"
    cat "$tmp/one"
    cat "$tmp/one" >> "$out"
  done
done

# figure KIND LEVEL FIELD: from the program's line for KIND at LEVEL, the
# expansion rate ("rate") or the peak memory per expanded token ("peak").
figure () {
  awk -v kind="$1" -v level="$2" -v field="$3" '
    $1 == kind && $3 == level ":" {
      for (i = 1; i <= NF; i++) {
        if ($i == "million/s,") rate = $(i - 1)
        if ($i == "bytes" && $(i + 1) == "of") peak = $(i - 1)
      }
      print (field == "rate" ? rate : peak)
    }' "$out"
}
goal "object-like expansions at level 0, million/s" ">=" 5 "$(figure object 0 rate)"
goal "object-like expansions at level 2, million/s" ">=" 2 "$(figure object 2 rate)"
goal "function-like expansions at level 2, million/s" ">=" 1 "$(figure function 2 rate)"
for kind in object function variadic; do
  goal "$kind peak bytes per expanded token at level 2" "<=" 100 "$(figure "$kind" 2 peak)"
done
