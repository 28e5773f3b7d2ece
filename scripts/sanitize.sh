#!/usr/bin/env bash
# The whole test suite, end-to-end tests and fuzz replays included, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and the tests that run threads
# (label `threads`) under ThreadSanitizer (build-tsan/). Any report fails the test it happens in.
# Both builds take warnings as errors: the ASan build compiles every file of the program, its
# tests and its tools, so it is the clang++ warnings build as well (the benchmarks, which the
# instrumented builds leave out, are built by g++ in build/ with warnings as errors).
# Extra arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

scripts/build.sh --install
need_clang_runtime

jobs=$(nproc 2>/dev/null || echo 2)
# By label (tests/CMakeLists.txt): the checks that read the sources run nothing built, and the
# page's tests run the wasm; the ordinary build covers both. ThreadSanitizer takes the tests that
# run threads: the sound thread, the player shared with it, and whole runs of the program.
# The tests that put faults in through an LD_PRELOAD shim (label e2e-injected) cannot run
# beside a sanitizer's run-time, which must come first in the process.
not_run='^(source|web)$|injected'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

# Builds PRESET (CMakePresets.json) into its folder, DIR; its log is DIR/build.log.
build() {
  local preset=$1 dir=$2 sanitizers=$3 log=$2/build.log
  shift 3
  mkdir -p "$dir"
  if ! { cmake --preset "$preset" && cmake --build "$dir" -j "$jobs" "$@"; } >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -40 >&2
    echo "error: the $sanitizers build failed ($log)" >&2
    exit 1
  fi
}

# Runs ctest and prints its closing count as "N tests passed, F failed"; fails when any failed.
run_tests() {
  local dir=$1 name=$2 log=$1/sanitize-tests.log
  shift 2
  local status=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" >"$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if ((status != 0)); then
    grep -E -A30 'Failed|\*\*\*|ERROR: |SUMMARY: |runtime error' "$log" | head -120 >&2
    grep -E -A20 'The following tests FAILED' "$log" >&2 || true
  fi
  local total failed
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' <<<"$summary")
  failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' <<<"$summary")
  echo "$name: $((${total:-0} - ${failed:-0})) tests passed, ${failed:-0} failed"
  if ((status != 0)) || [ -z "$total" ] || ((total == 0)); then
    echo "error: $name run failed (log in $log)" >&2
    return 1
  fi
}

build asan build-asan address,undefined
echo "clang++ $(clang++ -dumpversion): the program, its tests and tools built without a warning (build-asan/)"
build tsan build-tsan thread --target threaded_tests

failed=0
run_tests build-asan "address,undefined" -LE "$not_run" "$@" || failed=1
run_tests build-tsan "thread (the tests that run threads)" -L '^threads$' -LE injected "$@" || failed=1
exit "$failed"
