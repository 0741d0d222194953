#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds programs against the
# installed print log libraries the way a label application and the
# administration program would: <tarvello/runlog/runlog.h> with
# `pkg-config tarvello-runlog` or `tarvello-runlogx`. The header is compiled
# as C (each deliverable's form of _Add_Extended_log_file, and RUNLOGX's
# _Update_log_file only with tarvello-runlogx), and a C++ program records jobs
# through each library. Usage: install_check.sh BUILD_DIR LIBDIR
set -euo pipefail
source "$(dirname "$0")/../../test_support/install_prefix.sh"
install_into_temp_prefix "$1" "$2"
export QT_QPA_PLATFORM=offscreen
cd "$tmp"

cat >label_app.c <<'C'
#include <string.h>
#include <tarvello/runlog/runlog.h>
long record(void) {
  LogVariable v;
  long id = _Add_log_file("log/RUNLOG", "ann", "Shelf", 24, 1);
  memset(&v, 0, sizeof v);
  v.Id = (int32_t)id;
  memcpy(v.Name, "PRICE", 5);
  _Open_Extended_log_file("log/VARLOG");
#ifdef RUNLOGX
  _Add_Extended_log_file(&v, 0);
  _Update_log_file("log/RUNLOG", "bob", "Box", 5, id);
#else
  _Add_Extended_log_file(&v);
#endif
  _Close_Extended_log_file();
  return id;
}
C
for lib in runlog runlogx; do
  cc -std=c11 -Wall -Werror -pedantic -c label_app.c $(pkg-config --cflags tarvello-$lib) -o $lib.o
done
# Without RUNLOGX the administration forms are not declared.
if cc -std=c11 -Werror -c -x c - $(pkg-config --cflags tarvello-runlog) -o /dev/null 2>/dev/null <<'C'
#include <tarvello/runlog/runlog.h>
int f(void) { return _Update_log_file("t", "u", "l", 1, 1); }
C
then
  echo "tarvello-runlog declares _Update_log_file" >&2
  exit 1
fi

cat >main.cpp <<'CPP'
#include <cstdio>
#include <tarvello/platform/engine/engine.h>
extern "C" long record(void);
int main() {
  if (engine::start("install-check", 2) != 0) return 1;
  long first = record(), second = record();
  std::printf("%ld %ld\n", first, second);
  engine::stop();
  return 0;
}
CPP
for lib in runlog runlogx; do
  mkdir -p $lib/log
  c++ -std=c++20 main.cpp $lib.o $(pkg-config --cflags --libs tarvello-$lib tarvello-platform_engine) -o $lib/app
  out=$(cd $lib && ./app 2>/dev/null)
  if [ "$out" != "1 2" ]; then
    echo "$lib: expected Ids '1 2', got '$out'" >&2
    exit 1
  fi
  echo "$lib: installed library recorded jobs $out"
done
