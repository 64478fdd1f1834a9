#!/bin/sh
# Runs one benchmark once, at whatever size its arguments ask for, and
# checks only that it still works: it must exit with status 0 and print
# figures on standard output, and a benchmark that states goals must end
# its output with exactly its goal lines, each saying "met" or "MISSED"
# with the figure.  `make bench-smoke' runs every benchmark this way at a
# tiny size; the figures themselves mean nothing there.
#
#   bench/smoke.sh [--goals N] COMMAND [ARG]...
set -eu

goals=0
if [ "${1:-}" = --goals ]; then
  goals=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--goals N] COMMAND [ARG]..." >&2; exit 2; }

out=$(mktemp "${TMPDIR:-/tmp}/bench-smoke.XXXXXX")
trap 'rm -f "$out"' EXIT INT TERM

echo "== $*"
status=0
"$@" > "$out" || status=$?
cat "$out"
[ "$status" = 0 ] || { echo "bench-smoke: $1: FAILED: exit status $status" >&2; exit 1; }
grep -q '[0-9]' "$out" || { echo "bench-smoke: $1: FAILED: no figures printed" >&2; exit 1; }

# The goal lines: exactly GOALS of them, all at the end.
total=$(grep -c '^goal: ' "$out" || true)
tail_ok=$(tail -n "$goals" "$out" | grep -Ec '^goal: .*: (met|MISSED) \(.+\)$' || true)
if [ "$total" != "$goals" ] || { [ "$goals" -gt 0 ] && [ "$tail_ok" != "$goals" ]; }; then
  echo "bench-smoke: $1: FAILED: expected $goals goal line(s) ending the output" \
       "(met or MISSED with the figure), found $total" >&2
  exit 1
fi
