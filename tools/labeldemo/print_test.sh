#!/bin/sh
# labeldemo print on a fresh machine: a new Windows directory and a log
# directory that does not exist yet. Usage: print_test.sh LABELDEMO TABLETOOL
set -u
demo=$1
tabletool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARVELLO_WINDIR="$work/win"
log="$work/log"
fail() { echo "FAIL: $*" >&2; exit 1; }
export_table() { echo '(k)Wxdicpqb' | "$tabletool" export "$1"; }

# No KORVANE.INI: the log is off, nothing is recorded.
out=$("$demo" print --log "$log" --user ann --label Shelf --qty 3) || fail "log off: exit $?"
case "$out" in *"is off"*) ;; *) fail "log off: $out" ;; esac
[ -e "$log/RUNLOG.db" ] && fail "log off: a table was made"
[ -e "$TARVELLO_WINDIR/KORVANE.lock" ] || fail "the running lock file is missing"

mkdir -p "$TARVELLO_WINDIR"
printf '[LogFile]\nState=on\nVariable Trace Mode=2\n' > "$TARVELLO_WINDIR/KORVANE.INI"
# The first job creates both tables (the question goes to stderr and is
# answered with its default, Yes).
id=$("$demo" print --log "$log" --user ann --label "Shelf 40x20" --qty 24 \
      --var PRICE:1:2.49:0:0:24:sel --var TIME:7:12:30:00:0:0:24 --var LOT:2:A1:1:1:24 2>/dev/null) \
  || fail "first job: exit $?"
[ "$id" = 1 ] || fail "first job: Id '$id'"
id=$("$demo" print --log "$log" --user bob --label Box --qty 5 --var PRICE:1:9.99:0:0:5:sel 2>/dev/null) \
  || fail "second job: exit $?"
[ "$id" = 2 ] || fail "second job: Id '$id'"
jobs=$(export_table "$log/RUNLOG" | tail -n +2 | wc -l)
[ "$jobs" = 2 ] || fail "jobs recorded: $jobs"
export_table "$log/RUNLOG" | grep -q "ann	Shelf 40x20	24	1" || fail "job 1 fields: $(export_table "$log/RUNLOG")"
# Mode 2: only the selected variables.
vars=$(export_table "$log/VARLOG" | tail -n +2 | cut -f1-5)
expected=$(printf '1\t0\tPRICE\t1\t2.49\n2\t0\tPRICE\t1\t9.99')
[ "$vars" = "$expected" ] || fail "mode 2 variables: $vars"

# Mode 1: all of them, numbered from 0; a value may hold colons.
printf '[LogFile]\nState=On\nVariable Trace Mode=1\n' > "$TARVELLO_WINDIR/KORVANE.INI"
id=$("$demo" print --log "$log" --user cy --label Tag --qty 1 \
      --var PRICE:1:2.49:0:0:1:sel --var TIME:7:12:30:00:0:0:1 2>/dev/null) || fail "mode 1: exit $?"
[ "$id" = 3 ] || fail "mode 1: Id '$id'"
vars=$(export_table "$log/VARLOG" | tail -n +2 | cut -f1-5 | grep '^3	')
expected=$(printf '3\t0\tPRICE\t1\t2.49\n3\t1\tTIME\t7\t12:30:00')
[ "$vars" = "$expected" ] || fail "mode 1 variables: $vars"

# Mode 0: the job only.
printf '[LogFile]\nState=On\nVariable Trace Mode=0\n' > "$TARVELLO_WINDIR/KORVANE.INI"
id=$("$demo" print --log "$log" --user cy --label Tag --qty 1 --var PRICE:1:2.49:0:0:1:sel) || fail "mode 0"
[ "$id" = 4 ] || fail "mode 0: Id '$id'"
[ "$(export_table "$log/VARLOG" | grep -c '^4	')" = 0 ] || fail "mode 0 recorded variables"

# Bad usage.
"$demo" print --log "$log" --user u --label l --qty 12x >/dev/null 2>&1; [ $? = 2 ] || fail "--qty 12x"
"$demo" print --log "$log" --user u --label l --qty 99999999999 >/dev/null 2>&1; [ $? = 2 ] || fail "huge --qty"
"$demo" print --log "$log" --user u --label l --qty 1 --var A:1:x >/dev/null 2>&1; [ $? = 2 ] || fail "short --var"
echo ok
