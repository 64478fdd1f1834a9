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
prog=$build/bench/bench-drom-macro

if [ ! -x "$prog" ]; then
  echo "drom-macro-bench: no program at $prog (build the bench-drom-macro target)" >&2
  exit 1
fi

for kind in object function variadic; do
  for level in 0 2; do
    "$prog" "$kind" "$level" "$count"
  done
done
