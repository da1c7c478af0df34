#!/usr/bin/env bash
# Fetches Debian's generic amd64 kernel for the hardware test guest into the user's cache, once.
# Prints the folder that holds boot/vmlinuz-VERSION and lib/modules/VERSION. Never installs it:
# the package is downloaded and unpacked with dpkg-deb, outside the work tree and outside /boot.
set -euo pipefail

cache="${XDG_CACHE_HOME:-$HOME/.cache}/brisquel/guest-kernel"
mkdir -p "$cache"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The generic flavour: the cloud flavour has no USB serial drivers at all.
resolve() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -nE 's/^ *Depends: (linux-image-[0-9][^ ]*-amd64)$/\1/p' | head -1
}

cached_ready() { [ -f "$cache/$1/.complete" ]; }

# Only one fetch at a time, whichever build or run asks.
exec 9>"$cache/.lock"
flock 9

package=$(resolve)
if [ -z "$package" ]; then
  # Without package lists: a kernel fetched earlier still serves; otherwise read the lists.
  newest=$(ls -1 "$cache" 2>/dev/null | sort -V | tail -1 || true)
  if [ -n "$newest" ] && cached_ready "$newest"; then
    echo "$cache/$newest"
    exit 0
  fi
  echo "fetch-guest-kernel: reading the package lists" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -q >&2
  package=$(resolve)
fi
if [ -z "$package" ]; then
  echo "fetch-guest-kernel: linux-image-amd64 names no kernel package" >&2
  exit 1
fi

if cached_ready "$package"; then
  echo "$cache/$package"
  exit 0
fi

work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
download() {
  # In the cache folder, so nothing is written outside it; apt's download user may not enter a
  # root-owned folder, and as root that is fine.
  local as_root=()
  if [ "$(id -u)" -eq 0 ]; then as_root=(-o APT::Sandbox::User=root); fi
  (cd "$work" && apt-get download -q "${as_root[@]}" "$package") >&2
}
echo "fetch-guest-kernel: downloading $package" >&2
if ! download; then
  echo "fetch-guest-kernel: reading the package lists and trying again" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -q >&2
  download
fi
dpkg-deb -x "$work"/"$package"_*.deb "$work/tree"
version=${package#linux-image-}
# The package leaves the module index to its install script; the guest's set-up reads it.
PATH="$PATH:/usr/sbin:/sbin" depmod -b "$work/tree" "$version"
if [ ! -f "$work/tree/boot/vmlinuz-$version" ] || [ ! -f "$work/tree/lib/modules/$version/modules.dep" ]; then
  echo "fetch-guest-kernel: $package holds no kernel or module index for $version" >&2
  exit 1
fi
touch "$work/tree/.complete"
rm -rf "${cache:?}/$package"
mv "$work/tree" "$cache/$package"
echo "$cache/$package"
