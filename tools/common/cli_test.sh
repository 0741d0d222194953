#!/usr/bin/env bash
# The tools as people and scripts use them:
#  - a dBASE file in code page 850 (written by python3-dbf) read by labeldemo
#    and walked by idxtool in UTF-8, searched with a value typed in UTF-8,
#    and read in another code page with --codepage;
#  - every number on a command line read strictly (one line on stderr,
#    exit code 2);
#  - tabletool import of 100 000 records, and a bad record at the end that
#    imports nothing;
#  - a DISPLAY that names no X server (and a broken Wayland socket): the
#    programs answer as without a display, never abort.
# Usage: cli_test.sh LABELDEMO IDXTOOL TABLETOOL DIGCALC SOURCE_DIR
set -u
labeldemo=$1 idxtool=$2 tabletool=$3 digcalc=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fails=0
check() {  # description, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s:\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"
        fails=$((fails + 1))
    fi
}

# ---- code pages --------------------------------------------------------
/usr/bin/python3 - "$dir/kunden.dbf" <<'PY' || { echo "FAIL: python3-dbf"; exit 1; }
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(12); ORT C(10)', codepage='cp850', dbf_type='db3')
t.open(dbf.READ_WRITE)
for row in (('Müller', 'München'), ('Øster', 'Århus'), ('Smith', 'York')):
    t.append(row)
t.close()
PY
before=$(md5sum "$dir/kunden.dbf")
"$idxtool" build "$dir/kunden.ntx" --dbf "$dir/kunden.dbf" --field NAME >/dev/null 2>&1
check "labeldemo read in UTF-8" "$(printf 'NAME\tORT\nMüller\tMünchen\nØster\tÅrhus\nSmith\tYork')" \
    "$("$labeldemo" read --kind dbf --file "$dir/kunden.dbf")"
check "labeldemo search typed in UTF-8" "$(printf 'NAME\tORT\nØster\tÅrhus')" \
    "$("$labeldemo" read --kind ntx --file "$dir/kunden.dbf" --index "$dir/kunden.ntx" --field NAME --search Ø --prefix)"
# 0x9D is Ø in code page 850 and ¥ in 437; 0x8F Å and Å.
check "labeldemo --codepage 437" "$(printf '¥ster\tÅrhus')" \
    "$("$labeldemo" read --kind dbf --file "$dir/kunden.dbf" --codepage 437 | sed -n 3p)"
# Key order is byte order in the file's code page: Ø (0x9D) behind S.
check "idxtool walk --dbf in UTF-8" "$(printf '1\tMüller      \n3\tSmith       \n2\tØster       ')" \
    "$("$idxtool" walk "$dir/kunden.ntx" --dbf "$dir/kunden.dbf" --field NAME 2>/dev/null)"
check "idxtool walk --codepage 437" "2	¥ster       " \
    "$("$idxtool" walk "$dir/kunden.ntx" --codepage 437 | sed -n 3p)"
check "idxtool walk without a code page" '2	\x9dster       ' "$("$idxtool" walk "$dir/kunden.ntx" | sed -n 3p)"
check "idxtool seek of a UTF-8 key" 0 "$("$idxtool" seek "$dir/kunden.ntx" Øs --codepage 850 >/dev/null; echo $?)"
check "idxtool seek of a key the code page lacks" 2 \
    "$("$idxtool" seek "$dir/kunden.ntx" Šu --codepage 850 2>/dev/null >/dev/null; echo $?)"
check "the data file is unchanged" "$before" "$(md5sum "$dir/kunden.dbf")"

