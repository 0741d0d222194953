#!/bin/sh
# labeldemo over every sample data file, in record order and in the order of
# each of its indexes; line counts and a few known first records; failures
# exit nonzero with the text of their code.
set -u
if [ ! -d "$2" ] || [ -z "$(ls -A "$2")" ]; then
    echo "skipped: sample files not found at $2 (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tool=$1
samples=$2
tabletool=${3:-}
fails=0

check() {  # description, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: expected '$2', got '$3'"
        fails=$((fails + 1))
    fi
}

lines() { "$tool" "$@" | wc -l | tr -d ' '; }

# Every data file in record order: the names line and one line per record.
for entry in mdx/TEST.DBF:3 mdx/test.dbf:6 ndx/class.dbf:4 ndx/test_ix.DBF:15 ndx/testupdidx.dbf:3 \
            ntx/Customer.dbf:20 ntx/Orders.dbf:95 ntx/TEST10K.DBF:10000; do
    file=${entry%%:*}
    count=${entry##*:}
    check "read $file" $((count + 1)) "$(lines read --kind dbf --file "$samples/$file")"
    "$tool" fields --kind dbf --file "$samples/$file" >/dev/null || check "fields $file" 0 $?
done

# With their indexes: one line per index entry.
check "ndx test_ix" 16 "$(lines read --kind ndx --file "$samples/ndx/test_ix.DBF" --index "$samples/ndx/test_ix.NDX")"
check "ndx classId" 5 "$(lines read --kind ndx --file "$samples/ndx/class.dbf" --index "$samples/ndx/classId.ndx")"
check "ndx TchrClass" 5 "$(lines read --kind ndx --file "$samples/ndx/class.dbf" --index "$samples/ndx/TchrClass.ndx")"
check "ndx testupdidx" 4 "$(lines read --kind ndx --file "$samples/ndx/testupdidx.dbf" --index "$samples/ndx/testupdidx.ndx")"
check "ntx Custname" 21 "$(lines read --kind ntx --file "$samples/ntx/Customer.dbf" --index "$samples/ntx/Custname.ntx")"
check "ntx Custnum" 21 "$(lines read --kind ntx --file "$samples/ntx/Customer.dbf" --index "$samples/ntx/Custnum.ntx")"
check "ntx Ordcust" 94 "$(lines read --kind ntx --file "$samples/ntx/Orders.dbf" --index "$samples/ntx/Ordcust.ntx")"
check "ntx Ordernum" 94 "$(lines read --kind ntx --file "$samples/ntx/Orders.dbf" --index "$samples/ntx/Ordernum.ntx")"
for i in 10kDate 10kSalary 10kState; do
    check "ntx $i" 10001 "$(lines read --kind ntx --file "$samples/ntx/TEST10K.DBF" --index "$samples/ntx/$i.ntx")"
done
check "mdx TEST1" 4 "$(lines read --kind mdx --file "$samples/mdx/TEST.DBF" --index TEST1)"
check "mdx TEST2" 4 "$(lines read --kind mdx --file "$samples/mdx/TEST.DBF" --index TEST2)"
check "mdx header-only production index" 7 "$(lines read --kind mdx --file "$samples/mdx/test.dbf")"

# Index order and searches.
check "Custname first" "6	James	Baker" \
    "$("$tool" read --kind ntx --file "$samples/ntx/Customer.dbf" --index "$samples/ntx/Custname.ntx" | sed -n 2p | cut -f1-3)"
check "prefix search" 3 \
    "$(lines read --kind ntx --file "$samples/ntx/Customer.dbf" --index "$samples/ntx/Custname.ntx" --field LASTNAME --search B --prefix)"
check "search without index" 1 \
    "$("$tool" read --kind dbf --file "$samples/ntx/Customer.dbf" --field LASTNAME --search B >/dev/null 2>&1; echo $?)"

# A data file without records (fields NAME C10 and AGE N3, no end-of-file
# byte): the names line alone.
empty=$(mktemp -d)
zeros() { printf "%0${1}d" 0 | tr 0 '\000'; }
{ printf '\003\001\001\001\000\000\000\000\141\000\016\000'; zeros 20
  printf 'NAME'; zeros 7; printf 'C'; zeros 4; printf '\012'; zeros 15
  printf 'AGE'; zeros 8; printf 'N'; zeros 4; printf '\003'; zeros 15
  printf '\015'; } > "$empty/EMPTY.DBF"
check "empty data file" "NAME	AGE|" "$("$tool" read --kind dbf --file "$empty/EMPTY.DBF" | tr '\n' '|')"
# The same header claiming 2^31 - 1 records: an error at the first record,
# not two thousand million empty lines.
{ printf '\003\001\001\001\377\377\377\177'; tail -c +9 "$empty/EMPTY.DBF"; } > "$empty/LIES.DBF"
out=$("$tool" read --kind dbf --file "$empty/LIES.DBF" 2>&1 | head -3 | tr '\n' '|')
check "header claims missing records" "NAME	AGE|labeldemo: record 1 is not in the data file|" "$out"
check "header claims missing records: exit" 1 "$(timeout 20 "$tool" read --kind dbf --file "$empty/LIES.DBF" >/dev/null 2>&1; echo $?)"
rm -rf "$empty"

# Failures.
out=$("$tool" read --kind ndx --file /nonexistent/x.dbf 2>&1)
check "missing file exit" 1 $?
case $out in *"Undefined errorcode"*) ;; *) check "missing file text" "Undefined errorcode" "$out" ;; esac
check "missing tag" 1 "$("$tool" read --kind mdx --file "$samples/mdx/TEST.DBF" --index NOSUCH >/dev/null 2>&1; echo $?)"
check "usage" 2 "$("$tool" read --kind what --file x >/dev/null 2>&1; echo $?)"
"$tool" --help | grep -q 'labeldemo read' || check "help" shown missing

