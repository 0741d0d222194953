#!/usr/bin/env bash
# Runs the digcalc tool on the shipped example definitions and checks its
# output and exit codes. Usage: cli_test.sh DIGCALC SOURCE_DIR
set -uo pipefail
tool=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$src/resources/algo.def.example" "$tmp/algo.def"
export TARVELLO_WINDIR=$tmp
unset DISPLAY WAYLAND_DISPLAY
failures=0

# expect CODE STDOUT STDERR-PATTERN ARGS...
expect() {
  local code=$1 out=$2 err=$3
  shift 3
  local got_out got_err got_code
  got_out=$("$tool" "$@" 2>"$tmp/stderr")
  got_code=$?
  got_err=$(cat "$tmp/stderr")
  if [ "$got_code" != "$code" ] || [ "$got_out" != "$out" ] || ! grep -qE -- "$err" <<<"${got_err:-<none>}"; then
    echo "FAIL: digcalc $*: exit $got_code, stdout '$got_out', stderr '$got_err'" >&2
    failures=$((failures + 1))
  fi
  if [ "$code" = 2 ] && [ "$(wc -l <"$tmp/stderr")" != 1 ]; then
    echo "FAIL: digcalc $*: error is not one line" >&2
    failures=$((failures + 1))
  fi
}

d=(--dir "$tmp")
expect 0 "1" "<none>" "${d[@]}" calc EAN-13 400638133393
expect 0 "10" "<none>" "${d[@]}" calc ISBN-10 080442957
expect 0 "4" "<none>" "--dir=$tmp" calc EAN-8 9638507
expect 0 "0" "<none>" "${d[@]}" calc EAN-13 ""
expect 2 "" "no algorithm named \"ean-13\"" "${d[@]}" calc ean-13 400638133393
expect 2 "" "calc needs NAME and TEXT" "${d[@]}" calc EAN-13
expect 2 "" "unknown command" "${d[@]}" frobnicate
expect 2 "" "no command given" "${d[@]}"
expect 2 "" "--dir needs a directory" --dir
expect 2 "" "list takes no arguments" "${d[@]}" list extra
expect 1 "" "no display" "${d[@]}" edit
first=$("$tool" "${d[@]}" list | head -1)
if [ "$first" != "$(printf '0\tEAN-13\tEAN-13, GTIN-13, ISBN-13, GLN: 12 digits in, 1 check digit')" ]; then
  echo "FAIL: list starts with '$first'" >&2
  failures=$((failures + 1))
fi
# list prints every algorithm, one line each
if [ "$("$tool" "${d[@]}" list | wc -l)" != "$(grep -c '^\[ALGO' "$tmp/algo.def")" ]; then
  echo "FAIL: list does not print one line per algorithm" >&2
  failures=$((failures + 1))
fi
"$tool" --help | grep -q "Usage: digcalc" || { echo "FAIL: --help" >&2; failures=$((failures + 1)); }
# An empty directory has no algorithms.
mkdir "$tmp/empty"
expect 0 "" "<none>" --dir "$tmp/empty" list
exit $((failures > 0))
