#!/usr/bin/env bash
# indi_brisquel_shutter's timing on the 8250 and ftdi_sio drivers in a QEMU guest, driven across
# the network by indi-bin's clients: hold error and 20-shot drift from the emulator's trace, as
# bench/shutter-timing.sh measures brisquel-shutter's.
# Usage: bench/indi-timing.sh [BUILD_DIR] [RUNS]   (BUILD_DIR defaults to build/linux, RUNS to 5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target indi_brisquel_shutter >/dev/null
scratch="$build/bench/hardware-runs"
mkdir -p "$scratch"
exec /usr/bin/python3 "$here/hardware/indi_timing.py" "$build/indi/indi_brisquel_shutter" "${2:-5}" "$scratch"
