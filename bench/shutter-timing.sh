#!/usr/bin/env bash
# brisquel-shutter's timing on the 8250, ftdi_sio and cdc_acm drivers in a QEMU guest: hold error and
# 20-shot drift from the emulator's trace (cdc_acm: usbmon's record), medians with their spread.
# Usage: bench/shutter-timing.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/linux, RUNS to 5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target guest_shutter >/dev/null
scratch="$build/bench/hardware-runs"
mkdir -p "$scratch"
exec /usr/bin/python3 "$here/hardware/shutter_timing.py" "$build/tests/hardware/guest_shutter" "${2:-5}" "$scratch"
