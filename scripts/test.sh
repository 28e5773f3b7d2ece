#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Beyond the build: the release's checks (manual page, Debian package, the README's pictures)
# and the benchmarks' anchors (an ncurses menu, units, hyperfine).
KX590_TEST_PACKAGES="man-db groff-base dpkg-dev file lintian ansilove libncurses-dev units hyperfine" scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
cd build
ctest --output-on-failure -j "$jobs" "$@"
