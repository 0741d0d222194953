#!/bin/sh
# idxtool on the second sample set (files of Clipper, Visual Objects,
# Harbour, dBASE III+, dBASE Plus, TDbf and xBaseJ): check exits 0 on the
# sound ones and 1 naming the fault on the damaged one; info shows the
# condition of a conditional index; walks against dBASE 7 tables; builds
# from them; and a build that fails (the file size limit standing in for a
# full disk) keeps the previous index as it was and leaves nothing new.
# usage: more_idxtool_test.sh IDXTOOL SAMPLES_DIR
set -eu
if [ ! -d "$2" ] || [ -z "$(ls -A "$2")" ]; then
    echo "skipped: sample files not found at $2 (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tool=$1
more=$2/more
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for f in harbour-starttotvsip/CLI00001.ntx harbour-starttotvsip/CLI00002.ntx clipper-menupat/DETALLE.NTX \
         clipper-menupat/MOVIM.NTX clipper-menupat/UF.NTX clipper-menupat/PORPAGAR.NTX clipper-menupat/DETALLE.NDX \
         vo-xsharp/test2Ansi1.ntx vo-xsharp/test2Ansi3.ntx vo-xsharp/10kSalary.ntx vo-xsharp/10kState.ntx \
         xsharp/10kName1.ntx xsharp/10kName2.ntx tdbf/title.ndx tdbf/price.ndx tdbf/disco.mdx tdbf/tdbf_demo.mdx \
         xbasej/testIndexAfterAdding_elmno.ndx dbaseplus/engineer.ndx dbaseplus/qaid.MDX dbaseplus/engineer.MDX; do
    out=$("$tool" check "$more/$f") || fail "check $f: $out"
    case $out in *": sound: "*) ;; *) fail "check $f: $out" ;; esac
done
# Outside a byte-wise ascending contract: a German collation, a descending
# tag. check answers 0 or 1 with a message, nothing crashes.
for f in vo-xsharp/TEST1ANSI1.NTX tdbf-2015-11-03/disco.mdx; do
    rc=0
    out=$("$tool" check "$more/$f") || rc=$?
    [ "$rc" -le 1 ] && [ -n "$out" ] || fail "check $f: exit $rc: $out"
done
# Damaged as written.
rc=0
out=$("$tool" check "$more/tdbf-2015-11-03/tdbf_demo.mdx") || rc=$?
[ "$rc" = 1 ] || fail "check of the damaged tdbf_demo.mdx: exit $rc"
echo "$out" | grep -q "keys_max 127 does not fit a block" || fail "the fault named: $out"

"$tool" info "$more/xsharp/10kName2.ntx" | grep -q "^condition   AGE>40$" || fail "info shows the condition"
"$tool" info "$more/xsharp/10kName2.ntx" | grep -q "^signature   7$" || fail "info shows signature 7"
"$tool" info "$more/dbaseplus/qaid.MDX" | grep -q "^tag IMPORTANCE_ENGINEER	type C" || fail "info of a dBASE 7 MDX"

# Against dBASE 7 tables: every key equals its record's field.
"$tool" walk "$more/dbaseplus/engineer.ndx" --dbf "$more/dbaseplus/qaid.DBF" --field Engineer_No >/dev/null 2>&1 ||
    fail "walk engineer.ndx against qaid.DBF"
"$tool" walk "$more/dbaseplus/engineer.MDX" --tag LASTNAME --dbf "$more/dbaseplus/engineer.dbf" >/dev/null 2>&1 ||
    fail "walk engineer.MDX LASTNAME"
"$tool" seek "$more/dbaseplus/engineer.MDX" --tag lastname McGee | grep -q "^found	2	McGee" || fail "seek McGee"
"$tool" seek "$more/dbaseplus/engineer.ndx" 3 | grep -q "^found	2	3$" || fail "seek 3 by value"
"$tool" seek "$more/xbasej/testIndexAfterAdding_elmno.ndx" 14 | grep -q "^found	1	14$" || fail "seek 14 (big-endian)"

