#!/bin/sh
# tabletool copy paradox:... end to end, over Paradox tables that pxlib
# writes (write_paradox): every carried type, code page 850, memos, a
# protected table, refused field types, damaged files, the message for a
# Paradox file where an engine table is expected, and several copies into
# one destination at once with a reader beside them.
set -eu
tool=$1
writer=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
old="$dir/old"
new="$dir/new"
mkdir "$old" "$new"

printf 'table %s\nkey 1\ncodepage 850\n' "$old/LABELS.DB" > "$dir/labels.txt"
cat >> "$dir/labels.txt" <<'TABLE'
field Code A6
field Name A10
field Price $
field Made D
field Qty S
field Big I
field Ok L
field At @
field Seq +
field Note M14
field Weight N
field Tm T
record A1	Müller Öl	2.49	20240315	-5	-100000	T	19991231 23:59:59.999	1	kurz	-1.5	13:45:10
record B2	Genève	0.1	00010101	32767	2147483647	F		2	ein langer Memotext über zwanzig Zeichen	123456.789	00:00:00.001
record C3										
TABLE
"$writer" < "$dir/labels.txt"
sum_before=$(cat "$old"/LABELS.* | md5sum)

"$tool" copy "paradox:$old/LABELS.DB" "$new/LABELS" 2> "$dir/err" || { cat "$dir/err" >&2; fail "copy"; }
grep -q "3 records copied" "$dir/err" || fail "count: $(cat "$dir/err")"
grep -q "field Name A10 -> A11" "$dir/err" || fail "widened text field"
printf 'Code\tName\tPrice\tMade\tQty\tBig\tOk\tAt\tSeq\tNote\tWeight\tTm\n' > "$dir/want"
printf 'A1\tMüller Öl\t2.49\t20240315\t-5\t-100000\tT\t19991231 23:59:59.999\t1\tkurz\t-1.5\t13:45:10\n' >> "$dir/want"
printf 'B2\tGenève\t0.1\t00010101\t32767\t2147483647\tF\t\t2\tein langer Memotext über zwanzig Zeichen\t123456.789\t00:00:00.001\n' >> "$dir/want"
printf 'C3\t\t\t\t\t\t\t\t\t\t\t\n' >> "$dir/want"
"$tool" export "$new/LABELS" > "$dir/out"
cmp "$dir/want" "$dir/out" || { diff "$dir/want" "$dir/out" >&2; fail "export of the copy"; }
"$tool" info "$new/LABELS" | grep -q "^key	1	Code" || fail "key"
[ "$(cat "$old"/LABELS.* | md5sum)" = "$sum_before" ] || fail "the source changed"

# A Paradox file where an engine table is expected: one code, one line.
for name in "$old/LABELS" "$old/labels" "$old/LABELS.DB"; do
  if "$tool" export "$name" > /dev/null 2> "$dir/err"; then fail "export of a Paradox file"; fi
  [ "$(cat "$dir/err")" = "tabletool: a Paradox table: bring it over with tabletool copy paradox:$old/LABELS.DB (160)" ] ||
    fail "message for $name: $(cat "$dir/err")"
done
"$tool" info "$old/LABELS" 2>&1 | grep -q "copy paradox:" || fail "info of a Paradox file"

# A destination that would be the Paradox file itself is refused.
printf 'table %s\nkey 1\nfield Code A4\nrecord A1\n' "$old/lower.db" | "$writer"
sum_lower=$(md5sum < "$old/lower.db")
for dst in "$old/lower" "$old/lower.db" "sqlite:$old/lower"; do
  if "$tool" copy "paradox:$old/lower.db" "$dst" 2> "$dir/err"; then fail "copy onto its own file as $dst"; fi
  grep -q "own file" "$dir/err" || fail "own file: $(cat "$dir/err")"
done
[ "$(md5sum < "$old/lower.db")" = "$sum_lower" ] || fail "the source was changed by a copy onto itself"

# An existing destination is never replaced.
if "$tool" copy "paradox:$old/LABELS.DB" "$new/LABELS" 2> "$dir/err"; then fail "copy over a table"; fi
grep -q "exists already" "$dir/err" || fail "exists: $(cat "$dir/err")"

# A protected table: its password, from standard input, protects the copy.
printf 'table %s\nkey 1\npassword Geheim1\nfield User A20\nfield Level A5\nrecord ANN\t20\n' "$old/PWORD.DB" | "$writer"
if "$tool" copy "paradox:$old/PWORD.DB" "$new/PWORD" < /dev/null 2> "$dir/err"; then fail "no password"; fi
grep -q "protected" "$dir/err" || fail "no password: $(cat "$dir/err")"
if echo geheim1 | "$tool" copy "paradox:$old/PWORD.DB" "$new/PWORD" --password-stdin 2> "$dir/err"; then
  fail "wrong password"
