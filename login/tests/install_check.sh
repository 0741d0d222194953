#!/usr/bin/env bash
# Installs the build into a fresh prefix and, for each installed login
# library (tarvello-login and tarvello-loginx), builds two programs the way
# a label application and an administration program would: a C++ program
# that makes the login tables with login::create_system_tables, and a C
# program that logs in with _DLLLogin. The C program runs on a private X
# server (Xvfb), where xdotool types the name and password into the real
# login dialog as a person does.
# Usage: install_check.sh BUILD_DIR LIBDIR
set -euo pipefail
source "$(dirname "$0")/../../test_support/install_prefix.sh"
xvfb_pid=
on_exit() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
install_into_temp_prefix "$1" "$2"
export TARVELLO_SYSDIR=$tmp/sysdir
mkdir -p "$TARVELLO_WINDIR" "$TARVELLO_SYSDIR"

cat >"$tmp/mktables.cpp" <<'CPP'
#include <cstdio>
#include <tarvello/login/setup.h>
int main(int, char** argv) {
  int r = login::create_system_tables(argv[1], argv[2]);
  if (r != 0) std::fprintf(stderr, "%s\n", login::setup_error_text(r));
  return r == 0 ? 0 : 1;
}
CPP
cat >"$tmp/login.c" <<'C'
#include <stdio.h>
#include <tarvello/login/login.h>
int main(int argc, char** argv) {
  char name[20];
  int level;
  if (argc < 2) return 2;
  if (_GetLoginFlag(argv[1]) != 1) return 3;
  level = _DLLLogin(NULL, name, argv[1], 0);
  printf("%d %s\n", level, name);
  return 0;
}
C

# A private X server for the dialog.
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      display=":$n"
      break
    fi
    xvfb_pid=
  fi
done
[ -n "$display" ] || { echo "no X display could be started" >&2; exit 1; }

cd "$tmp"
for lib in tarvello-login tarvello-loginx; do
  c++ -std=c++20 -Wall -Werror mktables.cpp $(pkg-config --cflags --libs $lib) -o mktables
  cc -std=c99 -Wall -Werror -pedantic login.c $(pkg-config --cflags --libs $lib) -o login
  tables=$tmp/tables-$lib
  mkdir -p "$tables"
  ./mktables "$tables" "Secret7"
  if ./mktables "$tables" "other" 2>/dev/null; then
    echo "$lib: the set-up overwrote existing tables" >&2
    exit 1
  fi
  for attempt in "secret7 100" "wrong 0"; do
    set -- $attempt
    DISPLAY=$display QT_QPA_PLATFORM=xcb ./login "$tables" >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    win=$(DISPLAY=$display timeout 30 xdotool search --sync --name "Tarvello Login" | head -1 || true)
    if [ -z "$win" ]; then
      echo "$lib: the login dialog did not appear" >&2
      cat "$tmp/err" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    DISPLAY=$display timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || true
    DISPLAY=$display xdotool type --delay 20 "supervisor"
    DISPLAY=$display xdotool key Tab
    DISPLAY=$display xdotool type --delay 20 "$1"
    DISPLAY=$display xdotool key Return
    wait "$pid"
    out=$(cat "$tmp/out")
    if [ "$out" != "$2 SUPERVISOR" ]; then
      echo "$lib: password '$1': expected '$2 SUPERVISOR', got '$out'" >&2
      cat "$tmp/err" >&2
      exit 1
    fi
    echo "installed $lib: supervisor, password '$1': $2"
  done
done
