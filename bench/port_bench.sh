#!/usr/bin/env bash
# The port benchmark on a pty: Brisquel's port work beside pyserial's (the floor), its holder
# search apart and beside fuser's; time and system calls per operation, medians and ratios; then the
# search's scaling table, with descriptors and processes added, on all cores and held to two.
# Usage: bench/port_bench.sh [BUILD_DIR] [N]   (BUILD_DIR defaults to build/linux, N to 3000)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/linux}"
cmake --build "$build" --target port_bench port_bench_port_work port_bench_crowd >/dev/null
exec /usr/bin/python3 "$here/port/report.py" "$build/bench/port_bench" "$build/bench/port_bench_port_work" \
    "$build/bench/port_bench_crowd" "${2:-3000}"
