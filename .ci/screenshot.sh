#!/usr/bin/env bash
# Holds a screenshot of the run command to what it must show: a PNG of the whole virtual screen
# with a window on it (an empty Xvfb screen is one colour).
set -euo pipefail
shot=$1
read -r width height colours < <(identify -format '%w %h %k\n' "$shot")
echo "$shot: ${width}x${height}, $colours colours"
[ "$width" -ge 640 ] && [ "$height" -ge 480 ] && [ "$colours" -ge 16 ]
