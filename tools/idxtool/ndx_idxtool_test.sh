#!/bin/sh
# idxtool on the real NDX files: each passes check, walks against its data
# file without a mismatch and finds a key; an index built from a data file
# passes check and walks against it; a damaged copy fails check.
# usage: ndx_idxtool_test.sh IDXTOOL SAMPLES_DIR
set -eu
if [ ! -d "$2" ] || [ -z "$(ls -A "$2")" ]; then
    echo "skipped: sample files not found at $2 (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tool=$1
samples=$2/ndx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

while read -r index dbf field key; do
    "$tool" check "$samples/$index" >/dev/null || fail "check $index"
    "$tool" walk "$samples/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null 2>&1 || fail "walk $index"
    "$tool" seek "$samples/$index" "$key" >/dev/null || fail "seek $index $key"
    "$tool" build "$work/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null || fail "build $index"
    "$tool" check "$work/$index" >/dev/null || fail "check built $index"
    "$tool" walk "$work/$index" --dbf "$samples/$dbf" --field "$field" >/dev/null 2>&1 || fail "walk built $index"
done <<LIST
test_ix.NDX test_ix.DBF aaa 333
classId.ndx class.dbf classid JAVA10200
TchrClass.ndx class.dbf teacherid+classid 300020000JAVA102D0
testupdidx.ndx testupdidx.dbf first 11
LIST

# A walk against the wrong field reports mismatches.
if "$tool" walk "$samples/classId.ndx" --dbf "$samples/class.dbf" --field teacherid >/dev/null 2>&1; then
    fail "walk against the wrong field passed"
fi
# A numeric field gives an index of numbers (doubles, key type 1), ordered
# by value: the walk holds every record once, its keys equal the field (as
# python3-dbf reads it) and ascend numerically; a number is sought by value.
tenk=$2/ntx/TEST10K.DBF
"$tool" build "$work/salary.ndx" --dbf "$tenk" --field SALARY >/dev/null || fail "build numeric"
"$tool" check "$work/salary.ndx" >/dev/null || fail "check numeric"
"$tool" info "$work/salary.ndx" | grep -q "^key type    1$" || fail "numeric key type"
"$tool" walk "$work/salary.ndx" --dbf "$tenk" --field SALARY >"$work/walk" 2>/dev/null || fail "walk numeric"
cut -f2 "$work/walk" | sort -g -c || fail "numeric walk not ascending by value"
[ "$(cut -f1 "$work/walk" | sort -n -u | wc -l)" = 10000 ] || fail "numeric walk: not every record once"
if [ -x /usr/bin/python3 ] && /usr/bin/python3 -c "import dbf" 2>/dev/null; then
    /usr/bin/python3 - "$tenk" >"$work/python" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open()
for i, r in enumerate(t):
    print("%d\t%.15g" % (i + 1, r.salary))
PY
    sort -k1,1n "$work/walk" >"$work/ours"
    sort -k1,1n "$work/python" | cmp -s - "$work/ours" || fail "numeric keys differ from python3-dbf"
fi
first=$(sed -n 1p "$work/walk" | cut -f2)
"$tool" seek "$work/salary.ndx" "$first" | grep -q "^found" || fail "seek $first"
# Mixed character and numeric fields are refused.
if "$tool" build "$work/mixed.ndx" --dbf "$samples/class.dbf" --field classid+credits >/dev/null 2>&1; then
    fail "build over character and numeric fields passed"
fi
[ ! -e "$work/mixed.ndx" ] || fail "a refused build left a file"
# A damaged copy: the root's first child points past the end of the file.
cp "$samples/test_ix.NDX" "$work/bad.ndx"
chmod u+w "$work/bad.ndx"
printf '\377\377\000\000' | dd of="$work/bad.ndx" bs=1 seek=$((5 * 512 + 4)) conv=notrunc 2>/dev/null
out=$("$tool" check "$work/bad.ndx") && fail "check of a damaged file passed"
echo "$out" | grep -q "outside the file" || fail "check names the fault: $out"
# A walk and a seek through it fail as before and say where.
status=0; "$tool" walk "$work/bad.ndx" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "walk of the damaged file: exit $status"
grep -qx "idxtool: $work/bad.ndx: block 65535: malformed: block number outside the file" "$work/err" \
    || fail "walk names the fault: $(cat "$work/err")"
status=0; "$tool" seek "$work/bad.ndx" " " >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "seek in the damaged file: exit $status"
grep -q "block 65535: malformed" "$work/err" || fail "seek names the fault: $(cat "$work/err")"
"$tool" --help | grep -q "usage: idxtool" || fail "--help"
echo "idxtool: all sample checks passed"
