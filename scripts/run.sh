#!/usr/bin/env bash
# Builds and starts Brisquel: `run.sh` the Linux program, `run.sh windows` Brisquel.exe under Wine.
# With no usable display it starts the program on a private virtual display, saves a screenshot,
# says where, and ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target="${1:-linux}"

display_usable() {
  [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1
}

case "$target" in
  linux|windows) bash scripts/setup.sh "$target" ;;
  *)
    echo "usage: $0 [linux|windows]" >&2
    exit 2
    ;;
esac
# Without a display of its own the program goes to a private one, which needs its own tools.
display_usable || bash scripts/setup.sh display

# Only the program: the tests are left out of this configuration (test.sh turns them back on).
case "$target" in
  linux)
    cmake --preset linux -DBRISQUEL_TESTS=OFF >/dev/null
    cmake --build --preset linux -j "$(nproc)" --target brisquel
    program=(build/linux/app/brisquel)
    caption=Brisquel
    ;;
  windows)
    cmake --preset windows -DBRISQUEL_TESTS=OFF >/dev/null
    cmake --build --preset windows -j "$(nproc)" --target Brisquel
    program=(wine build/windows/app/Brisquel.exe)
    caption=Brisquel
    ;;
esac

if display_usable; then
  exec "${program[@]}"
fi

. scripts/display-and-wine.sh
trap brisquel_stop_services EXIT
brisquel_start_xvfb
if [ "$target" = windows ]; then
  # A private display gets the suite's own Wine prefix, in which no COM name maps to a device;
  # its session starts after the display, so that Wine's windows go there.
  export BRISQUEL_WINEPREFIX="$root/build/windows/wineprefix"
  . tests/support/wine-env.sh
  brisquel_wine_prepare
fi
"${program[@]}" >/dev/null 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${caption}\$" | head -1 || true)
mkdir -p build/screenshots
shot="$root/build/screenshots/run-$target.png"
# Mapped is not yet drawn (a first start on a new machine can take seconds more): the shot waits
# until the window shows more than a colour or two, its controls and their text.
drawn() {
  [ "$(import -window "$window" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0)" -gt 8 ]
}
if [ -n "$window" ]; then
  for _ in $(seq 1 100); do
    drawn && break
    sleep 0.2
  done
  import -window root "$shot"
  echo "No display: started Brisquel on a private virtual display ($DISPLAY); screenshot: $shot"
else
  echo "No display, and the window did not appear on the private display ($DISPLAY)" >&2
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$window" ]
