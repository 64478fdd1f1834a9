#!/bin/sh
# Benchmark of the backtrace library on a large generated program:
#   bench/backtrace-bench.sh BUILD_DIR [FILES [FUNCTIONS_PER_FILE]]
# Generates the sources (bt-bench-gen), compiles them with DWARF 4 debug
# information and links them with the library and bench-backtrace-main.cc,
# then runs the program.  The generated program stays in
# BUILD_DIR/bench/bt-bench-FILES-FUNCTIONS_PER_FILE/ for a second run of
# the same size.
set -eu
build=$(cd "$1" && pwd)
files=${2:-32}
per_file=${3:-850}
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
work=$build/bench/bt-bench-$files-$per_file
mkdir -p "$work"
stamp="$files-$per_file"
if [ ! -f "$work/gen-table.o" ] || [ "$(cat "$work/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$work"/gen-*.cc "$work"/*.o
  "$build/bench/bt-bench-gen" "$work" "$files" "$per_file"
  echo "compiling $files files of $per_file functions ..."
  ls "$work"/gen-*.cc | xargs -P "${JOBS:-3}" -I{} sh -c \
    'g++ -O1 -g -gdwarf-4 -c "$1" -o "${1%.cc}.o"' _ {}
  echo "$stamp" >"$work/stamp"
  rm -f "$work/program"
fi
# The main program and the link are redone whenever the library or the
# benchmark's main file changed, so that the benchmark measures the
# library as built.
if [ ! -x "$work/program" ] || [ "$here/bench-backtrace-main.cc" -nt "$work/program" ] \
   || [ "$build/libmirrel/libmirrel.a" -nt "$work/program" ]; then
  g++ -O2 -g -gdwarf-4 -I"$src/libmirrel" -c "$here/bench-backtrace-main.cc" -o "$work/main.o"
  g++ -o "$work/program" "$work"/*.o "$build/libmirrel/libmirrel.a"
fi
"$work/program"
