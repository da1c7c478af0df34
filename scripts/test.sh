#!/usr/bin/env bash
# Installs what is missing, builds both programs and a sanitizer build, and runs every test:
# Linux (on a private Xvfb display), Linux under AddressSanitizer and UBSan, Windows under Wine,
# and the Debian package. Ends with one line, `all: N passed, N failed`, counted from CTest's
# JUnit reports, and a non-zero status if anything failed or did not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh test

. scripts/services.sh
# Per build: the Windows preset's own prefix, which its tests find from their build tree too.
export BRISQUEL_WINEPREFIX="$root/build/windows/wineprefix"
trap brisquel_stop_services EXIT
brisquel_start_xvfb
echo "test display: $DISPLAY"

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
passed=0
failed=0
skipped=0
status=0
for preset in linux linux-asan windows; do
  echo "=== $preset: build"
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; }; then
    echo "=== $preset: build failed"
    status=1
    failed=$((failed + 1))
    continue
  fi
  echo "=== $preset: test"
  junit="$root/build/ctest-$preset.xml"
  rm -f "$junit"
  ctest --preset "$preset" --output-junit "$junit" || status=1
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

[ "$failed" -eq 0 ] || status=1
if [ "$skipped" -gt 0 ]; then
  echo "all: $passed passed, $failed failed, $skipped skipped"
else
  echo "all: $passed passed, $failed failed"
fi
exit "$status"
