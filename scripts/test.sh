#!/usr/bin/env bash
# Builds everything and runs every test: the g++ build (build/) with warnings as errors and all
# its tests, the Debian package built twice in two folders (the same bytes, no lintian tag), a
# short run of every fuzz target, the test suite under the sanitizers (clang++, with warnings as
# errors: that build is the clang++ warnings build too), and the page in headless Chromium (built with
# Emscripten, served on 127.0.0.1 by the tests themselves), and the Windows build under wine
# (scripts/windows.sh --test). Each step prints its figure line; the
# command fails when any step failed. Extra arguments go to the ctest run of build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

jobs=$(nproc 2>/dev/null || echo 2)
failed=()
times=()

# Runs one step and notes its time for the closing lines.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
  times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
}

# Beyond the build: the release's checks (manual page, Debian package, the README's pictures)
# and the benchmarks' anchors (an ncurses menu, units, hyperfine). The release's tests skip
# where one of their tools is missing; here they all are installed, so they all run.
test_packages="man-db groff-base mandoc dpkg-dev file lintian ansilove libncurses-dev units hyperfine"

gcc_tests() {
  KX590_TEST_PACKAGES=$test_packages scripts/build.sh -DKX590_WERROR=ON &&
    (cd build && ctest --output-on-failure -j "$jobs" -LE '^web$' "$@")
}

# The site, the README's picture of the page once the site is built, and the page's tests (the
# ctest labelled `web`); each test has its own deadline, and the ctest's bounds the whole run.
browser_tests() {
  bash scripts/web.sh --browser >/dev/null &&
    bash scripts/pictures.sh --check build &&
    ctest --test-dir build --output-on-failure -L '^web$'
}

step "g++ build and tests" gcc_tests "$@"
step "the Debian package, built twice" bash scripts/package.sh --check
step "fuzz, 10 s a target" bash scripts/fuzz.sh 10
step "sanitizers" bash scripts/sanitize.sh
step "the page in a browser" browser_tests
step "windows under wine" bash scripts/windows.sh --test

printf '%s\n' "${times[@]}" "$(printf '%5d s  in all' "$SECONDS")"
if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
