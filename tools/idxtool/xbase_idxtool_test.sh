#!/bin/sh
# What idxtool builds, read by an independent reader: python3-dbf writes a
# table of 1 000 and one of 50 000 records (a character field with
# duplicates and blanks, an N(9,2) field with negatives and blanks, a date
# field with blanks); idxtool builds NDX, NTX and MDX indexes over each
# field; Perl's XBase::Index (libdbd-xbase-perl) lists exactly the entries,
# record numbers and order of idxtool's walk, numbers and dates by value.
# The production MDX sets the table's production flag.
# usage: xbase_idxtool_test.sh IDXTOOL [SAMPLES_DIR]
set -eu
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
reader=$here/../../idxkit/tests/xbase_entries.pl
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

perl -MXBase::Index -e 1 || fail "Perl's XBase::Index (libdbd-xbase-perl) is missing"
"$py" -c "import dbf" || fail "python3-dbf is missing"

# Our walk in the reader's form: KIND C as the text, N and D by value (D of
# an MDX as day numbers, a blank date as 1e+100; of an NDX, a blank is 0).
normalized() {
    kind=$1 blank=$2
    "$py" -c '
import sys, datetime
kind, blank = sys.argv[1], sys.argv[2]
for line in sys.stdin:
    recno, _, key = line.rstrip("\n").partition("\t")
    if kind == "T":
        print(recno + "\t" + key)
    elif kind == "N":
        print("%s\t%.10g" % (recno, float(key)))
    else:
        day = float(blank) if key == "" else datetime.date(int(key[:4]), int(key[4:6]), int(key[6:])).toordinal() + 1721425
        print("%s\t%.10g" % (recno, day))
' "$kind" "$blank"
}

for records in 1000 50000; do
    table=$work/T$records.DBF
    "$py" - "$table" "$records" <<'PY'
import sys, datetime, dbf
path, records = sys.argv[1], int(sys.argv[2])
t = dbf.Table(path, 'NAME C(12); AMOUNT N(9,2); DAY D', dbf_type='db3')
t.open(dbf.READ_WRITE)
for r in range(1, records + 1):
    name = '' if r % 37 == 0 else 'N%d' % ((r * 7919) % (records // 3))
    amount = None if r % 41 == 0 else ((r * 7907) % 300001 - 100000) / 100.0
    day = None if r % 43 == 0 else datetime.date(1990, 1, 1) + datetime.timedelta(days=(r * 389) % 9000)
    t.append((name, amount, day))
t.close()
PY
    # idxtool writes the blank date of an MDX as 1e100 and of an NDX as 0;
    # an NTX over a date is its text (CCYYMMDD).
    while read -r ext field kind blank; do
        index=$work/$field$records.$ext
        "$tool" build "$index" --dbf "$table" --field "$field" >/dev/null || fail "build $ext over $field ($records)"
        "$tool" check "$index" >/dev/null || fail "check $ext over $field ($records)"
        "$tool" walk "$index" --dbf "$table" --field "$field" 2>/dev/null | normalized "$kind" "$blank" >"$work/ours" ||
            fail "walk $ext over $field ($records)"
        perl "$reader" "$index" "$kind" "$(echo "$field" | tr a-z A-Z)" >"$work/theirs" || fail "the reader on $index"
        [ "$(wc -l <"$work/ours")" -eq "$records" ] || fail "$ext over $field: $(wc -l <"$work/ours") entries"
        cmp -s "$work/ours" "$work/theirs" || {
            diff "$work/ours" "$work/theirs" | head -5 >&2
            fail "$ext over $field ($records records): the reader lists other entries"
        }
    done <<LIST
ndx NAME T -
ndx AMOUNT N -
ndx DAY D 0
ntx NAME T -
ntx AMOUNT N -
ntx DAY T -
mdx NAME T -
mdx AMOUNT N -
mdx DAY D 1e100
LIST
done

# An NTX over the N(9,2) field carries its decimals.
"$tool" info "$work/AMOUNT1000.ntx" | grep -q "^key_dec     2$" || fail "key_dec of the NTX over AMOUNT"

# The production index: same base name as the table.
[ "$(od -An -tu1 -j28 -N1 "$work/T1000.DBF" | tr -d ' ')" = 0 ] || fail "the production flag was set before"
"$tool" build "$work/T1000.MDX" --dbf "$work/T1000.DBF" --field NAME >/dev/null || fail "build the production MDX"
[ "$(od -An -tu1 -j28 -N1 "$work/T1000.DBF" | tr -d ' ')" = 1 ] || fail "the production flag is not set"
"$py" -c "import dbf, sys; t = dbf.Table(sys.argv[1]); t.open(); assert len(t) == 1000" "$work/T1000.DBF" ||
    fail "python3-dbf cannot read the table after the production flag was set"
echo "ok"
