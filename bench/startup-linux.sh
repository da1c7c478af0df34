#!/usr/bin/env bash
# Start-up of brisquel beside two serial tools a user might pick instead (gtkterm, cutecom) and
# two floors: an FLTK window that draws what brisquel's dialog draws (a label, a field with a list,
# a check box, four buttons, their texts; bench/startup/fltk_dialog.cpp) and an empty FLTK window, which
# draws no text (bench/startup/fltk_bare.cpp). Time from process start to the first top-level window being
# mapped; peak resident memory (VmHWM) at that moment and half a second later, when the window
# has been drawn (the floors load their fonts only to draw); medians of repeated runs on a private
# Xvfb, and ratios from the same run.
# brisquel runs twice: as everywhere else here, with no accessibility bus, and as a screen-reader
# user's session has it, with a session bus whose accessibility bus is running (brisquel-a11y).
# Usage: bench/startup-linux.sh [BUILD-DIR] (default build/linux); RUNS=15 by default.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
runs=${RUNS:-15}

# The peers come from Debian's packages; the bench installs them itself when they are missing.
missing=()
for program in gtkterm cutecom; do
  command -v "$program" >/dev/null || missing+=("$program")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --build "$build" --target brisquel fltk_dialog fltk_bare startup_probe >/dev/null

work=$(mktemp -d)
xvfb_pid=
pty_pid=
bus_pid=
launcher_pid=
cleanup() {
  [ -n "$pty_pid" ] && kill "$pty_pid" 2>/dev/null || true
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/display-and-wine.sh"
brisquel_start_xvfb
xvfb_pid=$BRISQUEL_XVFB_PID

# gtkterm opens its port at start (by default /dev/ttyS0): it gets a pty of the bench's own.
mkfifo "$work/pty"
python3 -c 'import os, sys, time
master, slave = os.openpty()
with open(sys.argv[1], "w") as out:
    out.write(os.ttyname(slave) + "\n")
time.sleep(3600)' "$work/pty" &
pty_pid=$!
pty=$(head -n1 "$work/pty")

# A fresh home, so that no saved settings of a peer change its start; no accessibility bus to
# wait for on a display without a session.
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config NO_AT_BRIDGE=1

# A session bus of the bench's own with its accessibility bus running, found through the session
# bus as on a desktop (the launcher does not name it on the display).
mkdir -p "$work/bus"
mkfifo "$work/bus-address"
dbus-daemon --session --nofork --print-address=1 --address="unix:dir=$work/bus" >"$work/bus-address" 2>/dev/null &
bus_pid=$!
session_address=$(head -n1 "$work/bus-address")
env -u DISPLAY DBUS_SESSION_BUS_ADDRESS="$session_address" XDG_RUNTIME_DIR="$work/bus" \
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
for _ in $(seq 200); do
  DBUS_SESSION_BUS_ADDRESS="$session_address" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done

names=(brisquel brisquel-a11y fltk-dialog fltk-empty gtkterm cutecom)
commands=(
  "$build/app/brisquel"
  "env -u NO_AT_BRIDGE DBUS_SESSION_BUS_ADDRESS=$session_address $build/app/brisquel"
  "$build/bench/fltk_dialog"
  "$build/bench/fltk_bare"
  "gtkterm --port $pty"
  "cutecom"
)

probe() { # name command...: one run, appended to the name's results
  local name=$1
  shift
  "$build/bench/startup_probe" "$@" >>"$work/$name" 2>/dev/null || echo "failed" >&2
}

# One unmeasured run each for warm caches, then the runs interleaved, so drift hits all alike.
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086
  "$build/bench/startup_probe" ${commands[$i]} >/dev/null 2>&1 || true
done
for _ in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    probe "${names[$i]}" ${commands[$i]}
  done
done

python3 - "$work" "$runs" "${names[@]}" <<'EOF'
import statistics
import sys

work, runs, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
median = {}
for name in names:
    with open(f"{work}/{name}") as results:
        rows = [tuple(map(float, line.split())) for line in results if line.strip()]
    if not rows:
        sys.exit(f"{name}: no run mapped a window")
    median[name] = (statistics.median(r[0] for r in rows), statistics.median(r[2] for r in rows) / 1024, len(rows),
                    statistics.median(r[1] for r in rows) / 1024)

print("Compares brisquel's start-up (process start to its first window mapped) and peak memory then")
print("with two floors made of the toolkit alone and with two serial tools a user might pick instead.")
print("The floor is fltk-dialog: an FLTK window drawing what brisquel's dialog draws (a label, a field")
print("with a list, a check box, four buttons, their texts), none of brisquel's code; fltk-empty, an")
print("empty FLTK window that draws no text, is the second line; gtkterm and cutecom are the peers.")
print(f"Medians of {runs} runs each, interleaved, on a private Xvfb; the ratios are of these medians;")
print("memory is the peak (VmHWM) when the window is mapped and, compared, 0.5 s later: drawn.")
print()
print(f"{'program':<12}{'start-up ms':>14}{'MiB mapped':>12}{'MiB drawn':>12}{'runs':>6}")
for name in names:
    ms, mib, count, mapped = median[name]
    print(f"{name:<12}{ms:>14.1f}{mapped:>12.1f}{mib:>12.1f}{count:>6}")

ours = median["brisquel"]
print()
print(f"{'brisquel over':<32}{'start-up':>10}{'memory drawn':>14}")
for name in ("fltk-dialog", "fltk-empty", "gtkterm", "cutecom"):
    print(f"{name:<32}{ours[0] / median[name][0]:>10.3f}{ours[1] / median[name][1]:>14.3f}")
a11y = median["brisquel-a11y"]
print(f"{'brisquel-a11y over brisquel':<32}{a11y[0] / ours[0]:>10.3f}{a11y[1] / ours[1]:>14.3f}")

faster = min(("gtkterm", "cutecom"), key=lambda name: median[name][0])
peer, floor = median[faster], median["fltk-dialog"]
print()
print(f"faster peer: {faster}")
checks = [
    ("start-up vs the faster peer", ours[0] / peer[0], 1 / 3, "at most 1/3"),
    ("start-up vs the fltk-dialog floor", ours[0] / floor[0], 1.10, "within 10%"),
    ("memory vs the faster peer", ours[1] / peer[1], 1 / 4, "at most 1/4"),
    ("with a bus: start-up vs the peer", a11y[0] / peer[0], 1 / 3, "at most 1/3"),
    ("with a bus: memory vs the peer", a11y[1] / peer[1], 1 / 4, "at most 1/4"),
]
for what, ratio, goal, wording in checks:
    verdict = "met" if ratio <= goal else "NOT met"
    print(f"{what:<34}{ratio:>7.3f}   goal {wording}: {verdict}")
EOF
