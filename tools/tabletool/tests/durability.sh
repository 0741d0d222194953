#!/bin/sh
# What reaches the disk before tabletool answers, as strace sees its calls:
# a secondary index's descriptor file is synced before its rename to its
# name, and its directory after it.
# usage: durability.sh TABLETOOL
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v strace >/dev/null || fail "strace is missing"
if ! strace -f -o /dev/null -e trace=write true 2>/dev/null; then
    echo "skipped: strace cannot trace processes here"
    exit 77
fi
"$tool" create "$dir/items" Code:A6 Price:N --key 1 >/dev/null
strace -f -o "$dir/trace" -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \
    "$tool" index "$dir/items" add Price >/dev/null || fail "index add"
tmpfd=$(grep -E "openat\(AT_FDCWD, \"$dir/items.x02.tmp\"" "$dir/trace" | head -1 | sed 's/.*= //')
[ -n "$tmpfd" ] || fail "the descriptor is not written through items.x02.tmp"
sed -n '/items.x02.tmp", O_/,/rename.*items.x02.tmp/p' "$dir/trace" | grep -Eq "fsync\($tmpfd\) += 0" ||
    fail "the descriptor is not synced before its rename"
sed -n '/rename.*items.x02.tmp/,$p' "$dir/trace" >"$dir/after"
dirfd=$(grep -E "openat\(AT_FDCWD, \"$dir\", O_RDONLY[^)]*O_DIRECTORY" "$dir/after" | head -1 | sed 's/.*= //')
[ -n "$dirfd" ] || fail "the directory is not opened after the rename"
grep -Eq "fsync\($dirfd\) += 0" "$dir/after" || fail "the directory is not synced after the rename"
[ -f "$dir/items.x02" ] || fail "no descriptor"
echo "ok"
