#!/bin/sh
# tabletool copy between files and the database server, and info saying
# where a table lives: a protected table with a key, a single-field and a
# composite index and field names with quotes moves to the server and back
# unchanged; its password is stored there as a hash only.
set -eu
tool=$1
dirfile=$2
server=$(cat "$dirfile" 2>/dev/null || echo skip)
if [ "$server" = skip ]; then echo "no database server for this run: skipped"; exit 77; fi
conninfo=$(cat "$server/conninfo")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export TARVELLO_WINDIR="$dir/windir"
mkdir "$TARVELLO_WINDIR" "$dir/log"
printf '[Database]\nServer=%s\nServerDirectories=%s/log\n' "$conninfo" "$dir" > "$TARVELLO_WINDIR/KORVANE.INI"

t="$dir/log/RUNLOG"
"$tool" create "sqlite:$t" Datum:D Ura:A8 "it's \"Id\"":N "select:A20" --key 2
printf 'Datum\tUra\tit'"'"'s "Id"\tselect\n20240101\t08:00:00\t1\tann\n20240101\t08:00:01\t2\tbob\n20231231\t23:59:59\t3\t\n' \
  > "$dir/in.txt"
"$tool" import "sqlite:$t" "$dir/in.txt" 2>/dev/null
"$tool" index "sqlite:$t" add select >/dev/null
id=$("$tool" index "sqlite:$t" composite "ByUser" "select,Ura")
echo 'pa ss' | "$tool" protect "sqlite:$t"
"$tool" info "$t" 2>/dev/null && fail "the server table should not exist yet"

echo 'pa ss' | "$tool" copy "sqlite:$t" "$t" 2>"$dir/copy.err" || { cat "$dir/copy.err" >&2; fail "copy to the server"; }
grep -q '3 records copied to server table' "$dir/copy.err" || fail "copy message: $(cat "$dir/copy.err")"
echo 'pa ss' | "$tool" info "$t" > "$dir/server.info"
grep -q '^stored	server table tarvello\.t[0-9]*, view tarvello_tables\."RUNLOG\(~[0-9]*\)\{0,1\}" (tarvello as tarvello on local socket, schema version 2)$' "$dir/server.info" ||
  fail "info on the server: $(cat "$dir/server.info")"
echo 'pa ss' | "$tool" info "sqlite:$t" > "$dir/file.info"
grep -q "^stored	file $t.db\$" "$dir/file.info" || fail "info of the file: $(cat "$dir/file.info")"
# Everything but the name and the place is the same.
grep -v '^table\|^stored' "$dir/file.info" > "$dir/a"
grep -v '^table\|^stored' "$dir/server.info" > "$dir/b"
cmp "$dir/a" "$dir/b" || { diff "$dir/a" "$dir/b" >&2; fail "info differs"; }
grep -q "^index	$id	ByUser	select,Ura\$" "$dir/b" || fail "composite index on the server"
echo 'pa ss' | "$tool" export "sqlite:$t" > "$dir/a"
echo 'pa ss' | "$tool" export "$t" > "$dir/b"
cmp "$dir/a" "$dir/b" || fail "records differ"
echo 'pa ss' | "$tool" export "$t" --index "$id" | cut -f4 | tr '\n' ' ' | grep -q '^select  ann bob $' ||
  fail "export by the composite index"
if echo 'wrong' | "$tool" export "$t" >/dev/null 2>&1; then fail "wrong password accepted on the server"; fi
bindir=$(cat "$server/bindir")
"$bindir/pg_dump" -d "$conninfo" -n tarvello > "$dir/dump.sql"
grep -q 'argon2id' "$dir/dump.sql" || fail "no hash on the server"
grep -q 'pa ss' "$dir/dump.sql" && fail "password on the server in the clear"

# And back into another file; a table is not copied onto itself.
echo 'pa ss' | "$tool" copy "$t" "sqlite:$dir/log/BACK" 2>/dev/null
echo 'pa ss' | "$tool" export "sqlite:$dir/log/BACK" | cmp - "$dir/a" || fail "copy back"
if echo 'pa ss' | "$tool" copy "$t" "$dir/log/./RUNLOG" 2>/dev/null; then fail "copied onto itself"; fi
echo 'pa ss' | "$tool" export "$t" | cmp - "$dir/a" || fail "the table survives a refused copy"
# An import into a server table is all or none as well: a duplicate key in
# the last line leaves the table as it was.
"$tool" create "$dir/log/ITEMS" Code:A6 Qty:S --key 1
printf 'Code\tQty\nA1\t1\nB2\t2\n' > "$dir/items.txt"
"$tool" import "$dir/log/ITEMS" "$dir/items.txt" 2>/dev/null
printf 'Code\tQty\nC3\t3\nD4\t4\nA1\t9\n' > "$dir/dup.txt"
if "$tool" import "$dir/log/ITEMS" "$dir/dup.txt" 2>/dev/null; then fail "duplicate key imported"; fi
"$tool" info "$dir/log/ITEMS" | grep -q '^records	2$' || fail "a failed import left records on the server"
"$tool" info "$dir/log/ITEMS" | grep -q '^stored	server' || fail "ITEMS not on the server"
echo "tabletool server copy: ok"
