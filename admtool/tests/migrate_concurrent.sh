#!/bin/sh
# Three admtool migrate of one old installation into one new directory,
# started at the same instant, with a reader of the print log beside them:
# one moves the system in, the others refuse without changing it, and the
# reader never sees a partial print log.
set -eu
admtool=$1
tabletool=$2
writer=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
old="$dir/old"
new="$dir/new"
mkdir "$old" "$dir/win"
export TARVELLO_WINDIR="$dir/win"
protect='password (k)Wxdicpqb'
printf 'table %s\nkey 1\n%s\nfield User A20\nfield Password A20\nfield Level A5\nrecord ANNA\tGEHEIM\t100\n' \
  "$old/PWORD.DB" "$protect" | "$writer"
printf 'table %s\nkey 1\n%s\nfield User A20\nfield Password A20\nfield Level A5\nrecord KORVANE\t0\t1\nrecord SUPERVISOR\tSUPERPW\t100\n' \
  "$old/KORVANE.DB" "$protect" | "$writer"
printf 'table %s\nkey 3\n%s\nfield Datum D\nfield Ura A8\nfield Id N\nfield User A20\nfield Label|name A80\nfield Quantity N\nrepeat 5000 19990101\t10:00:00\t#\tANNA\tLabel #\t1\n' \
  "$old/RUNLOG.DB" "$protect" | "$writer"
printf 'table %s\nkey 2\n%s\nfield Id N\nfield Subid N\nfield Var_name A13\nfield Type S\nfield Curr_value A30\nfield Flag S\nfield Step S\nfield Quantity N\nrepeat 5000 #\t0\tPRICE\t5\t#\t0\t0\t1\n' \
  "$old/VARLOG.DB" "$protect" | "$writer"

: > "$dir/go"
for i in 1 2 3; do
  (while [ ! -e "$dir/start" ]; do :; done
   rc=0
   "$admtool" migrate "$old" "$new" > "$dir/out$i" 2> "$dir/err$i" || rc=$?
   echo $rc > "$dir/rc$i") &
done
(while [ ! -e "$dir/start" ]; do :; done
 for n in $(seq 1 20); do
   lines=$(echo '(k)Wxdicpqb' | "$tabletool" export "$new/RUNLOG" 2> /dev/null | wc -l) || lines=0
   [ "$lines" -le 1 ] || [ "$lines" -eq 5001 ] || echo "$lines" >> "$dir/partial"
 done) &
touch "$dir/start"
wait
ok=0
for i in 1 2 3; do
  if [ "$(cat "$dir/rc$i")" = 0 ]; then
    ok=$((ok + 1))
  else
    grep -q "already holds a system" "$dir/err$i" || fail "migration $i: $(cat "$dir/err$i")"
  fi
done
[ "$ok" = 1 ] || fail "$ok migrations succeeded"
[ ! -e "$dir/partial" ] || fail "the reader saw a partial print log: $(cat "$dir/partial")"
[ "$(echo '(k)Wxdicpqb' | "$tabletool" export "$new/RUNLOG" | wc -l)" = 5001 ] || fail "the print log is not whole"
[ "$(echo '(k)Wxdicpqb' | "$tabletool" export "$new/VARLOG" | wc -l)" = 5001 ] || fail "the variables are not whole"
[ "$(echo '(k)Wxdicpqb' | "$tabletool" export "$new/PWORD" | wc -l)" = 2 ] || fail "the users"
echo "concurrent migrations: all passed"
