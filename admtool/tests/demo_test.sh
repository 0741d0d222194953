#!/usr/bin/env bash
# The demo system that ./run starts the program on (admtool/demo/make-demo),
# read back through other paths: python3-dbf and labeldemo for the label
# data, idxtool's checker for its indexes, labeldemo for the print log.
#
#   demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen TARVELLO_WINDIR=$tmp/unused
fail() { echo "demo_test: $*" >&2; exit 1; }
demo=$tmp/demo

"$src/admtool/demo/make-demo" "$demo" "$build" >"$tmp/out" 2>"$tmp/err" || fail "make-demo failed: $(cat "$tmp/err")"
password=$(sed -n 's/^Log in as SUPERVISOR with the password //p' "$tmp/out")
[ -n "$password" ] || fail "no password printed: $(cat "$tmp/out")"
if grep -rlq -- "$password" "$demo"; then fail "the supervisor password is stored in the clear"; fi
ls -a "$(dirname "$demo")" | grep -q '^\.demo-' && fail "a temporary directory was left behind"

grep -qx "SYSTEM=$demo" "$demo/KORVANE.INI" || fail "KORVANE.INI does not name the demo as the system directory"
grep -qx "device=Demo PDF printer,PDF,$demo/printout.pdf" "$demo/WIN.INI" || fail "WIN.INI has no PDF printer"
cmp -s "$demo/RESPACK.DLL" "$build/resources/lang/LNG_ENG.DLL" || fail "RESPACK.DLL is not the English pack"
cmp -s "$demo/LNG_GER.DLL" "$build/resources/lang/LNG_GER.DLL" || fail "LNG_GER.DLL is not the German pack"
cmp -s "$demo/algo.def" "$src/resources/algo.def.example" || fail "algo.def is not the example"

# The label data: python3-dbf and labeldemo read the same 60 records; each
# index is sound and walks them in its key order.
records=$(/usr/bin/python3 -c 'import dbf, sys; t = dbf.Table(sys.argv[1]); t.open(); print(len(t)); t.close()' "$demo/PRODUCTS.DBF")
[ "$records" -eq 60 ] || fail "python3-dbf reads $records records"
labeldemo=$build/tools/labeldemo/labeldemo idxtool=$build/tools/idxtool/idxtool
"$idxtool" check "$demo/PRODUCTS.NDX" >/dev/null || fail "PRODUCTS.NDX is not sound"
"$idxtool" check "$demo/PRODUCTS.NTX" >/dev/null || fail "PRODUCTS.NTX is not sound"
"$idxtool" check "$demo/PRODUCTS.MDX" >/dev/null || fail "PRODUCTS.MDX is not sound"
check_order() {  # kind index column
  "$labeldemo" read --kind "$1" --file "$demo/PRODUCTS.DBF" --index "$2" | tail -n +2 >"$tmp/rows"
  [ "$(wc -l <"$tmp/rows")" -eq 60 ] || fail "$1 $2: $(wc -l <"$tmp/rows") records"
  cut -f"$3" "$tmp/rows" >"$tmp/keys"
  LC_ALL=C sort -c "$tmp/keys" || fail "$1 $2 does not walk in key order"
}
check_order ndx "$demo/PRODUCTS.NDX" 1
check_order ntx "$demo/PRODUCTS.NTX" 2
check_order mdx NAME 2

# The print log: 300 jobs of the demo's users.
jobs=$(printf '(k)Wxdicpqb\n' | "$labeldemo" read --kind table --file "$demo/RUNLOG" --password-stdin | tail -n +2 | wc -l)
[ "$jobs" -eq 300 ] || fail "the print log holds $jobs jobs, not 300"
vars=$(printf '(k)Wxdicpqb\n' | "$labeldemo" read --kind table --file "$demo/VARLOG" --password-stdin | tail -n +2 | wc -l)
[ "$vars" -eq 900 ] || fail "the variables table holds $vars records, not 900"

# The jobs lie over the last 90 days, at working hours, by several users:
# admtool export writes them as CSV, which Python's csv module reads back.
export_csv() {  # password [options...]
  local pw=$1; shift
  printf '%s\n' "$pw" | TARVELLO_WINDIR=$demo "$build/admtool/admtool" export "$demo" --password-stdin "$@"
}
export_csv "$password" >"$tmp/all.csv" 2>"$tmp/err" || fail "admtool export failed: $(cat "$tmp/err")"
/usr/bin/python3 - "$tmp/all.csv" <<'PY' || fail "the exported print log is not as made"
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8", newline="")))
assert rows[0] == ["Date", "Time", "User", "Label name", "Quantity", "Id",
                   "Variable", "Type", "Value", "Flag", "Step", "Count"], rows[0]
jobs = {r[5]: r for r in rows[1:]}
assert len(rows) == 901 and len(jobs) == 300, (len(rows), len(jobs))
days = {datetime.datetime.strptime(r[0], "%d.%m.%Y").date() for r in jobs.values()}
today = datetime.date.today()
assert min(days) >= today - datetime.timedelta(days=89) and max(days) <= today, (min(days), max(days))
assert len(days) >= 60, len(days)
assert all("07:00:00" <= r[1] <= "17:59:59" for r in jobs.values())
assert len({r[2] for r in jobs.values()}) >= 3
ordered = sorted(jobs.values(), key=lambda r: int(r[5]))
assert [datetime.datetime.strptime(r[0], "%d.%m.%Y") for r in ordered] == sorted(
    datetime.datetime.strptime(r[0], "%d.%m.%Y") for r in ordered), "Ids do not follow the dates"
PY
week=$(date -d '6 days ago' +%F)
export_csv "$password" --from "$week" >"$tmp/week.csv" || fail "admtool export --from failed"
n=$(/usr/bin/python3 -c 'import csv,sys; print(len({r[5] for r in list(csv.reader(open(sys.argv[1])))[1:]}))' "$tmp/week.csv")
[ "$n" -gt 0 ] && [ "$n" -lt 300 ] || fail "the last 7 days hold $n jobs"
rc=0
export_csv wrong >/dev/null 2>"$tmp/err" || rc=$?
[ "$rc" -eq 1 ] && grep -q "wrong supervisor password" "$tmp/err" || fail "a wrong password: status $rc, $(cat "$tmp/err")"
rc=0
export_csv "$password" --from 31.02.2027 >/dev/null 2>"$tmp/err" || rc=$?
[ "$rc" -eq 2 ] && grep -q -- '--from: "31.02.2027" is not a date' "$tmp/err" || fail "a bad date: status $rc, $(cat "$tmp/err")"

# An existing directory is not touched.
rc=0
"$src/admtool/demo/make-demo" "$demo" "$build" >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "make-demo on an existing directory: exit status $rc, not 1"
echo "demo_test: passed"
