#!/bin/sh
# Runs the sessions that a Markdown file shows and compares what each
# command prints with what the file says it prints, byte for byte.
#
#   check-sessions.sh FILE BUILD_DIR
#
# A session is an indented code block whose first line starts with "$ ".
# Each "$ COMMAND" line is run with sh -c; the lines after it, up to the
# next "$ " line or the end of the block, are its expected output
# (standard output and standard error together, as a terminal shows them
# when the command writes to only one of the two).  A line that ends in a
# backslash goes on on the next line of the block.  Blank lines inside a
# block are output lines; blank lines at its end belong to the text after
# it, so an output cannot end in a blank line.
#
# All sessions run one after another in one scratch directory, in the
# order of the file, so that a session can use what the ones before it
# made; "build" in that directory is a link to BUILD_DIR, so the commands
# name the programs as they are named from the top of the source tree.
#
# A block that follows a line starting with "<!-- session not checked"
# (an HTML comment, which the rendered file does not show) is left out:
# its output depends on the machine, or it needs what the build does not
# have.
#
# Exit status: 0 when every session printed what the file shows, 1 when
# one did not (each difference is shown) or the file shows no session at
# all, 77 when BUILD_DIR lacks a program that the sessions run from it.

set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 FILE BUILD_DIR" >&2
  exit 2
fi
file=$1
build=$(cd "$2" && pwd) || exit 2
[ -r "$file" ] || { echo "$0: cannot read $file" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qel-sessions-XXXXXX") || exit 2
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
steps=$scratch/steps
work=$scratch/work
mkdir "$steps" "$work" || exit 2
ln -s "$build" "$work/build" || exit 2

# Split the sessions into steps: NNNNN.cmd (the command), NNNNN.expfile (its
# output, each line ending in a newline) and NNNNN.at (the file's line
# number of the command).
awk -v dir="$steps" '
  function flush(   i, n, first, skip) {
    skip = skip_next
    skip_next = 0
    # Blank lines at the end belong to the text after the block.
    n = nlines
    while (n > 0 && lines[n] == "")
      n--
    nlines = 0
    if (n == 0)
      return
    first = 1
    while (first <= n && lines[first] == "")
      first++
    if (substr(lines[first], 1, 2) != "$ ")
      return
    if (skip) {
      skipped++
      return
    }
    sessions++
    cmd = ""
    for (i = first; i <= n; i++) {
      if (cont) {
        cmd = cmd "\n" lines[i]
        cont = ends_in_backslash(lines[i])
        if (!cont)
          start_step()
        continue
      }
      if (substr(lines[i], 1, 2) == "$ ") {
        cmd = substr(lines[i], 3)
        at = where[i]
        cont = ends_in_backslash(cmd)
        if (!cont)
          start_step()
      } else {
        printf "%s\n", lines[i] >> expfile
      }
    }
    if (cont)
      start_step()
    cont = 0
    close(expfile)
  }
  function ends_in_backslash(s) {
    return substr(s, length(s), 1) == "\\"
  }
  function start_step() {
    if (expfile != "")
      close(expfile)
    step++
    base = sprintf("%s/%05d", dir, step)
    expfile = base ".expfile"
    printf "" > expfile
    printf "%s\n", cmd > (base ".cmd")
    close(base ".cmd")
    printf "%d\n", at > (base ".at")
    close(base ".at")
  }
  BEGIN { prev_blank = 1 }
  /^<!-- session not checked/ { flush(); skip_next = 1; prev_blank = 0; next }
  {
    if (in_block && ($0 == "" || $0 ~ /^    /)) {
      lines[++nlines] = substr($0, 5)
      where[nlines] = NR
      next
    }
    if (in_block) {
      in_block = 0
      flush()
    }
    if ($0 ~ /^    / && prev_blank) {
      in_block = 1
      nlines = 0
      lines[++nlines] = substr($0, 5)
      where[nlines] = NR
    }
    prev_blank = ($0 == "")
  }
  END {
    if (in_block)
      flush()
    printf "%d %d\n", sessions, skipped > (dir "/count")
  }
' "$file" || exit 2

read sessions skipped < "$steps/count"
if [ "$sessions" -eq 0 ]; then
  echo "$file: no session found" >&2
  exit 1
fi

# The programs the sessions run from the build directory must be there.
missing=$(cat "$steps"/*.cmd | tr ' ;|&<>()' '\n\n\n\n\n\n\n\n' \
          | sed -n 's,^build/,,p' | sort -u | while read -r p; do
            [ -e "$build/$p" ] || echo "$p"; done)
if [ -n "$missing" ]; then
  echo "$build lacks what the sessions run:" $missing
  exit 77
fi

# The environment that the programs read, as a fresh shell has it.
unset KEST_PREFIX KEST_PREFIX_STRIP KEST_EXIT_AT_ERROR QEL_EXEC_PREFIX \
      QEL_COLORS COLUMNS GCC_COLORS
LC_ALL=C
TERM=dumb
export LC_ALL TERM

failed=0
checked=0
for cmdfile in "$steps"/*.cmd; do
  base=${cmdfile%.cmd}
  at=$(cat "$base.at")
  cmd=$(cat "$cmdfile")
  (cd "$work" && sh -c "$cmd") > "$base.got" 2>&1 < /dev/null
  checked=$((checked + 1))
  if ! cmp -s "$base.expfile" "$base.got"; then
    failed=1
    echo "$file:$at: \$ $cmd"
    echo "  printed what the file does not show (- file, + printed):"
    diff -u "$base.expfile" "$base.got" | sed -e '1,2d' -e 's/^/    /'
  fi
done

echo "$file: $checked commands in $sessions sessions run," \
     "$skipped sessions left out as marked"
exit $failed
