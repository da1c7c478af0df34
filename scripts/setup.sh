#!/usr/bin/env bash
# Installs, on Debian 12, what one target needs and nothing more: only missing packages, without
# recommends, upgrading nothing a new package does not force. apt's own output goes to a log.
# Usage: setup.sh [linux|display|windows|package|test]...   (default: linux)
#   linux    build and run brisquel
#   display  a private virtual display and a screenshot, for run.sh where there is no display
#   windows  build Brisquel.exe and run it under Wine (adds the i386 architecture)
#   package  build the .debs and the Windows archive (scripts/package.sh)
#   test     everything the test suite runs (scripts/test.sh): all of the above and the test peers
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# One group a line: its packages, then what they are for.
declare -A group_packages group_reason
groups_order=()
group() {
  groups_order+=("$1")
  group_packages[$1]=$2
  group_reason[$1]=$3
}
group build    "build-essential cmake ninja-build pkg-config python3" \
               "compiler, CMake and Ninja, to configure and build the program"
group windres  "binutils-mingw-w64-i686 gcc-mingw-w64-i686-win32" \
               "windres and the cross C compiler it preprocesses with (and its Windows headers), to compile brisquel.rc into the resources the Linux program embeds"
group fltk     "libfltk1.3-dev libx11-dev libpng-dev" \
               "FLTK 1.3, Xlib and libpng headers: the toolkit and libraries brisquel links"
group atk      "libatk1.0-dev libatk-bridge2.0-dev libdbus-1-dev" \
               "ATK, its AT-SPI bridge and libdbus: the accessibility layer brisquel links, read by screen readers"
group fonts    "fonts-dejavu-core" \
               "a font for the dialogs' text"
group display  "xvfb x11-utils xdotool imagemagick" \
               "a private virtual display, a window search and a screenshot, for use without a display"
group mingw    "g++-mingw-w64-i686 binutils-mingw-w64-i686" \
               "mingw-w64, the cross compiler for the 32-bit Windows program"
group wine     "wine wine32:i386" \
               "Wine (32-bit, so the i386 architecture), which runs Brisquel.exe"
group pack     "dpkg-dev file zip" \
               "dpkg-shlibdeps and dpkg-buildflags for the .deb's depends and hardening, zip for the Windows archive"
group gtest    "googletest libgtest-dev libgmock-dev" \
               "GoogleTest: the unit tests, natively and (from its sources) cross-compiled"
group wm       "openbox xfwm4 dbus dbus-x11" \
               "two window managers and the session bus xfwm4 wants, for the window tests"
group desktops "mutter kwin-x11 kwin-style-breeze xwayland weston libgl1-mesa-dri x11-xserver-utils" \
               "GNOME's and KDE's window managers, Xwayland, Weston, software GL, xrandr (a screen of unequal DPI) and xset (key repeat), for the window tests"
group hardware "qemu-system-x86 busybox-static kmod" \
               "an emulated PC with stock serial drivers, for the hardware tests"
group indi     "libindi-dev indi-bin" \
               "libindi 1.9.9 for the INDI driver, and indiserver with the clients its tests drive it through"
group checks   "lintian appstream desktop-file-utils" \
               "the package, metainfo and desktop-entry checkers the package test runs"
group style    "clang-format" \
               "the C++ style check (clang-format 14)"
group a11y     "at-spi2-core python3-pyatspi orca speech-dispatcher" \
               "the accessibility bus, its Python client, and a screen reader with its speech server, for the accessibility tests"
group peers    "picocom tio socat python3-serial strace inotify-tools iproute2 tmux" \
               "the serial programs and tracers the tests compare with and watch through, ss (a program's unread socket bytes), and a terminal of a chosen width"

targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(linux)
declare -A wanted
for target in "${targets[@]}"; do
  case "$target" in
    linux)   names="build windres atk fltk fonts" ;;
    display) names="display" ;;
    windows) names="build mingw wine" ;;
    package) names="build windres atk fltk fonts mingw pack indi" ;;
    test)    names="build windres atk fltk fonts display mingw wine pack gtest wm desktops hardware indi checks style a11y peers" ;;
    *) echo "usage: $0 [linux|display|windows|package|test]..." >&2; exit 2 ;;
  esac
  for name in $names; do wanted[$name]=1; done
done

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
declare -A queued
need_i386=
for name in "${groups_order[@]}"; do
  [ -n "${wanted[$name]:-}" ] || continue
  lacking=()
  for p in ${group_packages[$name]}; do
    [[ "$p" == *:i386 ]] && need_i386=1
    installed "$p" || lacking+=("$p")
  done
  if [ "${#lacking[@]}" -eq 0 ]; then
    echo "setup: present   ${group_packages[$name]}: ${group_reason[$name]}"
  else
    echo "setup: install   ${lacking[*]}: ${group_reason[$name]}"
    for p in "${lacking[@]}"; do
      [ -n "${queued[$p]:-}" ] || missing+=("$p")
      queued[$p]=1
    done
  fi
done

if [ -n "$need_i386" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture (Wine runs the 32-bit program with 32-bit libraries)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

[ "${#missing[@]}" -gt 0 ] || exit 0

log="$root/build/setup-apt.log"
mkdir -p "$(dirname "$log")"
echo "setup: apt's output goes to $log"
export DEBIAN_FRONTEND=noninteractive
apt_opts=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=600)
{
  echo "=== $(date -Is) setup.sh ${targets[*]}: ${missing[*]}"
  # Package lists only when they are needed: something to install, or an architecture just added.
  "${sudo_cmd[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
  # Only the missing packages are named, so apt upgrades nothing that is not a dependency's
  # requirement (libc6 goes up with libc6:i386, as both must be one version).
  "${sudo_cmd[@]}" apt-get install "${apt_opts[@]}" "${missing[@]}"
} >>"$log" 2>&1 || {
  echo "setup: apt-get failed; its output is in $log" >&2
  tail -n 20 "$log" >&2
  exit 1
}
echo "setup: installed ${#missing[@]} package(s)"
