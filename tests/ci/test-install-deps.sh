#!/bin/sh
# .ci/install-deps against stand-ins for dpkg-query, id and apt-get: what
# it asks, prints, installs and exits with, as root and as another user.
#
#   tests/ci/test-install-deps.sh SOURCE_DIR
set -u

src=${1:?usage: $0 SOURCE_DIR}
script=$src/.ci/install-deps
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/bin"
failures=0

# dpkg-query: "ii NAME" for every package named in $work/installed.
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
shift 2   # -W -f=FORMAT
rc=0
for pkg in "$@"; do
  if grep -qx "$pkg" "$STUB_DIR/installed"; then
    echo "ii  $pkg"
  else
    echo "dpkg-query: no packages found matching $pkg" >&2
    rc=1
  fi
done
exit $rc
STUB
# id -u: the user number in $STUB_UID.
cat > "$work/bin/id" <<'STUB'
#!/bin/sh
echo "$STUB_UID"
STUB
# apt-get: logs its arguments; "install" marks the packages installed
# unless $STUB_BROKEN is set.
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* [$DEBIAN_FRONTEND]" >> "$STUB_DIR/apt.log"
if [ "$1" = install ] && [ -z "${STUB_BROKEN-}" ]; then
  for a in "$@"; do
    case "$a" in install|-*) ;; *) echo "$a" >> "$STUB_DIR/installed" ;; esac
  done
fi
exit 0
STUB
chmod +x "$work/bin/dpkg-query" "$work/bin/id" "$work/bin/apt-get"

# run UID INSTALLED... -- ARGS: runs the script, leaving its status in
# $status, its outputs in $out and $err and the apt-get log in $apt.
run () {
  uid=$1; shift
  : > "$work/installed"
  : > "$work/apt.log"
  while [ "$1" != "--" ]; do echo "$1" >> "$work/installed"; shift; done
  shift
  STUB_DIR=$work STUB_UID=$uid PATH="$work/bin:$PATH" \
    sh "$script" "$@" > "$work/out" 2> "$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  apt=$(cat "$work/apt.log")
}

expect () {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    echo "  expected: [$3]"
    echo "  got:      [$2]"
    failures=$((failures + 1))
  fi
}

all="cmake g++ make patch time libgtest-dev libgmock-dev libbenchmark-dev"

# Everything there: one query, nothing printed, nothing installed.
run 1000 $all --
expect "complete: status" "$status" 0
expect "complete: output" "$out$err" ""
expect "complete: apt-get" "$apt" ""

# Missing packages, not root: the command to run, status 1.
run 1000 cmake g++ make patch time libgmock-dev --
expect "user: status" "$status" 1
expect "user: output" "$out" ""
expect "user: message" "$err" "install-deps: missing Debian packages: libgtest-dev libbenchmark-dev
install-deps: install them with:
  sudo apt-get update && sudo apt-get install -y libgtest-dev libbenchmark-dev"
expect "user: apt-get" "$apt" ""

# The fuzz targets need clang and its runtime as well.
run 1000 $all --  --fuzz
expect "fuzz: status" "$status" 1
expect "fuzz: message" "$err" "install-deps: missing Debian packages: clang libclang-rt-14-dev
install-deps: install them with:
  sudo apt-get update && sudo apt-get install -y clang libclang-rt-14-dev"

# Missing packages as root: installed without questions.
run 0 cmake g++ make patch time libgmock-dev --
expect "root: status" "$status" 0
expect "root: output" "$out" "install-deps: installing: libgtest-dev libbenchmark-dev"
expect "root: apt-get" "$apt" "apt-get update -q [noninteractive]
apt-get install -y -q libgtest-dev libbenchmark-dev [noninteractive]"

# An install that leaves a package missing fails.
STUB_BROKEN=1 run 0 cmake g++ make patch time libgmock-dev libbenchmark-dev --
expect "broken: status" "$status" 1
expect "broken: message" "$err" "install-deps: still missing after apt-get: libgtest-dev"

# The check can be switched off.
QEL_SKIP_DEPS=1 run 1000 --
expect "skip: status" "$status" 0
expect "skip: output" "$out$err" ""

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures != 0))
