#!/usr/bin/env bash
# The interactive program piped through 1,000 conversions (entry 1, a value, yes at the question)
# against one conversion, for two builds side by side in one run: write calls per conversion
# (strace -c -f), wall time per conversion (hyperfine) and instructions per conversion
# (callgrind), each the difference of the two runs over 999.
#     bench/piped_conversions.sh BEFORE_BINARY [AFTER_BINARY] [runs]
# BEFORE_BINARY: a kx590 built from an earlier commit; AFTER_BINARY defaults to build/kx590.
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "${2:-build/kx590}")
runs=${3:-40}
for tool in hyperfine strace setsid; do
  command -v "$tool" >/dev/null || { echo "piped_conversions.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KX590_AUDIO=none

keys() {
  printf x
  for ((i = 0; i < $1; i++)); do printf '\r%d.5\ry' $((i % 200 - 50)); done
  printf q
}
keys 1000 >"$work/many"
keys 1 >"$work/one"

per_conversion() { awk -v many="$1" -v one="$2" -v scale="$3" 'BEGIN { printf "%.2f", (many - one) / 999 * scale }'; }

writes() {
  setsid -w strace -f -c -o "$work/strace" "$1" <"$2" | cat >/dev/null
  awk '$NF == "write" { print $4 }' "$work/strace"
}

for name in before after; do
  binary=${!name}
  setsid -w "$binary" <"$work/many" | cat >"$work/$name.out"
  echo "$name: $(writes "$binary" "$work/many") writes for 1000, $(writes "$binary" "$work/one") for 1;" \
       "per conversion $(per_conversion "$(writes "$binary" "$work/many")" "$(writes "$binary" "$work/one")" 1)"
done
cmp -s "$work/before.out" "$work/after.out" && echo "output: the same $(wc -c <"$work/after.out") bytes" ||
  echo "output: DIFFERS"

setsid -w hyperfine --warmup 5 --runs "$runs" --export-csv "$work/times.csv" \
  -n before-1000 "$before < $work/many | cat >/dev/null" -n before-1 "$before < $work/one | cat >/dev/null" \
  -n after-1000 "$after < $work/many | cat >/dev/null" -n after-1 "$after < $work/one | cat >/dev/null" >/dev/null 2>&1
mean() { awk -F, -v n="$1" '$1 == n { print $2 }' "$work/times.csv"; }
for name in before after; do
  echo "$name: $(per_conversion "$(mean "$name-1000")" "$(mean "$name-1")" 1000000) µs per conversion" \
       "(1000: $(per_conversion "$(mean "$name-1000")" 0 999000) ms, 1: $(per_conversion "$(mean "$name-1")" 0 999000) ms)"
done

if command -v valgrind >/dev/null; then
  instructions() {
    setsid -w valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$2" 2>&1 >/dev/null |
      sed -n 's/.*Collected : //p'
  }
  for name in before after; do
    binary=${!name}
    echo "$name: $(per_conversion "$(instructions "$binary" "$work/many")" "$(instructions "$binary" "$work/one")" 1)" \
         "instructions per conversion"
  done
fi
