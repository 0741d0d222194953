#!/usr/bin/env bash
# End to end, as a person uses it: the installed admtool run under Xvfb on a
# demo system made by admtool/demo/make-demo and driven with xdotool. The
# supervisor logs in with the printed password, adds a user with the level
# Supervision, opens the login setup, the print log setup and browser
# (printing the log to the demo's PDF printer, read back with pdftotext),
# switches the language to German, looks at About and quits with Ctrl+Q;
# then the new user logs in, a wrong password is refused, and a start while
# the label application runs is refused. Screenshots of the X screen (ImageMagick's
# import, cut to each window) go to SHOTS.
#
#   e2e_test.sh BUILD_DIR SOURCE_DIR SHOTS
#
# Exit 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail
build=$1 src=$2 shots=$3
for tool in Xvfb xdotool import pdftotext; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/ensure-deps installs xvfb, xdotool, imagemagick, poppler-utils)"
    exit 77
  fi
done
mkdir -p "$shots"
tmp=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "e2e: $*" >&2
  import -window root "$shots/e2e-failure.png" 2>/dev/null || true
  echo "e2e: the screen at the failure: $shots/e2e-failure.png" >&2
  [ -f "$tmp/admtool.log" ] && sed 's/^/admtool: /' "$tmp/admtool.log" >&2
  exit 1
}

cmake --install "$build" --prefix "$tmp/inst" >/dev/null
admtool=$tmp/inst/bin/admtool
[ -x "$admtool" ] || fail "admtool was not installed"

# A private X server on a free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=:$(head -n1 "$tmp/display")
export QT_QPA_PLATFORM=xcb
unset TARVELLO_SYSDIR TARVELLO_HELPDIR WAYLAND_DISPLAY || true

"$src/admtool/demo/make-demo" "$tmp/demo" "$build" >"$tmp/demo.out"
password=$(sed -n 's/^Log in as SUPERVISOR with the password //p' "$tmp/demo.out")
[ -n "$password" ] || fail "make-demo printed no password"
export TARVELLO_WINDIR=$tmp/demo

# The visible window named exactly $1, waiting up to 10 s for it.
window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1 || true)
    if [ -n "$id" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      sleep 0.2
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  fail "no window \"$1\""
}
gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the window \"$1\" is still open"
}
# A screenshot of the X screen cut to window $1.
shot() {
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$2.png"
}
keys() { xdotool key --delay 60 "$@"; sleep 0.3; }
type_text() { xdotool type --delay 40 "$1"; sleep 0.2; }

start() {
  (cd "$tmp/demo" && exec "$admtool") >"$tmp/admtool.log" 2>&1 &
  app_pid=$!
}
login() {
  local w
  w=$(window "Tarvello Login")
  [ -n "${2:-}" ] && shot "$w" "$2"
  type_text "$1"
  keys Tab
  type_text "$password_typed"
  keys Return
}
main_title="Tarvello setup"  # German after the language change below
quit() {
  local w rc=0
  w=$(window "$main_title")
  keys ctrl+q
  wait "$app_pid" || rc=$?
  app_pid=""
  [ "$rc" -eq 0 ] || fail "admtool ended with $rc"
}

# The supervisor logs in.
start
password_typed=$(printf '%s' "$password" | tr 'A-Z' 'a-z')  # not case-sensitive
login supervisor admtool-442-login
main=$(window "Tarvello setup")
shot "$main" admtool-main-window

# Users: add ANNA with the level Supervision.
keys alt+u
users=$(window "Tarvello Users Setup")
type_text anna
keys Tab
type_text annapw
keys Tab Down Down Down Down Down Down
keys alt+s
shot "$users" admtool-users
keys alt+m
setup=$(window "Login setup")
shot "$setup" admtool-login-setup
keys Escape
gone "Login setup"
window "Tarvello Users Setup" >/dev/null  # without a window manager the focus is not given back
keys Return
gone "Tarvello Users Setup"
window "Tarvello setup" >/dev/null

