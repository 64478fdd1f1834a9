#!/bin/sh
# Run the libFuzzer targets of a fuzz build (`make fuzz') for a bounded time
# each, all at the same time, and fail when any of them finds something.
#
#   run-fuzzers.sh BUILD_DIR [TARGET...]     (default: every target)
#
#   FUZZ_SECONDS   run time of each target, in seconds (default 30)
#   FUZZ_JOBS      targets run at once (default: all of them)
#
# A target fails on a crash, a sanitizer report, a leak, a single input
# that runs longer than its time limit (-timeout) or memory beyond its
# limits (-rss_limit_mb for the process, -malloc_limit_mb for one
# allocation).  The limits of each target are set below.
#
# Inputs that add coverage are kept in BUILD_DIR/fuzz-corpus/<target>/
# (carried over to later runs), on top of the seed corpus of the tree
# (tests/fuzz/corpus/<target>/, only read).  A failing input is written to
# BUILD_DIR/fuzz-artifacts/<target>/; the full output of each run is in
# BUILD_DIR/fuzz-logs/<target>.log.
set -u

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
shift
seconds=${FUZZ_SECONDS:-30}
# Every target that has a line in options() below, unless named.
targets=${*:-$(sed -n 's/^    \([a-z0-9-]*\))  *echo .*/\1/p' "$0")}
jobs=${FUZZ_JOBS:-0}

# Options of each target: longest input, time limit of one input, memory
# limits, dictionary.
options () {
  case $1 in
    kest-dump)   echo "-max_len=16384 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=128 -dict=$here/dict/kest.dict" ;;
    kest-tool)   echo "-max_len=16384 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=128 -dict=$here/dict/kest.dict" ;;
    kest-writer) echo "-max_len=16384 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=128 -dict=$here/dict/kest.dict" ;;
    buildargv)   echo "-max_len=8192 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64 -dict=$here/dict/argv.dict" ;;
    expandargv)  echo "-max_len=8192 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64 -dict=$here/dict/argv.dict" ;;
    demangle)    echo "-max_len=4096 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64 -dict=$here/dict/demangle.dict" ;;
    drom-files)  echo "-max_len=16384 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -dict=$here/dict/drom-files.dict" ;;
    mkdeps)      echo "-max_len=8192 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64" ;;
    source-cache) echo "-max_len=16384 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64" ;;
    line-map)    echo "-max_len=8192 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64" ;;
    bt-inflate)  echo "-max_len=65536 -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=256" ;;
    bt-elf)      echo "-max_len=65536 -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=256" ;;
    bt-dwarf)    echo "-max_len=65536 -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=256" ;;
    show-locus)  echo "-max_len=4096 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=64" ;;
    drom-lex)    echo "-max_len=4096 -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=128 -dict=$here/dict/drom.dict" ;;
    drom-macro)  echo "-max_len=4096 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 -dict=$here/dict/drom-macro.dict" ;;
    *) return 1 ;;
  esac
}

# Leaks and every sanitizer report end the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:allocator_may_return_null=0:abort_on_error=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"

mkdir -p "$build/fuzz-logs"
run_one () {
  t=$1
  program=$build/tests/fuzz/fuzz-$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$build/fuzz-corpus/$t" "$build/fuzz-artifacts/$t"
  # The expansions that must end the program run in a child process; a
  # smaller quarantine of freed memory makes forking the fuzzer cheaper.
  asan=$ASAN_OPTIONS
  [ "$t" = expandargv ] && asan="$asan:quarantine_size_mb=16"
  # shellcheck disable=SC2046
  ASAN_OPTIONS=$asan "$program" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t/" \
    "$build/fuzz-corpus/$t" "$here/corpus/$t" >"$log" 2>&1
  echo $? >"$build/fuzz-logs/$t.status"
}

for t in $targets; do
  if ! options "$t" >/dev/null || [ ! -x "$build/tests/fuzz/fuzz-$t" ]; then
    echo "no fuzz target $t in $build (run make fuzz first)" >&2
    exit 2
  fi
done

echo "fuzzing for ${seconds}s each: $targets"
running=0
for t in $targets; do
  rm -f "$build/fuzz-logs/$t.status"
  run_one "$t" &
  running=$((running + 1))
  if [ "$jobs" -gt 0 ] && [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=""
for t in $targets; do
  log=$build/fuzz-logs/$t.log
  status=$(cat "$build/fuzz-logs/$t.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz-$t: ok, ${runs:-?} inputs in ${seconds}s"
  else
    echo "fuzz-$t: FAILED (status $status); the end of $log:"
    tail -n 60 "$log"
    ls "$build/fuzz-artifacts/$t/" 2>/dev/null | sed "s|^|  input kept: $build/fuzz-artifacts/$t/|"
    failed="$failed $t"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing found faults in:$failed"
  exit 1
fi
