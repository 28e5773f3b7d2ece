#!/usr/bin/env bash
# Builds the converter alone (no tests, none of their libraries) and runs it in this terminal.
# It shares build/ with scripts/test.sh: the first run configures it without the tests, and a
# later run, or one after test.sh, only asks the build whether anything changed (the build
# configures itself again when a CMake file has), so nothing is built twice.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  source scripts/need.sh
  need_packages "${program_packages[@]}"
  cmake -S . -B build -GNinja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX590_TESTS=OFF >/dev/null
fi
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kx590 >&2
exec build/kx590 "$@"
