#!/bin/sh
# labeldemo records jobs on a fresh machine, logbrowse shows them on a real X
# server (Xvfb), and key presses as a person makes them print the log with
# its variables to a PDF and close the browser.
# Usage: logbrowse_test.sh LOGBROWSE LABELDEMO
set -u
browse=$1
demo=$2
for tool in xvfb-run xdotool pdftotext; do
  command -v $tool >/dev/null 2>&1 || { echo "logbrowse end-to-end test skipped: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARVELLO_WINDIR="$work/win"
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$TARVELLO_WINDIR"
printf '[LogFile]\nState=On\nVariable Trace Mode=1\n' > "$TARVELLO_WINDIR/KORVANE.INI"
printf '[Intl]\nsShortDate=DD.MM.YY\n[windows]\ndevice=Files,PDF,%s\n' "$work/log.pdf" > "$TARVELLO_WINDIR/WIN.INI"
"$demo" print --log "$work/log" --user ann --label "Shelf 40x20" --qty 24 --var PRICE:1:2.49:0:0:24 \
  >/dev/null 2>&1 || fail "labeldemo: exit $?"
"$demo" print --log "$work/log" --user bob --label Box --qty 5 >/dev/null 2>&1 || fail "labeldemo: exit $?"

# Alt+P is "&Print"; in the print options Tab and Space tick "Print
# variables", Enter is OK; Enter closes the box that tells where the PDF
# went; Escape leaves the browser.
xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' sh -c '
  "$1" --log "$2/log" &
  pid=$!
  win=$(timeout 30 xdotool search --sync --name "Edit Log File" | head -n 1) || exit 3
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  sleep 0.5
  xdotool key alt+p
  opts=$(timeout 10 xdotool search --sync --name "Print Log File" | head -n 1) || exit 4
  sleep 0.3
  xdotool key Tab space Return
  for i in $(seq 1 100); do [ -s "$2/log.pdf" ] && break; sleep 0.1; done
  box=$(timeout 10 xdotool search --sync --name "^Print\$" | head -n 1) || exit 6
  sleep 0.3
  xdotool key Return
  sleep 0.5
  xdotool search --name "Edit Log File" windowactivate --sync key Escape 2>/dev/null || xdotool key Escape
  for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || exit 0; sleep 0.1; done
  kill $pid; exit 5
' sh "$browse" "$work" || fail "the browser session ended with $?"

[ -s "$work/log.pdf" ] || fail "no PDF was printed"
text=$(pdftotext -layout "$work/log.pdf" -)
for want in "Tarvello print log" "Page : 1" ann "Shelf 40x20" bob Box PRICE 2.49; do
  case "$text" in *"$want"*) ;; *) fail "the printout lacks '$want': $text" ;; esac
done
echo ok
