#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a small C++ program
# against each installed record source library the way a label application
# would: the header <tarvello/recsrc/zajem.h> and
# `pkg-config --libs tarvello-recsrc` (and tarvello-recsrcx); it reads a
# field of a sample data file. A second program, a label application written
# with Qt, drives the field selection dialog offscreen through the testing
# helpers, built with nothing but what pkg-config gives (Qt asks its users
# for -fPIC: without it the helpers' clicks would find no buttons).
# Usage: install_check.sh BUILD_DIR LIBDIR SAMPLES_DIR
set -euo pipefail
build=$1
libdir=$2
samples=$3
if [ ! -d "$samples" ] || [ -z "$(ls -A "$samples")" ]; then
    echo "skipped: sample files not found at $samples (configure with -DTARVELLO_SAMPLES_DIR=DIR)"
    exit 77
fi
source "$(dirname "$0")/../../test_support/install_prefix.sh"
install_into_temp_prefix "$build" "$libdir"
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

cat >"$tmp/dialog.cpp" <<'CPP'
#include <tarvello/platform/owl/testing.h>
#include <tarvello/recsrc/zajem.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int lines = -1;
  bool button = false;
  owl::set_modal_hook([&](TDialog& d) {
    if (auto* list = qobject_cast<QListWidget*>(owl::control(d, 200))) lines = list->count();
    button = qobject_cast<QPushButton*>(owl::control(d, 1)) != nullptr;
    owl::click_line(d, 200, 1);
    owl::click(d, 1);
  });
  TZajem z(KindDbfNtx, nullptr);
  char field[32] = {};
  int r = z.Select_Field(argv[1], sizeof field, field);
  std::printf("%s %d %d\n", field, lines, button ? 1 : 0);
  return r;
}
CPP
c++ -std=c++20 -Wall -Werror dialog.cpp $(pkg-config --cflags tarvello-recsrc) $(pkg-config --libs tarvello-recsrc) \
  -o dialog
out=$(QT_QPA_PLATFORM=offscreen ./dialog "$samples/ntx/Customer.dbf" 2>/dev/null)
if [ "$out" != "FIRSTNAME 9 1" ]; then
  echo "dialog program: expected 'FIRSTNAME 9 1' (second field chosen, 9 lines, OK is a push button), got '$out'" >&2
  exit 1
fi
echo "a Qt program built with pkg-config alone drives the field selection: $out"

