#!/usr/bin/env bash
# The port benchmark on a pty, beside pyserial: time and system calls per operation, and ratios.
# Usage: bench/port_bench.sh [BUILD_DIR] [N]   (BUILD_DIR defaults to build/linux)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target port_bench >/dev/null
exec /usr/bin/python3 "$here/port/report.py" "$build/bench/port_bench" "${2:-5000}"