# Against a dBASE IV table with a memo file (TDbf, version 0x8B) and a
# Visual Objects table (0x07): every key equals its record's field. The
# numeric tags of dBASE Plus read by value: every key equals its record's
# number, and a number is sought.
"$tool" walk "$more/tdbf/tdbf_demo.mdx" --tag ID --dbf "$more/tdbf/TDBF_DEMO.DBF" --field ID >/dev/null 2>&1 ||
    fail "walk tdbf_demo.mdx against TDBF_DEMO.DBF"
for f in test2Ansi1.ntx:CHARFIELD test2Ansi3.ntx:DATEFIELD; do
    "$tool" walk "$more/vo-xsharp/${f%:*}" --dbf "$more/vo-xsharp/TEST2ANSI.DBF" --field "${f#*:}" >/dev/null 2>&1 ||
        fail "walk ${f%:*} against TEST2ANSI.DBF"
done
for tag in IMPORTANCE ENGINEER_NO; do
    "$tool" walk "$more/dbaseplus/qaid.MDX" --tag $tag --dbf "$more/dbaseplus/qaid.DBF" >"$work/walk" 2>/dev/null ||
        fail "walk qaid.MDX $tag by value"
    cut -f2 "$work/walk" | sort -n -c || fail "qaid.MDX $tag not in number order"
done
"$tool" seek "$more/dbaseplus/qaid.MDX" --tag ENGINEER_NO 5 | grep -q "^found	18	5$" || fail "seek 5 in ENGINEER_NO"

# Built from a dBASE 7 table: an index of numbers with dBASE Plus's order.
"$tool" build "$work/engineer.ndx" --dbf "$more/dbaseplus/qaid.DBF" --field Engineer_No >/dev/null || fail "build numeric"
"$tool" walk "$work/engineer.ndx" >"$work/ours" && "$tool" walk "$more/dbaseplus/engineer.ndx" >"$work/theirs" ||
    fail "walks of the numeric indexes"
cmp -s "$work/ours" "$work/theirs" || fail "the built index differs from engineer.ndx"
for ext in ndx ntx mdx; do
    "$tool" build "$work/names.$ext" --dbf "$more/dbaseplus/engineer.dbf" --field LastName >/dev/null || fail "build $ext"
    "$tool" check "$work/names.$ext" >/dev/null || fail "check built $ext"
done

# A failed build keeps the previous index and leaves nothing new.
tenk=$2/ntx/TEST10K.DBF
for ext in ndx ntx mdx; do
    mkdir "$work/$ext"
    "$tool" build "$work/$ext/old.$ext" --dbf "$tenk" --field LAST >/dev/null || fail "build $ext"
    cp "$work/$ext/old.$ext" "$work/$ext.copy"
    rc=0
    (trap '' XFSZ; ulimit -f 200; "$tool" build "$work/$ext/old.$ext" --dbf "$tenk" --field FIRST+LAST) \
        >/dev/null 2>"$work/err" || rc=$?
    [ "$rc" = 2 ] || fail "build $ext over the size limit: exit $rc"
    cmp -s "$work/$ext/old.$ext" "$work/$ext.copy" || fail "a failed $ext build changed the previous index"
    rc=0
    (trap '' XFSZ; ulimit -f 200; "$tool" build "$work/$ext/new.$ext" --dbf "$tenk" --field FIRST+LAST) \
        >/dev/null 2>"$work/err" || rc=$?
    [ "$rc" = 2 ] || fail "new $ext build over the size limit: exit $rc"
    [ "$(ls -A "$work/$ext")" = "old.$ext" ] || fail "a failed $ext build left: $(ls -A "$work/$ext")"
done
# A build that cannot create its working file (a directory without write
# rights; not as root, who may write anyway) makes nothing either.
if [ "$(id -u)" != 0 ]; then
    mkdir "$work/ro" && chmod 555 "$work/ro"
    if "$tool" build "$work/ro/x.ntx" --dbf "$tenk" --field LAST >/dev/null 2>&1; then
        fail "build into a read-only directory passed"
    fi
    [ -z "$(ls -A "$work/ro")" ] || fail "a refused build left files"
    chmod 755 "$work/ro"
fi
echo "idxtool: all checks of the second sample set passed"
