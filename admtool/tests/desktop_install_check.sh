#!/usr/bin/env bash
# After cmake --install: the administration program's menu entry where XDG
# looks for it (share/applications), valid for desktop-file-validate when
# that is installed and naming the installed program and its icon, and the
# icon in each size of the hicolor theme, a PNG of that size.
#   desktop_install_check.sh BUILD_DIR "SIZE..."
set -euo pipefail
source "$(dirname "$0")/../../test_support/install_prefix.sh"
install_into_temp_prefix "$1" lib
fail() { echo "desktop_install_check: $*" >&2; exit 1; }
entry=$prefix/share/applications/tarvello-admtool.desktop
[ -f "$entry" ] || fail "no $entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi
grep -qx 'Exec=admtool' "$entry" || fail "the entry does not start admtool"
grep -qx 'Icon=tarvello-admtool' "$entry" || fail "the entry does not name the icon"
[ -x "$prefix/bin/admtool" ] || fail "admtool is not installed in bin"
for size in $2; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/tarvello-admtool.png
  [ -f "$png" ] || fail "no icon of $size pixels"
  # The width and height of the PNG's IHDR chunk.
  read -r w h < <(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$png")
  [ "$w" -eq "$size" ] && [ "$h" -eq "$size" ] || fail "the icon of $size pixels is ${w}x$h"
done
echo "desktop_install_check: passed"