# ---- strict numbers ----------------------------------------------------
"$tabletool" create "$dir/items" Code:A10 Name:A20 Made:D --key 1 2>/dev/null
strict() {  # description, command...
    local what=$1
    shift
    "$@" >/dev/null 2>"$dir/err"
    local status=$?
    check "$what: exit code" 2 "$status"
    check "$what: one line on stderr" 1 "$(wc -l <"$dir/err" | tr -d ' ')"
}
strict "labeldemo --index 257abc" "$labeldemo" read --kind table --file "$dir/items" --index 257abc
strict "labeldemo --codepage 85O" "$labeldemo" read --kind dbf --file "$dir/kunden.dbf" --codepage 85O
strict "labeldemo --codepage 99999" "$labeldemo" read --kind dbf --file "$dir/kunden.dbf" --codepage 99999
strict "idxtool --codepage 850x" "$idxtool" walk "$dir/kunden.ntx" --codepage 850x
strict "idxtool --codepage ''" "$idxtool" walk "$dir/kunden.ntx" --codepage ''
strict "tabletool export --index 257abc" "$tabletool" export "$dir/items" --index 257abc
strict "tabletool export --index ' 1'" "$tabletool" export "$dir/items" --index ' 1'
strict "tabletool create --key 1x" "$tabletool" create "$dir/other" Code:A10 --key 1x
check "tabletool export --index 0 still works" 0 "$("$tabletool" export "$dir/items" --index 0 >/dev/null; echo $?)"

# ---- bulk import: all or nothing ---------------------------------------
awk 'BEGIN { print "Code\tName\tMade"; for (i = 0; i < 100000; i++) printf "K%06d\tName %d\t2020%02d%02d\n", i, i, i % 12 + 1, i % 28 + 1 }' \
    >"$dir/rows.tsv"
check "import of 100 000 rows" 0 "$("$tabletool" import "$dir/items" "$dir/rows.tsv" 2>/dev/null; echo $?)"
check "100 000 records" "records	100000" "$("$tabletool" info "$dir/items" | grep '^records')"
"$tabletool" create "$dir/fresh" Code:A10 Name:A20 Made:D --key 1 2>/dev/null
{ cat "$dir/rows.tsv"; printf 'Z1\tbad date\t20201399\n'; } >"$dir/bad.tsv"
check "a bad last row fails" 1 "$("$tabletool" import "$dir/fresh" "$dir/bad.tsv" 2>/dev/null; echo $?)"
check "and imports nothing" "records	0" "$("$tabletool" info "$dir/fresh" | grep '^records')"
{ cat "$dir/rows.tsv"; printf 'K000007\ttwice\t20200101\n'; } >"$dir/dup.tsv"
check "a key violation in the last row fails" 1 "$("$tabletool" import "$dir/fresh" "$dir/dup.tsv" 2>/dev/null; echo $?)"
check "and imports nothing either" "records	0" "$("$tabletool" info "$dir/fresh" | grep '^records')"
"$tabletool" info "$dir/missing" >/dev/null 2>&1
check "a missing table leaves no file" "" "$(ls "$dir" | grep missing)"

# ---- a display that cannot be opened -----------------------------------
dead=""
for n in 99 199 299 399 499 599 699 799 899 999; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then dead=":$n"; break; fi
done
headless() {  # description, expected exit code, expected stderr text, env..., --, command...
    local what=$1 code=$2 text=$3
    shift 3
    local envs=()
    while [ "$1" != "--" ]; do envs+=("$1"); shift; done
    shift
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "${envs[@]}" timeout 60 "$@" >/dev/null 2>"$dir/err"
    check "$what: exit code" "$code" "$?"
    grep -q "$text" "$dir/err" || check "$what: stderr" "$text" "$(cat "$dir/err")"
    grep -qi "abort\|could not connect" "$dir/err" && check "$what: no abort" "" "$(cat "$dir/err")"
}
if [ -n "$dead" ]; then
    headless "DISPLAY=$dead: message box on stderr" 1 "Error: Table was not found" "DISPLAY=$dead" -- \
        "$labeldemo" read --kind table --file "$dir/missing"
    headless "DISPLAY=$dead: dialog program" 1 "no display" "DISPLAY=$dead" -- "$digcalc" --dir "$dir" edit
fi
headless "broken Wayland socket" 1 "Error: Table was not found" "WAYLAND_DISPLAY=$dir/no-socket" -- \
    "$labeldemo" read --kind table --file "$dir/missing"

[ "$fails" -eq 0 ] || { echo "$fails failures"; exit 1; }
echo "all tool checks passed"
