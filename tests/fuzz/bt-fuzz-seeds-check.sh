#!/bin/sh
# Checks that bt-fuzz-seeds.sh is reproducible: it is run twice, from
# scratch folders of different names and lengths, into two output
# folders, and the two must hold the same files with the same bytes.
#
#   tests/fuzz/bt-fuzz-seeds-check.sh tests/fuzz/bt-fuzz-seeds.sh
#
# Exit status 0 when they agree, 1 (naming the files that differ) when
# not, 77 when a tool the seed script needs is missing.
set -u
script=$1
for tool in gcc objcopy strip dd; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool not found"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out-1" "$work/out-2" "$work/t" "$work/a-much-longer-scratch-folder"

TMPDIR="$work/t" sh "$script" "$work/out-1" || { echo "first run failed"; exit 1; }
TMPDIR="$work/a-much-longer-scratch-folder" sh "$script" "$work/out-2" \
  || { echo "second run failed"; exit 1; }

count=$(find "$work/out-1" -type f | wc -l)
if [ "$count" -eq 0 ]; then
  echo "the seed script made no files"
  exit 1
fi
if ! diff -r "$work/out-1" "$work/out-2"; then
  echo "two runs of $script differ"
  exit 1
fi
echo "two runs made the same $count files"
