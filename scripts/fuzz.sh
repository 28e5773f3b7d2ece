#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs every one of them for SECONDS, all at once, one process each. Prints
# one line a target, NAME: N execs, C coverage, K crashes, and fails on any crash, leak or time-out.
# What a target finds is left in build-fuzz/artifacts/NAME/; it belongs in tests/fuzz/crashes/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi

scripts/build.sh --install
need_clang_runtime

# Every tests/fuzz/NAME_fuzz.cpp is a target, as tests/fuzz/CMakeLists.txt finds them.
targets=()
for f in tests/fuzz/*_fuzz.cpp; do
  name=${f##*/}
  targets+=("${name%_fuzz.cpp}")
done
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p build-fuzz
log=build-fuzz/build.log
cmake --preset fuzz >"$log" 2>&1 ||
  { cat "$log" >&2; echo "error: configuring build-fuzz failed" >&2; exit 1; }
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/%/_fuzz}" >>"$log" 2>&1 ||
  { grep -E 'error|Error' "$log" | head -40 >&2; echo "error: building the fuzz targets failed ($log)" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# The longest input a target is given. Left to itself libFuzzer lets inputs grow to 4,096 bytes, and
# a target's time per input with them; each length here is past what reaches every state of what
# the target drives (and past its seeds and kept crashes, which would be cut).
max_len() {
  case $1 in
    # At most 4 frames read an input; what a frame does depends on the runs of changed cells in
    # each row, which a few writes between two frames make (a text of up to 100 bytes writes a
    # row, a clear all of them): 512 bytes hold 4 frames with over 100 bytes of changes before each.
    renderer) echo 512 ;;
    # The editor's state is the text (at most 255 bytes), the cursor in it, the mode and the cells
    # the longest text covered: 255 keys of 2 bytes fill the line, and 1,024 bytes hold as many
    # edits again over it.
    line_entry) echo 1024 ;;
    # The interpreter's state is its settings and a queue of at most 38 entries: a string of 38
    # notes of 1 to 4 bytes fills it and every note after that takes the full queue's path, so
    # 256 bytes hold a full queue, the notes past it and the settings between, in several strings.
    tune_interpreter) echo 256 ;;
    # A line is kept to 256 bytes and refused past them, and read in pieces anywhere; the text is
    # decoded (UTF-16, a byte-order mark) before lines are cut, and the decoders' states take a few
    # bytes: 512 bytes hold a line past the kept part with lines and line ends before and after.
    convert_mode) echo 512 ;;
    *) echo 4096 ;;
  esac
}

# The corpus grows in build-fuzz/corpus/NAME from one run to the next; the seeds and every crash
# kept in the repository go in first.
pids=()
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp tests/fuzz/corpus/"$t"/* "$corpus"/
  [ -d tests/fuzz/crashes/"$t" ] && cp tests/fuzz/crashes/"$t"/* "$corpus"/
  build-fuzz/tests/fuzz/"$t"_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$artifacts"/ "$corpus" >"$artifacts"/log 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  artifacts=build-fuzz/artifacts/$t
  status=0
  wait "${pids[$i]}" || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$artifacts"/log | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$artifacts"/log | awk '{ if ($2 > max) max = $2 } END { print max + 0 }')
  found=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  # A target that died without leaving an input behind failed all the same.
  if ((status != 0 && found == 0)); then found=1; fi
  echo "$t: ${execs:-0} execs, $coverage coverage, $found crashes"
  if ((found)); then
    failed=1
    grep -m 3 -E 'property broken|ERROR: |SUMMARY: ' "$artifacts"/log | sed "s/^/  $t: /" >&2 || true
    for f in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
      [ -e "$f" ] && echo "  $t: replay with build-fuzz/tests/fuzz/${t}_fuzz $f; keep it in tests/fuzz/crashes/$t/" >&2
    done
    echo "  $t: log in $artifacts/log" >&2
  fi
done
exit "$failed"
