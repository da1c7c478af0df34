#!/usr/bin/env bash
# On a fresh root: the package installs with apt as the README says, and the installed program
# maps its main window on a private display.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=600)
count() { dpkg-query -W -f '${Status}\n' | grep -c '^install ok installed$'; }
apt-get update -q >/dev/null
before=$(count)
apt-get install "${apt_opts[@]}" ./brisquel_*_amd64.deb
echo "the package and its dependencies: $(( $(count) - before )) packages"
[ "$(command -v brisquel)" = /usr/bin/brisquel ]
# The check's own tools, installed after the package so they cannot stand in for its dependencies.
apt-get install "${apt_opts[@]}" xvfb x11-utils xdotool python3 >/dev/null
python3 tests/support/with_display.py --wm none bash -c '
  brisquel & program=$!
  status=0
  timeout 30 xdotool search --sync --onlyvisible --name "^Brisquel\$" || status=$?
  kill "$program"; wait "$program" 2>/dev/null || true
  [ "$status" -eq 0 ] && echo "brisquel mapped its window on $DISPLAY"'
