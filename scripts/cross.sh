#!/usr/bin/env bash
# The same bits on ARM64: builds tools/number_check with the core (arithmetic, number parser and
# format, conversions) for x86-64 and, with Debian's cross compiler, for aarch64, where only the
# software engine exists; runs the aarch64 build under qemu-user; compares every line.
# Prints "N inputs, D differences" and fails on any difference. COUNT (default 200000) inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

count=${1:-200000}
if ! [[ $count =~ ^[0-9]+$ ]] || ((count < 1)); then
  echo "usage: scripts/cross.sh [COUNT]" >&2
  exit 2
fi

scripts/build.sh --install
need_packages g++-aarch64-linux-gnu qemu-user

out=build-cross
jobs=$(nproc 2>/dev/null || echo 2)
# The project's own flags: ISO C++20 (so no contraction of floating-point expressions), -O2.
flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I.)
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

build_for x86-64 g++
build_for aarch64 aarch64-linux-gnu-g++ -static

"$out/x86-64/number_check" "$count" >"$out/x86-64.txt" 2>"$out/x86-64.engine"
qemu-aarch64 "$out/aarch64/number_check" "$count" >"$out/aarch64.txt" 2>"$out/aarch64.engine"
echo "x86-64 $(cat "$out/x86-64.engine"), aarch64 $(cat "$out/aarch64.engine")"

inputs=$(wc -l <"$out/x86-64.txt")
differences=$(paste -d '\n' "$out/x86-64.txt" "$out/aarch64.txt" | awk 'NR % 2 { a = $0; next } a != $0 { n++ } END { print n + 0 }')
if (($(wc -l <"$out/aarch64.txt") != inputs)); then
  differences=$((differences + 1))
fi
echo "$inputs inputs, $differences differences"
if ((differences)); then
  diff "$out/x86-64.txt" "$out/aarch64.txt" | head -20 >&2
  exit 1
fi
