#!/usr/bin/env bash
# The Debian package as a distribution builds it: the program alone (no tests), with
# dpkg-buildflags' flags, every hardening feature on (fortify, stack protector, relro, bind now,
# PIE), into build-package/ and the package into build-package/deb/. The same commit gives the
# same bytes: SOURCE_DATE_EPOCH, when not set, is the last commit's time.
#     package.sh           builds the package, prints its name and sha256
#     package.sh --check   builds it in two fresh copies of the tree in two folders, compares
#                          the two, and runs lintian --pedantic -I on it: prints both sha256 and
#                          every lintian line; fails on a difference or any lintian tag
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

need_packages g++ cmake make pkg-config libasound2-dev dpkg-dev file
jobs=$(nproc 2>/dev/null || echo 2)
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi

if [ "${1:-}" = --check ]; then
  need_packages lintian
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  debs=()
  for copy in first second/deeper; do
    mkdir -p "$work/$copy/kx590"
    # The tree as it stands, committed or not, without build folders.
    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$work/$copy/kx590"
    (cd "$work/$copy/kx590" && bash scripts/package.sh >/dev/null)
    debs+=("$(ls "$work/$copy"/kx590/build-package/deb/*.deb)")
  done
  sha256sum "${debs[@]}" | sed "s|$work/||"
  if ! cmp -s "${debs[0]}" "${debs[1]}"; then
    echo "error: the two builds differ" >&2
    exit 1
  fi
  # Lintian's own notice about running as root is no tag.
  tags=$(lintian --pedantic -I "${debs[0]}" 2>&1 | grep -v '^running with root privileges') || true
  echo "lintian --pedantic -I: ${tags:-no tag}"
  [ -z "$tags" ] || exit 1
  exit 0
elif (($#)); then
  echo "usage: scripts/package.sh [--check]" >&2
  exit 2
fi

out=build-package
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
# CMake reads no CPPFLAGS: the preprocessor's flags (fortify) go with the compiler's.
# dpkg-buildflags maps this folder to "." in the debug information; build-package/ is inside it.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Build type None: the flags above and no others, as Debian's CMake builds do.
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=None -DKX590_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$out" -j "$jobs" >/dev/null
rm -rf "$out/deb"
cpack --config "$out/CPackConfig.cmake" -B "$out/deb" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; exit 1; }
rm -rf "$out/deb/_CPack_Packages"
deb=$(ls "$out"/deb/*.deb)
echo "$deb"
sha256sum "$deb"
