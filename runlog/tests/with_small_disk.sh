#!/bin/sh
# Runs a test program in a user and mount namespace of its own with a small
# tmpfs at TARVELLO_SMALL_DISK, so that it can fill a disk without touching
# the machine's. Where namespaces are not allowed the program runs as it is
# and its full-disk tests skip.
#   with_small_disk.sh PROGRAM [ARGUMENTS...]
if unshare -Urm true 2>/dev/null; then
    disk=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-small-disk.XXXXXX") || exit 1
    unshare -Urm sh -c 'mount -t tmpfs -o size=1m tarvello-small-disk "$0" && TARVELLO_SMALL_DISK="$0" "$@"' \
        "$disk" "$@"
    rc=$?
    rmdir "$disk"
    exit $rc
fi
echo "with_small_disk.sh: no user and mount namespace here; the full-disk tests skip" >&2
exec "$@"
