#!/usr/bin/env bash
# Brisquel.exe's size, and its start-up under Wine: process start to the main dialog mapped on
# the X display, median over repeated runs with a warm Wine server.
# Usage: bench/startup-windows.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/windows)
# Uses $DISPLAY if set, else a private Xvfb started and stopped here; the suite's Wine prefix.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/windows}"
runs="${2:-15}"
cmake --build "$build" --target Brisquel >/dev/null
exe="$build/app/Brisquel.exe"

xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    wineserver -k 2>/dev/null || true  # its session lives on that display
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
  xvfb_pid=$!
  read -r -u "$fd" number
  export DISPLAY=":$number"
fi

# The build's own prefix, its Wine session started on this display.
export BRISQUEL_WINEPREFIX="${BRISQUEL_WINEPREFIX:-$(cd "$build" && pwd)/wineprefix}"
. "$here/../tests/support/wine-env.sh"
brisquel_wine_prepare

# The window settings the tests run the program with (no window manager to wait for).
wine regedit /S "$here/../tests/wine/unmanaged-windows.reg" >/dev/null 2>&1
/usr/bin/python3 "$here/windows/startup.py" "$exe" "$runs"
