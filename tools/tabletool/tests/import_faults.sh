#!/bin/sh
# tabletool import while the N-th write, truncate, sync, rename or open for
# writing fails, for every N the import reaches, with EIO once, a full disk
# from then on, and half a write then a full disk; each in a fresh copy of
# a table that holds records already. Afterwards the table opens, holds
# every record it held before, and holds the new ones exactly when the
# import answered success (all or none); an import that met the fault never
# answers success with the new records missing. A last import without a
# fault succeeds on every copy.
# usage: import_faults.sh TABLETOOL FAULT_LIBRARY
set -eu
tool=$1
lib=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$dir/template"
"$tool" create "$dir/template/items" Code:A6 Name:A20 Price:N --key 1 >/dev/null
printf 'Code\tName\tPrice\n' > "$dir/old.txt"
for i in 1 2 3 4 5; do printf 'A%d\tOld %d\t%d.5\n' "$i" "$i" "$i" >> "$dir/old.txt"; done
"$tool" import "$dir/template/items" "$dir/old.txt" 2>/dev/null
"$tool" index "$dir/template/items" add Price >/dev/null
printf 'Code\tName\tPrice\n' > "$dir/new.txt"
i=0
while [ $i -lt 200 ]; do printf 'N%03d\tNew %d\t%d\n' "$i" "$i" "$i" >> "$dir/new.txt"; i=$((i + 1)); done
"$tool" export "$dir/template/items" > "$dir/want_old.txt"
cp -r "$dir/template" "$dir/all"
"$tool" import "$dir/all/items" "$dir/new.txt" 2>/dev/null
"$tool" export "$dir/all/items" > "$dir/want_all.txt"

# How many write-side calls the import makes.
rm -rf "$dir/run" && cp -r "$dir/template" "$dir/run"
LD_PRELOAD=$lib TARVELLO_FAULT_AT=0 TARVELLO_FAULT_PATH="$dir/run" TARVELLO_FAULT_REPORT="$dir/report" \
    "$tool" import "$dir/run/items" "$dir/new.txt" 2>/dev/null || fail "import without a fault"
total=$(cut -d' ' -f1 "$dir/report")
[ "$total" -gt 3 ] || fail "only $total calls counted"

for mode in eio enospc short; do
    at=1
    while [ "$at" -le "$total" ]; do
        rm -rf "$dir/run" && cp -r "$dir/template" "$dir/run"
        status=0
        LD_PRELOAD=$lib TARVELLO_FAULT_AT=$at TARVELLO_FAULT_MODE=$mode TARVELLO_FAULT_PATH="$dir/run" \
            TARVELLO_FAULT_REPORT="$dir/report" "$tool" import "$dir/run/items" "$dir/new.txt" 2>/dev/null || status=$?
        [ "$(cut -d' ' -f2 "$dir/report")" = 1 ] || fail "$mode at $at: the fault did not fire"
        "$tool" export "$dir/run/items" > "$dir/got.txt" 2>/dev/null || fail "$mode at $at: the table no longer opens"
        if [ "$status" -eq 0 ]; then
            cmp -s "$dir/got.txt" "$dir/want_all.txt" || fail "$mode at $at: success answered, records missing"
        elif ! cmp -s "$dir/got.txt" "$dir/want_old.txt"; then
            # A failure after the commit reached the file: all of it is there.
            cmp -s "$dir/got.txt" "$dir/want_all.txt" || fail "$mode at $at: a part of the import is in the table"
        fi
        if cmp -s "$dir/got.txt" "$dir/want_old.txt"; then
            "$tool" import "$dir/run/items" "$dir/new.txt" 2>/dev/null || fail "$mode at $at: the next import failed"
            "$tool" export "$dir/run/items" | cmp -s - "$dir/want_all.txt" || fail "$mode at $at: the next import"
        fi
        at=$((at + 1))
    done
done
echo "tabletool import: $total injection points x 3 modes passed"
