#!/usr/bin/env bash
# The open glitch on the 8250, ftdi_sio and cdc_acm drivers in a QEMU guest, Open Port beside
# pyserial, the first open of a process apart from the later ones.
# Usage: bench/hardware-glitch.sh [BUILD_DIR] [N] [P]   (BUILD_DIR defaults to build/linux; P processes
# of N opens each, for each opener on each device: N defaults to 10, P to 5)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target open_glitch >/dev/null
scratch="$build/bench/hardware-runs"
mkdir -p "$scratch"
exec /usr/bin/python3 "$here/hardware/glitch.py" "$build/bench/open_glitch" \
  "$here/hardware/pyserial_open.py" "${2:-10}" "${3:-5}" "$scratch"