# An engine table made with tabletool: record order, index order, a search.
if [ -n "$tabletool" ]; then
    dir=$(mktemp -d)
    printf 'Num\tName\tBorn\n2\tMills\t19950305\n1\tMiller\t\n3\tJones\t20240101\n' > "$dir/rows.txt"
    "$tabletool" create "$dir/people" Num:N Name:A20 Born:D --key 1 >/dev/null &&
        "$tabletool" import "$dir/people" "$dir/rows.txt" >/dev/null 2>&1 &&
        "$tabletool" index "$dir/people" add Name >/dev/null || check "tabletool" 0 1
    check "table names" "Num	Name	Born" "$("$tool" read --kind table --file "$dir/people" | sed -n 1p)"
    check "table key order" "1.00	Miller" "$("$tool" read --kind table --file "$dir/people" | sed -n 2p | cut -f1-2)"
    check "table by name" "Jones" "$("$tool" read --kind table --file "$dir/people" --index 2 | sed -n 2p | cut -f2)"
    check "table search" "Mills" \
        "$("$tool" read --kind table --file "$dir/people" --field Name --search Mills | sed -n 2p | cut -f2)"
    check "table fields" "Name	A20	20" "$("$tool" fields --kind table --file "$dir/people" | sed -n 2p)"
    # The number format comes from WIN.INI [Intl], read when the library loads.
    mkdir "$dir/win"
    printf '[Intl]\nsDecimal=,\nsThousand=.\niLzero=1\n' > "$dir/win/WIN.INI"
    check "table in WIN.INI format" "1,00	Miller" \
        "$(TARVELLO_WINDIR="$dir/win" "$tool" read --kind table --file "$dir/people" | sed -n 2p | cut -f1-2)"
    "$tabletool" create "$dir/none_yet" Num:N --key 1 >/dev/null || check "tabletool empty" 0 1
    check "empty table" "Num|" "$("$tool" read --kind table --file "$dir/none_yet" | tr '\n' '|')"
    check "missing table" 1 "$("$tool" read --kind table --file "$dir/none" >/dev/null 2>&1; echo $?)"
    rm -rf "$dir"
fi

[ $fails -eq 0 ] && echo "labeldemo: all checks passed"
exit $fails
