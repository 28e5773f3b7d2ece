#!/usr/bin/env bash
# The same bits on every Debian architecture: builds tools/number_check with the core
# (arithmetic, number parser and format, conversions) for x86-64 and, with Debian's cross
# compilers, for aarch64, armhf, i686 (32-bit, the x87 engine too) and s390x (big-endian); runs
# each under qemu-user and compares every line with x86-64's, engine by engine. Prints
# "ARCH: N inputs, D differences" for each and fails on any difference; also builds the whole
# core for i686 with the project's own CMake rules. COUNT (default 200000) inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

count=${1:-200000}
if ! [[ $count =~ ^[0-9]+$ ]] || ((count < 1)); then
  echo "usage: scripts/cross.sh [COUNT]" >&2
  exit 2
fi

scripts/build.sh --install
# name, compiler, qemu-user program; the engines beyond the software one where the target has
# them (the x87 one of i686).
architectures=(
  "aarch64 aarch64-linux-gnu-g++ qemu-aarch64"
  "armhf arm-linux-gnueabihf-g++ qemu-arm"
  "i686 i686-linux-gnu-g++ qemu-i386"
  "s390x s390x-linux-gnu-g++ qemu-s390x"
)
declare -A engines=([i686]="software hardware")
need_packages g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user

out=build-cross
jobs=$(nproc 2>/dev/null || echo 2)
# The project's own compile rules (cmake/compile_options.cmake: the language level, the warnings
# as errors, no fused multiply-add), at -O2.
read -ra rules <<<"$(cmake -DKX590_WERROR=ON -DPRINT=kx590_compile_flags -P cmake/compile_options.cmake)"
flags=("${rules[@]}" -O2 -I.)
# The core's floors (cmake/floors.cmake), where the numbers live; none of them touches the
# operating system.
read -ra core <<<"$(cmake -DPRINT=kx590_core -P cmake/floors.cmake)"
sources=()
for floor in "${core[@]}"; do sources+=("$floor"/*.cpp); done

# Builds number_check for one compiler into $out/NAME: each core file an object, all of them one
# archive, so only what the tool uses is linked.
build_for() {
  local name=$1 compiler=$2
  shift 2
  local dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  local src running=0 failed=0
  for src in "${sources[@]}"; do
    "$compiler" "${flags[@]}" -c "$src" -o "$dir/$(tr / _ <<<"$src").o" 2>>"$dir/build.log" &
    if ((++running >= jobs)); then
      wait -n || failed=1
      ((running--))
    fi
  done
  while ((running--)); do wait -n || failed=1; done
  if ((failed)); then
    cat "$dir/build.log" >&2
    echo "error: compiling the core with $compiler failed" >&2
    exit 1
  fi
  ar rcs "$dir/libcore.a" "$dir"/*.o
  "$compiler" "${flags[@]}" "$@" tools/number_check.cpp tools/number_samples.cpp "$dir/libcore.a" -o "$dir/number_check" 2>>"$dir/build.log" ||
    { cat "$dir/build.log" >&2; echo "error: linking number_check with $compiler failed" >&2; exit 1; }
}

# The whole core for i686 as the project builds it: every floor below the host.
core_for_i686() {
  local dir=$out/i686-core
  if ! { cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=i686-linux-gnu-g++ -DCMAKE_BUILD_TYPE=Release \
           -DKX590_TESTS=OFF -DKX590_WERROR=ON &&
         cmake --build "$dir" -j "$jobs" --target kx590_run kx590_terminal kx590_sound; } >"$dir.log" 2>&1; then
    grep -E -A8 'error|warning' "$dir.log" | head -40 >&2
    echo "error: building the core with i686-linux-gnu-g++ failed ($dir.log)" >&2
    exit 1
  fi
  echo "i686: the core builds (runtime music console converter run terminal sound)"
}

build_for x86-64 g++
for engine in software hardware; do
  "$out/x86-64/number_check" "$count" "$engine" >"$out/x86-64.$engine.txt" 2>/dev/null
done
inputs=$(wc -l <"$out/x86-64.software.txt")
cmp -s "$out/x86-64.software.txt" "$out/x86-64.hardware.txt" ||
  { echo "error: the two engines differ on x86-64" >&2; exit 1; }

failed=0
for entry in "${architectures[@]}"; do
  read -r name compiler qemu <<<"$entry"
  build_for "$name" "$compiler" -static
  differences=0
  for engine in ${engines[$name]:-software}; do
    result=$out/$name.$engine.txt
    "$qemu" "$out/$name/number_check" "$count" "$engine" >"$result" 2>/dev/null ||
      { echo "error: number_check $engine failed on $name" >&2; exit 1; }
    # A missing or extra line counts as one difference.
    d=$(paste -d '\n' "$out/x86-64.$engine.txt" "$result" | awk 'NR % 2 { a = $0; next } a != $0 { n++ } END { print n + 0 }')
    (($(wc -l <"$result") == inputs)) || ((d += 1))
    if ((d)); then
      diff "$out/x86-64.$engine.txt" "$result" | head -10 >&2
    fi
    differences=$((differences + d))
  done
  engine_list=${engines[$name]:-software}
  echo "$name: $inputs inputs, $differences differences (engines: ${engine_list// /, })"
  ((differences == 0)) || failed=1
done
core_for_i686
exit "$failed"