fi
grep -q "password is not the table's" "$dir/err" || fail "wrong password: $(cat "$dir/err")"
[ ! -e "$new/PWORD.db" ] || fail "written on a wrong password"
echo Geheim1 | "$tool" copy "paradox:$old/PWORD.DB" "$new/PWORD" --password-stdin 2> /dev/null || fail "right password"
if "$tool" export "$new/PWORD" < /dev/null > /dev/null 2>&1; then fail "the copy is not protected"; fi
[ "$(echo Geheim1 | "$tool" export "$new/PWORD" | tail -1)" = "ANN	20" ] || fail "protected copy's records"

# A field of a type the engine cannot keep: named, nothing copied unless left out.
printf 'table %s\nkey 1\nfield Code S\nfield Photo M12\nrecord 1\tabc\n' "$old/PHOTOS.DB" | "$writer"
python3 - "$old/PHOTOS.DB" <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
assert b[0x7a] == 0x0c
b[0x7a] = 0x0d  # the memo field becomes a binary blob of the same size
open(p, 'wb').write(b)
PY
if "$tool" copy "paradox:$old/PHOTOS.DB" "$new/PHOTOS" 2> "$dir/err"; then fail "blob field carried"; fi
grep -q "Photo (B, binary blob)" "$dir/err" || fail "blob message: $(cat "$dir/err")"
[ ! -e "$new/PHOTOS.db" ] || fail "written with a refused field"
"$tool" copy "paradox:$old/PHOTOS.DB" "$new/PHOTOS" --skip-field Photo 2> /dev/null || fail "--skip-field"
[ "$("$tool" export "$new/PHOTOS")" = "$(printf 'Code\n1')" ] || fail "skipped field's table"

# Damaged files: a clear refusal within a second, nothing written.
printf 'table %s\nkey 1\nfield Id I\nfield Name A20\nrepeat 300 #\tName #\n' "$old/GOOD.DB" | "$writer"
size=$(stat -c %s "$old/GOOD.DB")
for damage in "head -c 100" "head -c $((size - 700))" "field-count" "loop"; do
  case $damage in
    field-count) python3 -c "import sys; b=bytearray(open(sys.argv[1],'rb').read()); b[0x21]=9; open(sys.argv[2],'wb').write(b)" "$old/GOOD.DB" "$old/BAD.DB" ;;
    loop) python3 -c "import sys; b=bytearray(open(sys.argv[1],'rb').read()); h=b[2]|b[3]<<8; b[h]=1; b[h+1]=0; open(sys.argv[2],'wb').write(b)" "$old/GOOD.DB" "$old/BAD.DB" ;;
    *) $damage "$old/GOOD.DB" > "$old/BAD.DB" ;;
  esac
  if timeout 1 "$tool" copy "paradox:$old/BAD.DB" "$new/BAD" 2> "$dir/err"; then fail "$damage: copied"; fi
  grep -q "^tabletool: $old/BAD.DB: \(header\|block\)" "$dir/err" || fail "$damage: $(cat "$dir/err")"
  [ ! -e "$new/BAD.db" ] || fail "$damage: written"
done

# Four copies into one destination at the same instant, a reader beside
# them: one copy makes the table, whole; the others are refused.
printf 'table %s\nkey 1\nfield Id I\nfield Name A20\nrepeat 20000 #\tName #\n' "$old/MANY.DB" | "$writer"
: > "$dir/go"
for i in 1 2 3 4; do
  (while [ -e "$dir/go" ] && [ ! -e "$dir/start" ]; do :; done
   rc=0
   "$tool" copy "paradox:$old/MANY.DB" "$new/MANY" 2> "$dir/copy$i.err" || rc=$?
   echo $rc > "$dir/copy$i.rc") &
done
(while [ ! -e "$dir/start" ]; do :; done
 for n in 1 2 3 4 5 6 7 8 9 10; do
   lines=$("$tool" export "$new/MANY" 2> /dev/null | wc -l) || lines=0
   [ "$lines" -le 1 ] || [ "$lines" -eq 20001 ] || echo "partial: $lines" >> "$dir/reader.err"
 done) &
touch "$dir/start"
wait
ok=0
for i in 1 2 3 4; do [ "$(cat "$dir/copy$i.rc")" = 0 ] && ok=$((ok + 1)); done
[ "$ok" = 1 ] || fail "$ok copies succeeded: $(cat "$dir"/copy*.err)"
[ ! -e "$dir/reader.err" ] || fail "the reader saw $(cat "$dir/reader.err")"
[ "$("$tool" export "$new/MANY" | wc -l)" = 20001 ] || fail "the copy is not whole"
echo "paradox copy: all passed"
