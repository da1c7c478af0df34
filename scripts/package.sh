#!/usr/bin/env bash
# Makes the release artefacts, each from a build of its own with the project's one version:
#   brisquel_<version>_amd64.deb   the Linux program, built with Debian's hardening flags, stripped
#   brisquel-indi_<version>_amd64.deb   the INDI driver, from the same build
#   Brisquel-<version>-win32.zip   Brisquel.exe, README.md and LICENSE
# and a .sha256 beside each, in build/dist (or OUT_DIR).
# Usage: package.sh [--deb-only|--zip-only] [OUT_DIR [WORK_DIR]]   WORK_DIR defaults to build/package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

make_deb=1 make_zip=1
case "${1:-}" in
  --deb-only) make_zip=; shift ;;
  --zip-only) make_deb=; shift ;;
esac
out=$(mkdir -p "${1:-$root/build/dist}" && cd "${1:-$root/build/dist}" && pwd)
work=$(mkdir -p "${2:-$root/build/package}" && cd "${2:-$root/build/package}" && pwd)
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

if [ -z "${BRISQUEL_PACKAGE_NO_SETUP:-}" ]; then
  bash scripts/setup.sh package
fi

# Packs the build in $1 with CPack generator $2 and puts the files, named as in $3... with the
# project's version for %s, in OUT_DIR with their checksums; `packed` is left naming them.
pack() {
  local dir=$1 generator=$2 version file form
  shift 2
  (cd "$dir" && cpack -G "$generator" -B "$dir/cpack" >/dev/null)
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
  packed=
  for form in "$@"; do
    # shellcheck disable=SC2059  # the name's form is the caller's
    printf -v file "$form" "$version"
    cp "$dir/cpack/$file" "$out/"
    (cd "$out" && sha256sum "$file" >"$file.sha256")
    packed="${packed:+$packed }$out/$file"
  done
}

# The files keep the time of the last commit, so a rebuild of one commit gives the same archive.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$root" rev-parse HEAD >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

if [ -n "$make_deb" ]; then
  # Debian's flags for a package build, hardening included (fortify, stack protector, PIE, RELRO
  # and immediate binding); CMake takes no CPPFLAGS, so they go with the compile flags.
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"

  # Build type None: only those flags, as Debian builds CMake projects.
  # The INDI driver is part of the release: a missing libindi is an error, not a smaller package.
  cmake -S "$root" -B "$work/linux" -DCMAKE_BUILD_TYPE=None -DBRISQUEL_TESTS=OFF -DBRISQUEL_INDI=ON \
        -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
  cmake --build "$work/linux" -j "$jobs"
  pack "$work/linux" DEB "brisquel_%s_amd64.deb" "brisquel-indi_%s_amd64.deb"
  echo "packages: $packed"
  unset CFLAGS CXXFLAGS LDFLAGS CPPFLAGS
fi

if [ -n "$make_zip" ]; then
  cmake -S "$root" -B "$work/windows" --toolchain "$root/cmake/i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DBRISQUEL_TESTS=OFF >/dev/null
  cmake --build "$work/windows" -j "$jobs"
  pack "$work/windows" ZIP "Brisquel-%s-win32.zip"
  echo "archive: $packed"
fi
