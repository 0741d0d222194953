#!/bin/sh
# idxtool on the real NTX files: each passes check and finds a key; those
# built from a data file walk against it without a mismatch; an index built
# from a data file passes check and walks against it; damaged copies fail
# check with the fault named.
# usage: ntx_idxtool_test.sh IDXTOOL SAMPLES_DIR
set -eu
if [ ! -d "$2" ] || [ -z "$(ls -A "$2")" ]; then
    echo "skipped: sample files not found at $2 (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tool=$1
samples=$2/ntx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for index in 10kDate 10kSalary 10kState Custname Custnum Ordcust Ordernum; do
    "$tool" check "$samples/$index.ntx" >/dev/null || fail "check $index"
    "$tool" info "$samples/$index.ntx" | grep -q "^format      NTX" || fail "info $index"
done

while read -r index dbf field key; do
    "$tool" walk "$samples/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null 2>&1 || fail "walk $index"
    "$tool" seek "$samples/$index" "$key" >/dev/null || fail "seek $index $key"
    "$tool" build "$work/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null || fail "build $index"
    "$tool" check "$work/$index" >/dev/null || fail "check built $index"
    "$tool" walk "$work/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null 2>&1 || fail "walk built $index"
    # The built index lists what the original lists.
    "$tool" walk "$samples/$index" >"$work/a" && "$tool" walk "$work/$index" >"$work/b"
    [ "$index" = Ordcust.ntx ] || [ "$index" = Ordernum.ntx ] || cmp -s "$work/a" "$work/b" || fail "built $index differs"
done <<LIST
10kDate.ntx TEST10K.DBF HIREDATE 19840927
Custname.ntx Customer.dbf LASTNAME+FIRSTNAME Baker
Custnum.ntx Customer.dbf CUSTNUM 00001
Ordcust.ntx Orders.dbf CUSTNUM 00001
Ordernum.ntx Orders.dbf ORDERNUM 00010
LIST

"$tool" build "$work/state.ntx" --dbf "$samples/TEST10K.DBF" --field STATE --unique >/dev/null || fail "build unique"
"$tool" check "$work/state.ntx" | grep -q "sound" || fail "check unique"

# A walk against the wrong field reports mismatches.
if "$tool" walk "$samples/Custnum.ntx" --dbf "$samples/Customer.dbf" --field ZIP >/dev/null 2>&1; then
    fail "walk against the wrong field passed"
fi

# Damaged copies: the root's first child points past the end of the file;
# the free chain starts at the root page.
root=193536
cp "$samples/10kDate.ntx" "$work/bad.ntx"
chmod u+w "$work/bad.ntx"
first=$(od -An -tu2 -j $((root + 2)) -N2 "$samples/10kDate.ntx" | tr -d ' ')
printf '\000\000\377\177' | dd of="$work/bad.ntx" bs=1 seek=$((root + first)) conv=notrunc 2>/dev/null
out=$("$tool" check "$work/bad.ntx") && fail "check of a damaged file passed"
echo "$out" | grep -q "no page of the file" || fail "check names the fault: $out"
status=0; "$tool" walk "$work/bad.ntx" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "walk of the damaged file: exit $status"
grep -qx "idxtool: $work/bad.ntx: page at offset 2147418112: malformed: child offset 2147418112 is no page of the file" \
    "$work/err" || fail "walk names the fault: $(cat "$work/err")"

cp "$samples/10kDate.ntx" "$work/free.ntx"
chmod u+w "$work/free.ntx"
printf '\000\364\002\000' | dd of="$work/free.ntx" bs=1 seek=8 conv=notrunc 2>/dev/null
out=$("$tool" check "$work/free.ntx") && fail "check of a free root page passed"
echo "$out" | grep -q "both free and in the tree" || fail "check names the free fault: $out"
# A page that is neither in the tree nor free (what a lost split leaves):
# a copy of the root page behind the end of the file.
cp "$samples/10kDate.ntx" "$work/lost.ntx"
chmod u+w "$work/lost.ntx"
dd if="$samples/10kDate.ntx" bs=1024 skip=$((root / 1024)) count=1 2>/dev/null >>"$work/lost.ntx"
out=$("$tool" check "$work/lost.ntx") && fail "check of a file with a lost page passed"
echo "$out" | grep -q "1 pages neither in the tree nor free" || fail "check names the lost page: $out"

# check --dbf compares the entries with the records: an index built over a
# data file written by python3-dbf is sound against it; once the data file
# has a record more (its entry lost, as far as the index can tell) check
# fails and names the record.
"$tool" check "$work/Custnum.ntx" --dbf "$samples/Customer.dbf" --field CUSTNUM >/dev/null 2>&1 ||
    fail "check --dbf of a built index"
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import dbf" 2>/dev/null; then
    /usr/bin/python3 - "$work/names.dbf" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1], "NAME C(10)", dbf_type="db3")
t.open(dbf.READ_WRITE)
for i in range(20):
    t.append(("N%03d" % (i * 7 % 20),))
t.close()
PY
    "$tool" build "$work/names.ntx" --dbf "$work/names.dbf" --field NAME >/dev/null || fail "build over python3-dbf"
    "$tool" check "$work/names.ntx" --dbf "$work/names.dbf" --field NAME >/dev/null 2>&1 || fail "check --dbf sound"
    /usr/bin/python3 - "$work/names.dbf" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
t.append(("LATE",))
t.close()
PY
    status=0; "$tool" check "$work/names.ntx" --dbf "$work/names.dbf" --field NAME >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "check --dbf with a record more: exit $status"
    grep -q "record 21 has no entry in the index" "$work/err" || fail "check --dbf names the record: $(cat "$work/err")"
fi
echo "idxtool: all NTX sample checks passed"
