#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a small C++ program
# against each installed record source library the way a label application
# would: the header <tarvello/recsrc/zajem.h> and
# `pkg-config --libs tarvello-recsrc` (and tarvello-recsrcx); it reads a
# field of a sample data file.
# Usage: install_check.sh BUILD_DIR LIBDIR SAMPLES_DIR
set -euo pipefail
build=$1
libdir=$2
samples=$3
if [ ! -d "$samples" ]; then
    echo "skipped: sample files not found at $samples (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export TARVELLO_WINDIR=$tmp/windir
export LD_LIBRARY_PATH=$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
cat >"$tmp/read.cpp" <<'CPP'
#include <cstdio>
#include <tarvello/recsrc/zajem.h>
int main(int, char** argv) {
  TZajem* z = new TZajem(KindDbfNtx, nullptr);
  char last[32] = {};
  int r = z->Open_File(argv[1], nullptr, 0, 0, argv[2], 0);
  if (r == 0) r = z->Get_Rec_Field("lastname", sizeof last, last, -1);
  z->Close_File(0);
  delete z;
  if (r != 0) { std::printf("%s\n", _ZajemErrMsg(r)); return 1; }
  std::printf("%s\n", last);
  return 0;
}
CPP
cd "$tmp"
for lib in tarvello-recsrc tarvello-recsrcx; do
  c++ -std=c++20 -Wall -Werror read.cpp $(pkg-config --cflags $lib) $(pkg-config --libs $lib) -o read
  out=$(./read "$samples/ntx/Customer.dbf" "$samples/ntx/Custname.ntx")
  if [ "$out" != "Baker" ]; then
    echo "$lib: expected Baker, got '$out'" >&2
    exit 1
  fi
  echo "installed $lib reads $out"
done
