#!/bin/sh
# The checker of a Markdown file's sessions (check-sessions.sh) on small
# files: what it takes as a session, what it leaves out, and that any
# difference in what a command prints fails it.
#
#   test-check-sessions.sh CHECKER

set -u
checker=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qel-checker-XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/build"
printf '#!/bin/sh\necho "tool: $*"\n' > "$scratch/build/tool"
chmod +x "$scratch/build/tool"

failures=0
# case NAME EXPECTED-STATUS [TEXT-THAT-THE-REPORT-MUST-HOLD]; the file is
# read from standard input.
case_ () {
  name=$1 want=$2 says=${3-}
  cat > "$scratch/file.md"
  sh "$checker" "$scratch/file.md" "$scratch/build" > "$scratch/report" 2>&1
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $name: status $got, expected $want; the checker said:"
    sed 's/^/    /' "$scratch/report"
    failures=$((failures + 1))
  elif [ -n "$says" ] && ! grep -qF -- "$says" "$scratch/report"; then
    echo "FAIL: $name: the report lacks \"$says\"; the checker said:"
    sed 's/^/    /' "$scratch/report"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

tab=$(printf '\t')

case_ "output as shown" 0 "3 commands in 2 sessions run, 0 sessions left out" <<'EOF2'
Text.

    $ echo one
    one
    $ printf 'a\n\nb\n'
    a

    b

More text, then a block that is no session:

    make check

and a session again:

    $ build/tool x y
    tool: x y
EOF2

case_ "a later session uses what an earlier one made" 0 <<'EOF2'
    $ echo kept > f

Text.

    $ cat f
    kept
EOF2

case_ "a line continued with a backslash" 0 <<'EOF2'
    $ echo a \
    b
    a b
EOF2

case_ "other output" 1 "file.md:1: \$ echo one" <<'EOF2'
    $ echo one
    two
EOF2

case_ "output that the file does not show" 1 "+three" <<'EOF2'
    $ echo three
EOF2

case_ "output that the command does not print" 1 "-four" <<'EOF2'
    $ true
    four
EOF2

case_ "a trailing blank missing" 1 <<'EOF2'
    $ printf 'x \n'
    x
EOF2

case_ "blanks where the command prints a tab" 1 <<EOF2
    \$ printf 'a\tb\n'
    a       b
EOF2

case_ "the tab shown" 0 <<EOF2
    \$ printf 'a\tb\n'
    a${tab}b
EOF2

case_ "standard error counts" 1 <<'EOF2'
    $ echo oops >&2
EOF2

case_ "a marked session is left out" 0 "1 commands in 1 sessions run, 1 sessions left out" <<'EOF2'
<!-- session not checked: depends on the machine -->

    $ uname -a
    whatever

Text.

    $ echo checked
    checked
EOF2

case_ "the mark covers the next block only" 1 <<'EOF2'
<!-- session not checked: depends on the machine -->

    $ uname -a
    whatever

Text.

    $ uname -a
    whatever
EOF2

case_ "no session at all" 1 "no session found" <<'EOF2'
Only text.

    make check
EOF2

case_ "a program missing from the build" 77 "absent" <<'EOF2'
    $ build/absent
EOF2

if [ "$failures" -ne 0 ]; then
  echo "$failures cases failed"
  exit 1
fi
