#!/usr/bin/env bash
# Builds everything and runs every test: the g++ build (build/) with warnings as errors and all
# its tests, the clang++ build (build-clang/) with warnings as errors, a short run of every fuzz
# target, and the test suite under the sanitizers. Each step prints its figure line; the
# command fails when any step failed. Extra arguments go to the ctest run of build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

jobs=$(nproc 2>/dev/null || echo 2)
failed=()

step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

gcc_tests() {
  scripts/build.sh -DKX590_WERROR=ON && (cd build && ctest --output-on-failure -j "$jobs" "$@")
}

clang_build() {
  need_packages clang
  local log=build-clang/build.log
  mkdir -p build-clang
  if ! { cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX590_WERROR=ON &&
         cmake --build build-clang -j "$jobs"; } >"$log" 2>&1; then
    grep -E -A8 'error|warning' "$log" | head -60 >&2
    echo "error: the clang++ build failed ($log)" >&2
    return 1
  fi
  echo "clang++ $(clang++ -dumpversion): built without a warning"
}

step "g++ build and tests" gcc_tests "$@"
step "clang++ build" clang_build
step "fuzz, 10 s a target" bash scripts/fuzz.sh 10
step "sanitizers" bash scripts/sanitize.sh

if ((${#failed[@]})); then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
