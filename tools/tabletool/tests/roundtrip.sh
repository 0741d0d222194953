#!/bin/sh
# tabletool end to end: create, import, export (the exact text back), index,
# info, protect; bad input gives a message and a nonzero status.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
t="$dir/items"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" --help | grep -q 'import NAME FILE' || fail "help"
"$tool" create "$t" Code:A6 "Full name:A20" Price:N Born:D Count:S Note:M --key 1

# Tabs, newlines and backslashes inside values, blanks, negative and
# fractional numbers, a text longer than its field (cut).
printf 'Code\tFull name\tPrice\tBorn\tCount\tNote\n' > "$dir/in.txt"
printf 'B2\tsemi;colon "quoted"\t-0.5\t19991231\t-7\ttab\\there\\nnew line \\\\ back\n' >> "$dir/in.txt"
printf 'A1\tAnn\t12.25\t20000229\t3\t\n' >> "$dir/in.txt"
printf 'C3\t\t\t\t\t\n' >> "$dir/in.txt"
printf 'D4\tabcdefghijklmnopqrstuvwxyz\t1000000\t00010101\t32767\tx\n' >> "$dir/in.txt"
"$tool" import "$t" "$dir/in.txt" 2>/dev/null

printf 'Code\tFull name\tPrice\tBorn\tCount\tNote\n' > "$dir/want.txt"
printf 'A1\tAnn\t12.25\t20000229\t3\t\n' >> "$dir/want.txt"
printf 'B2\tsemi;colon "quoted"\t-0.5\t19991231\t-7\ttab\\there\\nnew line \\\\ back\n' >> "$dir/want.txt"
printf 'C3\t\t\t\t\t\n' >> "$dir/want.txt"
printf 'D4\tabcdefghijklmnopqrst\t1000000\t00010101\t32767\tx\n' >> "$dir/want.txt"
LC_ALL=de_DE.UTF-8 "$tool" export "$t" > "$dir/out.txt"
cmp "$dir/want.txt" "$dir/out.txt" || { diff "$dir/want.txt" "$dir/out.txt" >&2; fail "export"; }

# A re-import of the export gives the same table.
"$tool" create "$dir/copy" Code:A6 "Full name:A20" Price:N Born:D Count:S Note:M --key 1
"$tool" import "$dir/copy" "$dir/out.txt" 2>/dev/null
"$tool" export "$dir/copy" | cmp - "$dir/want.txt" || fail "re-import"

# Indexes: a single-field one and a composite one; export in their order.
[ "$("$tool" index "$t" add Price)" = 3 ] || fail "index add"
id=$("$tool" index "$t" composite ByCount Count,Code)
[ "$id" -gt 256 ] || fail "composite id $id"
[ -f "$t.x03" ] || fail "descriptor .x03"
"$tool" export "$t" --index 3 | cut -f1 | tr '\n' ' ' | grep -q '^Code C3 B2 A1 D4 $' || fail "export --index 3"
"$tool" export "$t" --index "$id" | cut -f1 | tr '\n' ' ' | grep -q '^Code C3 B2 A1 D4 $' || fail "export composite"
"$tool" info "$t" > "$dir/info.txt"
grep -q "^index	3	Price	Price$" "$dir/info.txt" || fail "info index"
grep -q "^index	$id	ByCount	Count,Code$" "$dir/info.txt" || fail "info composite"
grep -q '^records	4$' "$dir/info.txt" || fail "info count"
grep -q '^key	1	Code$' "$dir/info.txt" || fail "info key"

# Protection: the password comes from stdin, and is needed afterwards.
echo 'se cret' | "$tool" protect "$t"
grep -q '^protected	yes$' <<EOI || fail "protected"
$(echo 'se cret' | "$tool" info "$t")
EOI
if echo 'wrong' | "$tool" export "$t" >/dev/null 2>&1; then fail "wrong password accepted"; fi
grep -qa 'se cret' "$t.db" && fail "password stored in the clear"

# Bad input: a message and status 1 or 2, nothing imported.
printf 'Code\tPrice\nX9\tnot-a-number\n' > "$dir/bad.txt"
if "$tool" import "$dir/copy" "$dir/bad.txt" 2>/dev/null; then fail "bad number accepted"; fi
printf 'Code\tBorn\nX9\t20010230\n' > "$dir/bad.txt"
if "$tool" import "$dir/copy" "$dir/bad.txt" 2>/dev/null; then fail "bad date accepted"; fi
{ printf 'Code\tNote\nX9\t'; head -c 1048577 /dev/zero | tr '\0' m; printf '\n'; } > "$dir/bad.txt"
if "$tool" import "$dir/copy" "$dir/bad.txt" 2>/dev/null; then fail "memo beyond its limit accepted"; fi
printf 'Code\tNote\nX9\tzero\000byte\n' > "$dir/bad.txt"
if "$tool" import "$dir/copy" "$dir/bad.txt" 2>/dev/null; then fail "zero byte accepted"; fi
printf 'Nope\nX\n' > "$dir/bad.txt"
if "$tool" import "$dir/copy" "$dir/bad.txt" 2>/dev/null; then fail "unknown column accepted"; fi
"$tool" export "$dir/copy" | cmp - "$dir/want.txt" || fail "copy changed by bad imports"
if "$tool" create "$dir/x" 'a:Q' 2>/dev/null; then fail "bad type accepted"; fi
if "$tool" frobnicate "$t" 2>/dev/null; then fail "unknown command"; fi
echo ok
