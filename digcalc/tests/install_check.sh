#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a small C program against
# the installed check-digit library the way a label application would: the
# header <tarvello/digcalc/digcalc.h> and `pkg-config --libs tarvello-digcalc`.
# Usage: install_check.sh BUILD_DIR LIBDIR
set -euo pipefail
source "$(dirname "$0")/../../test_support/install_prefix.sh"
install_into_temp_prefix "$1" "$2"
cat >"$tmp/ean.c" <<'C'
#include <stdio.h>
#include <tarvello/digcalc/digcalc.h>
int main(void) {
  FILE* f = fopen("algo.def", "w");
  fputs("[ALGO0]\nName=EAN\nModulus=10\nWeights=1,3\nSum=Products\nComplements=ON\n", f);
  fclose(f);
  char cd[12];
  _InitDigCalcModule(".", 1);
  if (_CalcCD(_GetAlgoID("EAN"), "400638133393", cd) > 0) printf("%s\n", cd);
  _CleanUpDigCalcModule();
  return 0;
}
C
cd "$tmp"
cc -std=c99 -Wall -Werror -pedantic ean.c $(pkg-config --cflags tarvello-digcalc) \
   $(pkg-config --libs tarvello-digcalc) -o ean
out=$(./ean)
if [ "$out" != "1" ]; then
  echo "expected check digit 1, got '$out'" >&2
  exit 1
fi
echo "installed library computes check digit $out"
