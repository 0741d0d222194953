#!/bin/sh
# idxtool build when the system fails it: the N-th write, sync or rename of
# a build fails (strace injects EIO), for every N the build reaches, over an
# NTX with negative numbers and a production MDX of a python3-dbf table.
# Afterwards the target is the previous index, byte for byte, or the new
# one, complete; nothing of the build is left beside it; a build that met a
# failure says so with exit code 2, and only a build that exits 0 has set
# the table's production flag. Then four builds of one target start at the
# same instant while a reader checks it: it is always a sound index.
# usage: faults_idxtool_test.sh IDXTOOL [SAMPLES_DIR]
set -eu
tool=$1
py=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v strace >/dev/null || fail "strace is missing"
# Containers that forbid tracing cannot run this test: skip it in one line.
if ! strace -f -o /dev/null -e trace=write -e inject=write:error=EIO:when=1000 true 2>/dev/null; then
    echo "skipped: strace cannot trace processes here"
    exit 77
fi
"$py" -c "import dbf" || fail "python3-dbf is missing"

"$py" - "$work/T.DBF" <<'PY'
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(10); AMOUNT N(9,2)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for r in range(1, 3001):
    t.append(('N%d' % (r % 97), ((r * 7907) % 20001 - 10000) / 100.0))
t.close()
PY
flag() { od -An -tu1 -j28 -N1 "$work/T.DBF" | tr -d ' '; }
leftovers() { find "$work" -name '.idxtool-build-*' | wc -l; }

for target in T.NTX:AMOUNT T.MDX:NAME; do
    index=$work/${target%:*} field=${target#*:}
    # The previous index: over another field, so that old and new differ.
    other=NAME
    [ "$field" = NAME ] && other=AMOUNT
    rm -f "$work/T.MDX" "$work/T.NTX"
    "$py" -c "import sys; f = open(sys.argv[1], 'r+b'); f.seek(28); f.write(b'\0')" "$work/T.DBF"
    "$tool" build "$index" --dbf "$work/T.DBF" --field "$other" >/dev/null || fail "the first build of $index"
    cp "$index" "$work/previous"
    "$py" -c "import sys; f = open(sys.argv[1], 'r+b'); f.seek(28); f.write(b'\0')" "$work/T.DBF"
    for call in pwrite64 fsync rename write; do
        n=1
        while :; do
            rc=0
            strace -f -o "$work/trace" -e trace=$call -e inject=$call:error=EIO:when=$n \
                "$tool" build "$index" --dbf "$work/T.DBF" --field "$field" >"$work/out" 2>"$work/err" || rc=$?
            grep -q "INJECTED" "$work/trace" || break  # the build made fewer such calls
            [ "$(leftovers)" = 0 ] || fail "$call $n: the build left its working files"
            if cmp -s "$index" "$work/previous"; then
                [ "$rc" != 0 ] || fail "$call $n: the previous index stayed, and the build said it succeeded"
            else
                "$tool" check "$index" >/dev/null || fail "$call $n: the target is no sound index"
                "$tool" walk "$index" --dbf "$work/T.DBF" --field "$field" >/dev/null 2>&1 ||
                    fail "$call $n: the new index does not hold every record"
                # Only the message on stdout and the flag of a production
                # MDX are written with write(2): a failed message goes
                # unseen, a failed flag is reported.
                if [ "$rc" = 0 ]; then
                    [ "${index##*.}" != MDX ] || [ "$(flag)" = 1 ] || fail "$call $n: exit 0 without the flag"
                else
                    grep -q "idxtool: " "$work/err" || fail "$call $n: exit $rc without a message"
                fi
            fi
            [ "$rc" = 0 ] || [ "$rc" = 2 ] || fail "$call $n: exit $rc"
            cp "$work/previous" "$index"
            "$py" -c "import sys; f = open(sys.argv[1], 'r+b'); f.seek(28); f.write(b'\0')" "$work/T.DBF"
            n=$((n + 1))
        done
        [ "$n" -gt 1 ] || fail "the build of $index makes no $call call"
    done
done

# Four builds of one target at the same instant, a reader beside them.
"$tool" build "$work/T.NTX" --dbf "$work/T.DBF" --field AMOUNT >/dev/null
for i in 1 2 3 4; do
    (while [ ! -e "$work/go" ]; do :; done
     "$tool" build "$work/T.NTX" --dbf "$work/T.DBF" --field AMOUNT >/dev/null 2>&1 || touch "$work/failed$i"
     touch "$work/done$i") &
done
touch "$work/go"
checks=0
while [ "$(ls "$work" | grep -c '^done')" -lt 4 ]; do
    "$tool" check "$work/T.NTX" >/dev/null || fail "the reader met an unsound index during the builds"
    checks=$((checks + 1))
done
wait
[ -z "$(ls "$work" | grep '^failed')" ] || fail "a build beside the others failed"
[ "$(leftovers)" = 0 ] || fail "the builds left working files"
"$tool" walk "$work/T.NTX" --dbf "$work/T.DBF" --field AMOUNT >/dev/null 2>&1 || fail "the last build's index"
echo "ok ($checks checks beside the builds)"
