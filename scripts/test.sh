#!/usr/bin/env bash
# Installs what is missing, builds both programs and a sanitizer build, and runs every test:
# Linux (on a private Xvfb display), Linux under AddressSanitizer and UBSan, Windows under Wine,
# and the Debian package. The three presets build and test side by side, each test run with as
# many tests at once as the machine has cores. Ends with one line, `all: N passed, N failed`,
# counted from CTest's JUnit reports, and a non-zero status if anything failed or did not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh test

. scripts/display-and-wine.sh
# Per build: the Windows preset's own prefix, which its tests find from their build tree too.
export BRISQUEL_WINEPREFIX="$root/build/windows/wineprefix"
logs=$(mktemp -d "${TMPDIR:-/tmp}/brisquel-test.XXXXXX")
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  brisquel_stop_services
  rm -rf "$logs"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
brisquel_start_xvfb
echo "test display: $DISPLAY"

jobs=$(nproc)
presets=(linux linux-asan windows)

# One preset: configure, build, test; its output goes to its log, its outcome to its status file.
run_preset() {
  local preset=$1 junit="$root/build/ctest-$1.xml"
  rm -f "$junit"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; }; then
    echo build >"$logs/$preset.status"
    return
  fi
  ctest --preset "$preset" -j "$jobs" --output-junit "$junit" || true
  echo tested >"$logs/$preset.status"
}

# Each preset in a process group of its own, so that stopping the script stops all it started.
set -m
for preset in "${presets[@]}"; do
  run_preset "$preset" >"$logs/$preset.log" 2>&1 &
  pids+=($!)
done
set +m

passed=0
failed=0
skipped=0
status=0
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  wait "${pids[$i]}" || true
  echo "=== $preset"
  cat "$logs/$preset.log"
  outcome=$(cat "$logs/$preset.status" 2>/dev/null || echo none)
  if [ "$outcome" != tested ]; then
    echo "=== $preset: build failed"
    status=1
    failed=$((failed + 1))
    continue
  fi
  junit="$root/build/ctest-$preset.xml"
  if ! counts=$(python3 scripts/junit_counts.py "$junit"); then
    echo "=== $preset: no test report ($junit)"
    status=1
    failed=$((failed + 1))
    continue
  fi
  read -r p f s <<<"$counts"
  echo "=== $preset: $p passed, $f failed, $s skipped"
  passed=$((passed + p))
  failed=$((failed + f))
  skipped=$((skipped + s))
done
pids=()

[ "$failed" -eq 0 ] || status=1
if [ "$skipped" -gt 0 ]; then
  echo "all: $passed passed, $failed failed, $skipped skipped"
else
  echo "all: $passed passed, $failed failed"
fi
exit "$status"
