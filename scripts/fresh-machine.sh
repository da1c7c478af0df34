#!/usr/bin/env bash
# Runs a command as a newcomer would: in a clone of this checkout inside a fresh minimal Debian 12
# root (mmdebstrap --variant=apt, plus ca-certificates), as root or as an ordinary user with sudo.
#
# Usage: fresh-machine.sh [--user] [--with FILE]... [--save PATH]... [--out DIR] [--] COMMAND...
#   --user       run COMMAND as a new ordinary user who may use sudo (no password, as CI has no input)
#   --with FILE  copy FILE into the clone's root before COMMAND runs (e.g. a built .deb)
#   --save PATH  after COMMAND, copy PATH (relative to the clone) to DIR (needs --out)
#   --out DIR    where --save copies to
#
# The root is made once and kept as a tarball in ${XDG_CACHE_HOME:-~/.cache}/brisquel/, then
# unpacked anew for every call under a mktemp folder, so two calls at once never share a root.
# Only committed work is in the clone. /proc is the root's own (a PID namespace of its own, so
# nothing COMMAND starts outlives it); /sys, /dev and /dev/pts are the machine's, bound in a mount
# namespace of the call's own, so every mount goes when the call ends, however it ends. The
# environment is PATH, HOME, LANG and CI only. Packages apt downloaded in earlier roots are offered
# to the next one from the cache (apt checks each against its lists), which saves the download
# but not one install step. Needs root.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

as_user=
withs=()
saves=()
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --user) as_user=1; shift ;;
    --with) withs+=("$(realpath "$2")"); shift 2 ;;
    --save) saves+=("$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "fresh-machine.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: fresh-machine.sh [--user] [--with FILE]... [--save PATH]... [--out DIR] [--] COMMAND..." >&2
  exit 2
fi
if [ "${#saves[@]}" -gt 0 ] && [ -z "$out" ]; then
  echo "fresh-machine.sh: --save needs --out DIR" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine.sh: needs root, to build a root file system and enter it (try: sudo bash $0 ...)" >&2
  exit 2
fi

for tool in mmdebstrap unshare git; do
  command -v "$tool" >/dev/null || missing_tools=1
done
if [ -n "${missing_tools:-}" ]; then
  echo "fresh-machine.sh: installing mmdebstrap and git"
  DEBIAN_FRONTEND=noninteractive apt-get update -q -o DPkg::Lock::Timeout=600 >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 mmdebstrap git util-linux >/dev/null
fi

cache="${XDG_CACHE_HOME:-$HOME/.cache}/brisquel"
tarball="$cache/fresh-bookworm.tar"
archives="$cache/fresh-apt-archives"
mkdir -p "$cache" "$archives"
# One builder at a time; a week-old root is made again, so its security updates are current.
(
  flock 9
  if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    echo "fresh-machine.sh: making a minimal Debian 12 root (mmdebstrap --variant=apt)"
    rm -f "$cache/fresh-bookworm.new.tar"
    mmdebstrap --quiet --variant=apt --include=ca-certificates bookworm "$cache/fresh-bookworm.new.tar"
    mv "$cache/fresh-bookworm.new.tar" "$tarball"
  fi
) 9>"$cache/fresh-bookworm.lock"

work=$(mktemp -d /var/tmp/brisquel-fresh.XXXXXX)
root="$work/root"
child=
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  # The mounts lived in the call's own namespace; should one still show here, it goes first, and
  # the removal never crosses into another file system.
  if grep -q " $work/" /proc/self/mountinfo; then
    umount -R -l "$root" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mkdir "$root"
tar -xpf "$tarball" -C "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"
cp /etc/hostname "$root/etc/hostname" 2>/dev/null || true
cp -l "$archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null ||
  cp "$archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

user=brisquel
if [ -n "$as_user" ]; then
  home="/home/$user"
else
  home=/root
fi
clone="$home/brisquel"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine.sh: note: the clone holds only what is committed; $repo has uncommitted changes"
fi

# enter COMMAND...: runs COMMAND in the root, from $clone, in a mount and PID namespace of its own.
# Its PID 1 mounts what the root needs, then becomes COMMAND's chroot; when it ends, the kernel
# ends everything left in the namespace and drops its mounts. --kill-child takes the namespace
# down with unshare, should this script be stopped.
enter() {
  unshare --mount --pid --fork --kill-child --propagation private -- /bin/bash -c '
    set -e
    root=$1; dir=$2; shift 2
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    chroot "$root" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$dir" "$@"
  ' fresh "$root" "$dir" "$@" 0<&0 &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return "$status"
}
installed_count() {
  chroot "$root" dpkg-query -W -f '${Status}\n' | grep -c '^install ok installed$'
}

if [ -n "$as_user" ]; then
  # The ordinary user the README allows: sudo, without a password since CI has no input.
  dir=/ enter /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
    sh -c "useradd --create-home --shell /bin/bash $user && apt-get update -q >/dev/null &&
           apt-get install -y -q --no-install-recommends sudo >/dev/null 2>&1"
  echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 0440 "$root/etc/sudoers.d/$user"
fi
git clone -q --no-hardlinks "$repo" "$root$clone"
for file in "${withs[@]}"; do
  cp "$file" "$root$clone/"
done
if [ -n "$as_user" ]; then
  chroot "$root" chown -R "$user:$user" "$clone"
fi
before=$(installed_count)

env_vars=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" LANG=C.UTF-8)
[ -z "${CI:-}" ] || env_vars+=(CI="$CI")
if [ -n "$as_user" ]; then
  runner=(/usr/sbin/runuser -u "$user" -- /usr/bin/env -i "${env_vars[@]}")
else
  runner=(/usr/bin/env -i "${env_vars[@]}")
fi

echo "fresh-machine.sh: ${as_user:+as user $user, }in $clone: $*"
start=$(date +%s)
status=0
dir=$clone enter "${runner[@]}" "$@" || status=$?
elapsed=$(( $(date +%s) - start ))

after=$(installed_count)
for path in "${saves[@]}"; do
  if [ -e "$root$clone/$path" ]; then
    mkdir -p "$out"
    cp -a "$root$clone/$path" "$out/"
  fi
done
# What apt fetched here spares the next root the download.
(
  flock 9
  cp -n "$root"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true
) 9>"$cache/fresh-apt-archives.lock"
echo "fresh-machine.sh: status $status, ${elapsed} s, $((after - before)) packages installed: $*"
exit "$status"
