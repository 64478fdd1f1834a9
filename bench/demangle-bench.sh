#!/bin/sh
# Demangling speed on the C++ symbols of the largest shared libraries of
# the machine.
#   bench/demangle-bench.sh [BUILD_DIR] [LIBRARIES [SECONDS]]
# Lists the defined dynamic symbols of the LIBRARIES (default 4) largest
# shared libraries that have C++ symbols, with nm and without demangling
# or version suffixes, keeps the "_Z" names and runs bench-demangle on
# them pinned to one core, each benchmark for at least SECONDS (default 2).
set -eu

build=${1:-${BUILD:-build}}
count=${2:-4}
seconds=${3:-2}
prog=$build/bench/bench-demangle
if [ ! -x "$prog" ]; then
  echo "demangle-bench: no program at $prog (build the bench-demangle target)" >&2
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/demangle-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
names=$dir/names

found=0
for lib in $(find /usr/lib /usr/lib64 /lib -name '*.so*' -type f 2>/dev/null \
               | xargs -r ls -S 2>/dev/null); do
  [ "$found" -ge "$count" ] && break
  nm -D --defined-only --without-symbol-versions "$lib" 2>/dev/null \
    | awk '$3 ~ /^_Z/ { print $3 }' >"$dir/one" || true
  if [ -s "$dir/one" ]; then
    echo "$(wc -l <"$dir/one") names from $lib"
    cat "$dir/one" >>"$names"
    found=$((found + 1))
  fi
done
if [ "$found" -eq 0 ]; then
  echo "demangle-bench: no shared library with C++ symbols found" >&2
  exit 1
fi

pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c 0"
$pin "$prog" "$names" --benchmark_min_time="$seconds"
