#!/bin/sh
# tabletool copy paradox:... when the disk fails it: the N-th write, sync or
# rename into the destination's directory fails, for every N the copy
# reaches (once, and from then on as a full disk), and the copy is killed
# at moments along its work. Afterwards the copy either reported success
# and the table is whole, or it reported the failure and no record of it
# is there; a copy cut short is taken over by the next one.
set -eu
tool=$1
writer=$2
shim=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
old="$dir/old"
new="$dir/new"
mkdir "$old" "$new"
printf 'table %s\nkey 1\nfield Id I\nfield Name A20\nfield Note M20\nrepeat 2000 #\tName #\tNote #\n' "$old/ITEMS.DB" | "$writer"
"$tool" copy "paradox:$old/ITEMS.DB" "$dir/want" 2> /dev/null
"$tool" export "$dir/want" > "$dir/want.txt"

# Whole, or not there (an empty table left by a kill counts as not there).
check() {
  if "$tool" export "$new/ITEMS" > "$dir/got.txt" 2> /dev/null; then
    lines=$(wc -l < "$dir/got.txt")
    [ "$lines" -le 1 ] || cmp -s "$dir/got.txt" "$dir/want.txt" || fail "$1: a partial table ($lines lines)"
  fi
}
clean() { rm -f "$new"/ITEMS.* "$new"/.failed; }

for mode in once sticky; do
  n=1
  while :; do
    clean
    rc=0
    if [ $mode = sticky ]; then
      FAILWRITE_DIR=$new FAILWRITE_AT=$n FAILWRITE_STICKY=1 FAILWRITE_ERRNO=28 LD_PRELOAD=$shim \
        "$tool" copy "paradox:$old/ITEMS.DB" "$new/ITEMS" 2> "$dir/err" || rc=$?
    else
      FAILWRITE_DIR=$new FAILWRITE_AT=$n LD_PRELOAD=$shim \
        "$tool" copy "paradox:$old/ITEMS.DB" "$new/ITEMS" 2> "$dir/err" || rc=$?
    fi
    met=0
    [ -e "$new/.failed" ] && met=1
    if [ $rc = 0 ]; then
      "$tool" export "$new/ITEMS" | cmp -s - "$dir/want.txt" || fail "$mode $n: success but not whole"
    else
      [ -s "$dir/err" ] || fail "$mode $n: failed without a message"
      check "$mode $n"
    fi
    [ $met = 1 ] || break   # the copy no longer reaches call n
    n=$((n + 1))
    [ $n -le 400 ] || fail "$mode: more than 400 writes"
  done
  echo "$mode: failures at calls 1..$((n - 1)) all reported or harmless"
done

# Killed along its work: never a partial table; the next copy completes.
for delay in 0.01 0.02 0.04 0.06 0.08 0.1 0.15; do
  clean
  "$tool" copy "paradox:$old/ITEMS.DB" "$new/ITEMS" 2> /dev/null &
  pid=$!
  sleep $delay
  kill -9 $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  check "killed after $delay s"
  # A copy killed after its commit is whole; one killed before has left at
  # most an empty table, which the next copy takes over.
  if ! "$tool" export "$new/ITEMS" 2> /dev/null | cmp -s - "$dir/want.txt"; then
    "$tool" copy "paradox:$old/ITEMS.DB" "$new/ITEMS" 2> "$dir/err" || fail "copy after a kill: $(cat "$dir/err")"
    "$tool" export "$new/ITEMS" | cmp -s - "$dir/want.txt" || fail "copy after a kill is not whole"
  fi
done
# What a copy cut short before its commit leaves: the empty table.
clean
"$tool" create "$new/ITEMS" Id:N Name:A20 Note:M --key 1
"$tool" copy "paradox:$old/ITEMS.DB" "$new/ITEMS" 2> "$dir/err" || fail "taking over: $(cat "$dir/err")"
"$tool" export "$new/ITEMS" | cmp -s - "$dir/want.txt" || fail "taken over, not whole"
echo "paradox copy faults: all passed"