# The print log: its setup and its browser, printed to the PDF printer.
keys alt+f s
if xdotool search --onlyvisible --name "^Log File Setup\$" >/dev/null 2>&1 || sleep 1 &&
   xdotool search --onlyvisible --name "^Log File Setup\$" >/dev/null 2>&1; then
  w=$(window "Log File Setup")
  shot "$w" admtool-log-setup
  keys Return
  gone "Log File Setup"
  window "Tarvello setup" >/dev/null
  keys alt+f e
  w=$(window "Edit Log File")
  shot "$w" admtool-log-browser
  keys alt+f
  f=$(window "Log File Filter Setup")
  shot "$f" admtool-log-filter
  keys Escape
  gone "Log File Filter Setup"
  window "Edit Log File" >/dev/null
  keys alt+v
  v=$(window "Variable list")
  shot "$v" admtool-log-variables
  keys Escape
  gone "Variable list"
  window "Edit Log File" >/dev/null
  keys alt+p
  p=$(window "Print Log File")
  keys Tab space  # from "Delete printed records" to "Print variables"
  shot "$p" admtool-log-print
  keys Return
  for _ in $(seq 200); do [ -s "$tmp/demo/printout.pdf" ] && break; sleep 0.1; done
  [ -s "$tmp/demo/printout.pdf" ] || fail "the print log was not printed to $tmp/demo/printout.pdf"
  w=$(window "Print")  # where the PDF went
  keys Return
  gone "Print"
  w=$(window "Edit Log File")
  keys Escape
  gone "Edit Log File"
  window "Tarvello setup" >/dev/null
  pdftotext -layout "$tmp/demo/printout.pdf" "$tmp/printout.txt"
  jobs=$(grep -c "OPERATOR\|PACKING\|SUPERVISOR\|ANNA" "$tmp/printout.txt" || true)
  [ "$jobs" -ge 300 ] || fail "the printout shows $jobs jobs, not the 300 of the demo"
  grep -q "SERIAL" "$tmp/printout.txt" || fail "the printout shows no variables"
  printed=1
else
  # This build has no print log dialogs: the program says so.
  w=$(window "Error")
  keys Return
  gone "Error"
  window "Tarvello setup" >/dev/null
  printed=0
fi

# Language: German.
keys alt+l
w=$(window "Language Setup")
shot "$w" admtool-444-language
keys Down Return
info=$(window "Information")
shot "$info" admtool-language-changed
keys Return
gone "Language Setup"
window "Tarvello setup" >/dev/null
grep -q '^Language=German' "$tmp/demo/KORVANE.INI" || fail "KORVANE.INI does not name German"
cmp -s "$tmp/demo/RESPACK.DLL" "$tmp/demo/LNG_GER.DLL" || fail "RESPACK.DLL is not the German pack"

# About, then quit.
keys alt+h a
about=$(window "About Tarvello setup")
shot "$about" admtool-about
keys Return
gone "About Tarvello setup"
quit

# From now on the program speaks German, the language of the pack installed.
main_title="Tarvello-Einrichtung"

# The new user is admitted; a wrong password is not.
start
password_typed=annapw
login anna
window "$main_title" >/dev/null
quit

start
password_typed=wrong
for attempt in 1 2 3; do  # a wrong password may be typed again, three times in all
  login anna
  w=$(window "Meldung")
  [ "$attempt" -lt 3 ] || shot "$w" admtool-access-denied
  keys Return
done
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 1 ] || fail "a refused login ended with $rc, not 1"

# While the label application runs (another process, this script, holds
# the lock of KORVANE.lock), the program refuses to start.
if command -v flock >/dev/null 2>&1; then
  exec {lockfd}>>"$tmp/demo/KORVANE.lock"
  flock "$lockfd"
  (cd "$tmp/demo" && exec {lockfd}>&- && exec "$admtool") >"$tmp/admtool.log" 2>&1 &
  app_pid=$!
  w=$(window "Warnung")
  shot "$w" admtool-tarvello-running
  keys Return
  rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
  exec {lockfd}>&-
  [ "$rc" -eq 255 ] || fail "a start beside the label application ended with $rc, not 255"
fi

echo "e2e: passed (print log printed: $printed); screenshots in $shots"
