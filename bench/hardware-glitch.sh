#!/usr/bin/env bash
# The open glitch on the 8250 and ftdi_sio drivers in a QEMU guest, Open Port beside pyserial.
# Usage: bench/hardware-glitch.sh [BUILD_DIR] [N]   (BUILD_DIR defaults to build/linux, N to 25)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target open_glitch >/dev/null
scratch="$build/bench/hardware-runs"
mkdir -p "$scratch"
exec /usr/bin/python3 "$here/hardware/glitch.py" "$build/bench/open_glitch" \
  "$here/hardware/pyserial_open.py" "${2:-25}" "$scratch"
