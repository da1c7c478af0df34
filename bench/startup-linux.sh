#!/usr/bin/env bash
# Start-up of brisquel beside two serial tools a user might pick instead (gtkterm, cutecom) and a
# bare FLTK window: time from process start to the first top-level window being mapped, and peak
# resident memory (VmHWM) at that moment; medians of repeated runs on a private Xvfb, and ratios.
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

cmake --build "$build" --target brisquel fltk_bare startup_probe >/dev/null

work=$(mktemp -d)
xvfb_pid=
pty_pid=
cleanup() {
  [ -n "$pty_pid" ] && kill "$pty_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/services.sh"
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

names=(brisquel gtkterm cutecom fltk-bare)
commands=(
  "$build/app/brisquel"
  "gtkterm --port $pty"
  "cutecom"
  "$build/bench/fltk_bare"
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
    median[name] = (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows) / 1024, len(rows))

print(f"Start-up to the first mapped window and peak memory then, medians of {runs} runs")
print(f"{'program':<12}{'start-up ms':>14}{'VmHWM MiB':>12}{'runs':>6}")
for name in names:
    ms, mib, count = median[name]
    print(f"{name:<12}{ms:>14.1f}{mib:>12.1f}{count:>6}")

faster = min(("gtkterm", "cutecom"), key=lambda name: median[name][0])
ours, peer, bare = median["brisquel"], median[faster], median["fltk-bare"]
print()
print(f"faster peer: {faster}")
checks = [
    ("start-up vs the faster peer", ours[0] / peer[0], 1 / 3, "at most 1/3"),
    ("start-up vs the bare window", ours[0] / bare[0], 1.10, "within 10%"),
    ("memory vs the faster peer", ours[1] / peer[1], 1 / 4, "at most 1/4"),
]
for what, ratio, goal, wording in checks:
    verdict = "met" if ratio <= goal else "NOT met"
    print(f"{what:<30}{ratio:>7.3f}   goal {wording}: {verdict}")
EOF
