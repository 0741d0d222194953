#!/bin/sh
# idxtool on the real NDX files: each passes check, walks against its data
# file without a mismatch and finds a key; an index built from a data file
# passes check and walks against it; a damaged copy fails check.
# usage: ndx_idxtool_test.sh IDXTOOL SAMPLES_DIR
set -eu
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
# Keys of numeric fields are not built as text.
if "$tool" build "$work/num.ndx" --dbf "$samples/class.dbf" --field credits >/dev/null 2>&1; then
    fail "build over a numeric field passed"
fi
# A damaged copy: the root's first child points past the end of the file.
cp "$samples/test_ix.NDX" "$work/bad.ndx"
chmod u+w "$work/bad.ndx"
printf '\377\377\000\000' | dd of="$work/bad.ndx" bs=1 seek=$((5 * 512 + 4)) conv=notrunc 2>/dev/null
out=$("$tool" check "$work/bad.ndx") && fail "check of a damaged file passed"
echo "$out" | grep -q "outside the file" || fail "check names the fault: $out"
"$tool" --help | grep -q "usage: idxtool" || fail "--help"
echo "idxtool: all sample checks passed"
