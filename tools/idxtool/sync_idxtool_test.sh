#!/bin/sh
# What idxtool build puts on the disk before it answers, as strace sees its
# calls: the finished index is synced before its rename over the target,
# and the directory after it, so that after a power loss the name holds
# the whole new index.
# usage: sync_idxtool_test.sh IDXTOOL [SAMPLES_DIR]
set -eu
tool=$1
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v strace >/dev/null || fail "strace is missing"
if ! strace -f -o /dev/null -e trace=write true 2>/dev/null; then
    echo "skipped: strace cannot trace processes here"
    exit 77
fi
"$py" -c "import dbf" || fail "python3-dbf is missing"
"$py" - "$work/T.DBF" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(10)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for r in range(1, 501):
    t.append(('N%d' % (r * 37 % 500),))
t.close()
PY

for index in T.NTX T.NDX T.MDX; do
    strace -f -o "$work/trace" -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \
        "$tool" build "$work/$index" --dbf "$work/T.DBF" --field NAME >/dev/null || fail "build $index"
    # The calls from the rename on: the directory opened and synced after it.
    sed -n '/rename.*'"$index"'/,$p' "$work/trace" >"$work/after"
    [ -s "$work/after" ] || fail "$index: no rename seen"
    dirfd=$(grep -E "openat\(AT_FDCWD, \"$work\", O_RDONLY[^)]*O_DIRECTORY" "$work/after" | head -1 | sed 's/.*= //')
    [ -n "$dirfd" ] || fail "$index: the directory is not opened after the rename"
    grep -Eq "fsync\($dirfd\) += 0" "$work/after" || fail "$index: the directory is not synced after the rename"
    # And the file itself before the rename.
    sed -n '1,/rename.*'"$index"'/p' "$work/trace" | grep -Eq "f(data)?sync\([0-9]+\) += 0" ||
        fail "$index: nothing synced before the rename"
    "$tool" check "$work/$index" >/dev/null || fail "check $index"
done
echo "ok"
