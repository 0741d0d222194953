#!/usr/bin/env bash
# The command line of admtool: --help, bad usage, and `admtool init` with the
# password from standard input and from a terminal (without echo).
#
#   cli_test.sh ADMTOOL SOURCE_DIR
set -euo pipefail
admtool=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TARVELLO_WINDIR=$tmp/win QT_QPA_PLATFORM=offscreen
fail() { echo "cli_test: $*" >&2; exit 1; }

"$admtool" --help >"$tmp/out" || fail "--help failed"
grep -q "admtool init DIR" "$tmp/out" || fail "--help tells no usage"

# Bad usage: exit status 2 and one line on stderr.
for args in "bogus" "init" "init a b" "init d --password" "--help x"; do
  rc=0
  # shellcheck disable=SC2086
  "$admtool" $args >"$tmp/out" 2>"$tmp/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "admtool $args: exit status $rc, not 2"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "admtool $args: not one line on stderr: $(cat "$tmp/err")"
  [ ! -s "$tmp/out" ] || fail "admtool $args wrote to stdout"
done

# init with --password-stdin; a second init of the same directory is refused.
mkdir "$tmp/sys"
printf 'Secret\n' | "$admtool" init "$tmp/sys" --password-stdin >"$tmp/out" 2>"$tmp/err" ||
  fail "init failed: $(cat "$tmp/err")"
[ -f "$tmp/sys/PWORD.db" ] && [ -f "$tmp/sys/KORVANE.db" ] || fail "init made no tables"
grep -q "Secret\|SECRET" "$tmp/sys/KORVANE.db" && fail "the password is stored in the clear"
before=$(md5sum "$tmp/sys/KORVANE.db")
rc=0
printf 'Other\n' | "$admtool" init "$tmp/sys" --password-stdin >"$tmp/out" 2>"$tmp/err" || rc=$?
[ "$rc" -eq 1 ] || fail "a second init: exit status $rc, not 1"
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "a second init: not one line on stderr"
[ "$(md5sum "$tmp/sys/KORVANE.db")" = "$before" ] || fail "a second init changed the tables"
rc=0
printf 'x\n' | "$admtool" init "$tmp/none" --password-stdin >"$tmp/out" 2>"$tmp/err" || rc=$?
[ "$rc" -eq 1 ] || fail "init of a missing directory: exit status $rc, not 1"

# On a terminal: asked twice, not echoed; two different answers set up nothing.
if command -v script >/dev/null 2>&1; then
  mkdir "$tmp/tty" "$tmp/tty2"
  # Typed after each prompt, as a person types (what is typed before the
  # prompt is echoed by the terminal and then dropped).
  { sleep 0.5; printf 'typed1\n'; sleep 0.3; printf 'typed1\n'; } | script -qec "$admtool init $tmp/tty" /dev/null >"$tmp/out" 2>&1 ||
    fail "init on a terminal failed: $(cat "$tmp/out")"
  grep -q "typed1" "$tmp/out" && fail "the password was echoed: $(cat "$tmp/out")"
  [ "$(grep -c "assword" "$tmp/out")" -eq 2 ] || fail "not asked twice: $(cat "$tmp/out")"
  [ -f "$tmp/tty/KORVANE.db" ] || fail "init on a terminal made no tables"
  rc=0
  { sleep 0.5; printf 'one\n'; sleep 0.3; printf 'two\n'; } | script -qec "$admtool init $tmp/tty2" /dev/null >"$tmp/out" 2>&1 || rc=$?
  [ "$rc" -ne 0 ] || fail "two different passwords were accepted"
  [ ! -e "$tmp/tty2/KORVANE.db" ] || fail "two different passwords set up the tables"
fi
# ./run without a display says in one line how to start it.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY TARVELLO_DEMO_DIR="$tmp/demo" "$src/scripts/start-main" >"$tmp/out" 2>"$tmp/err" || rc=$?
[ "$rc" -eq 1 ] || fail "start-main without a display: exit status $rc, not 1"
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "xvfb-run -a ./run" "$tmp/err" || fail "start-main without a display: $(cat "$tmp/err")"
[ ! -e "$tmp/demo" ] || fail "start-main made a demo system without a display"

echo "cli_test: passed"
