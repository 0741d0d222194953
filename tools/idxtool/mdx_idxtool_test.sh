#!/bin/sh
# idxtool on MDX files: the real TEST.MDX lists both tags, passes check, walks
# its character tag against TEST.DBF and finds a key; its numeric tag walks
# by value against the data and seeks a number (and refuses a text that is
# none); the header-only file
# opens; a file built from the data file passes check and walks against it;
# a damaged copy fails check.
# usage: mdx_idxtool_test.sh IDXTOOL SAMPLES_DIR
set -eu
if [ ! -d "$2" ] || [ -z "$(ls -A "$2")" ]; then
    echo "skipped: sample files not found at $2 (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tool=$1
samples=$2/mdx
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

info=$("$tool" info "$samples/TEST.MDX") || fail "info"
echo "$info" | grep -q "^tag TEST1	type C" || fail "info lists TEST1: $info"
echo "$info" | grep -q "^tag TEST2	type N" || fail "info lists TEST2: $info"
"$tool" check "$samples/TEST.MDX" >/dev/null || fail "check TEST.MDX"
"$tool" check "$samples/TEST.MDX" --tag TEST2 >/dev/null || fail "check --tag TEST2"
"$tool" walk "$samples/TEST.MDX" --tag TEST1 --dbf "$samples/TEST.DBF" >/dev/null 2>&1 || fail "walk TEST1"
order=$("$tool" walk "$samples/TEST.MDX" --tag TEST2 --dbf "$samples/TEST.DBF" 2>/dev/null | cut -f1 | tr '\n' ' ')
[ "$order" = "1 3 2 " ] || fail "walk TEST2 in number order: $order"
"$tool" seek "$samples/TEST.MDX" test2 --tag TEST1 | grep -q "^found	2" || fail "seek test2"
"$tool" seek "$samples/TEST.MDX" 15 --tag TEST2 | grep -q "^found	3	15$" || fail "seek 15 in the numeric tag"
"$tool" seek "$samples/TEST.MDX" 12 --tag TEST2 | grep -q "^not found, next	3	15$" || fail "seek 12 in the numeric tag"
if "$tool" seek "$samples/TEST.MDX" ten --tag TEST2 >/dev/null 2>&1; then fail "seek of a text in a numeric tag"; fi
if "$tool" walk "$samples/TEST.MDX" >/dev/null 2>&1; then fail "walk without --tag in a file of two tags"; fi
if "$tool" walk "$samples/TEST.MDX" --tag TEST1 --dbf "$samples/TEST.DBF" --field test2 >/dev/null 2>&1; then
    fail "walk against the wrong field passed"
fi
"$tool" check "$samples/test.mdx" >/dev/null || fail "check test.mdx"
"$tool" info "$samples/test.mdx" | grep -q "^tags        0" || fail "info test.mdx"

"$tool" build "$work/NEW.MDX" --tag NAMES --dbf "$samples/TEST.DBF" --field test1 >/dev/null || fail "build"
"$tool" check "$work/NEW.MDX" --tag NAMES >/dev/null || fail "check built"
"$tool" walk "$work/NEW.MDX" --tag NAMES --dbf "$samples/TEST.DBF" --field test1 >/dev/null 2>&1 || fail "walk built"

# A damaged copy: the root of TEST1 (block 6) claims 40 keys, above keys_max.
cp "$samples/TEST.MDX" "$work/BAD.MDX"
chmod u+w "$work/BAD.MDX"
printf '\050' | dd of="$work/BAD.MDX" bs=1 seek=$((6 * 512)) conv=notrunc 2>/dev/null
out=$("$tool" check "$work/BAD.MDX") && fail "check of a damaged file passed"
echo "$out" | grep -q "keys_max" || fail "check names the fault: $out"
status=0; "$tool" walk "$work/BAD.MDX" --tag TEST1 >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "walk of the damaged tag: exit $status"
grep -qx "idxtool: $work/BAD.MDX: block 6: malformed: 40 keys, more than keys_max 18" "$work/err" \
    || fail "walk names the fault: $(cat "$work/err")"
echo "idxtool: all MDX sample checks passed"
