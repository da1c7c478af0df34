#!/usr/bin/env bash
# Brisquel.exe's size, and its start-up under Wine: process start to the main dialog mapped on
# the X display, median over repeated runs with a warm Wine server, beside a minimal Win32 dialog
# program built in the same build (bench/windows/minimal_dialog.cpp), and the ratio of the two.
# Usage: bench/startup-windows.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/windows)
# Uses $DISPLAY if set, else a private Xvfb started and stopped here; the suite's Wine prefix.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/windows}"
runs="${2:-15}"
cmake --build "$build" --target Brisquel minimal_dialog >/dev/null
exe="$build/app/Brisquel.exe"
minimal="$build/bench/minimal_dialog.exe"

xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true  # its session lives on that display
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  . "$here/../scripts/display-and-wine.sh"
  brisquel_start_xvfb
  xvfb_pid=$BRISQUEL_XVFB_PID
fi

# The build's own prefix, its Wine session started on this display.
export BRISQUEL_WINEPREFIX="${BRISQUEL_WINEPREFIX:-$(cd "$build" && pwd)/wineprefix}"
. "$here/../tests/support/wine-env.sh"
brisquel_wine_prepare

# The window settings the tests run the program with (no window manager to wait for).
wine regedit /S "$here/../tests/support/unmanaged-windows.reg" >/dev/null 2>&1
# The baseline gets the same treatment as Brisquel.exe: its windows are Wine's own, unmanaged.
reg=$(mktemp --suffix=.reg)
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\minimal_dialog.exe\\X11 Driver]\n"Managed"="N"\n' >"$reg"
wine regedit /S "$reg" >/dev/null 2>&1
rm -f "$reg"
/usr/bin/python3 "$here/windows/startup.py" "$exe" "$minimal" "$runs"
