#!/usr/bin/env bash
# Installs what is missing, builds both programs and a sanitizer build, and runs every test:
# Linux (on a private Xvfb display), Linux under AddressSanitizer and UBSan, Windows under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

. scripts/services.sh
export BRISQUEL_WINEPREFIX="${BRISQUEL_WINEPREFIX:-$root/build/wineprefix}"
trap brisquel_stop_services EXIT
brisquel_start_xvfb
echo "test display: $DISPLAY"

jobs=$(nproc)
passed=0
failed=0
status=0
for preset in linux linux-asan windows; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  log="build/ctest-$preset.log"
  set +e
  ctest --preset "$preset" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || status=1
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
done

echo "all: $passed passed, $failed failed"
exit "$status"
