#!/usr/bin/env bash
# Installs what the build needs when it is missing, then configures (the default preset of
# CMakePresets.json) and builds into build/, the tests included (scripts/run.sh may have
# configured it without them). Arguments of the form -DNAME=VALUE go to the configure step, the
# rest to the build step; `--install` alone installs the packages and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

# KX590_TEST_PACKAGES: what scripts/test.sh needs beyond the build.
packages=("${program_packages[@]}" make libgtest-dev libbenchmark-dev libvterm-dev ${KX590_TEST_PACKAGES:-})
need_packages "${packages[@]}"
if [ "${1:-}" = --install ]; then exit 0; fi

configure=()
build=()
for arg in "$@"; do
  case $arg in
    -D*) configure+=("$arg") ;;
    *) build+=("$arg") ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default $(new_build_generator build) -DKX590_TESTS=ON "${configure[@]}" >/dev/null
cmake --build build -j "$jobs" "${build[@]}"
