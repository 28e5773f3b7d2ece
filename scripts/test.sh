#!/usr/bin/env bash
# Builds everything and runs every test: the native suite with ctest, then the page in headless
# Chromium (built with Emscripten, served on 127.0.0.1 by the tests themselves).
set -euo pipefail
cd "$(dirname "$0")/.."
# Beyond the build: the release's checks (manual page, Debian package, the README's pictures)
# and the benchmarks' anchors (an ncurses menu, units, hyperfine).
KX590_TEST_PACKAGES="man-db groff-base dpkg-dev file lintian ansilove libncurses-dev units hyperfine" scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
status=0
(cd build && ctest --output-on-failure -j "$jobs" "$@") || status=$?

bash scripts/web.sh --browser >/dev/null
# The README's picture of the page, now that the site is built.
bash scripts/pictures.sh --check build || status=$?
# Each test has its own deadline; this one bounds the whole run.
timeout --kill-after=30 900 node --test tests/web/ || status=$?
exit "$status"
