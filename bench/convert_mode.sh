#!/usr/bin/env bash
# kx590 --convert beside units(1), side by side in one run.
#  1. A filter: 100,000 Celsius values from standard input to a pipe, against `units -t` fed
#     the same conversions in one process (a "have" line and a "want" line each); per value.
#  2. One conversion from exec to exit: `kx590 -c C K 36.6` against `units -t 'tempC(36.6)'
#     tempK` and against a C++ program that prints one line (build/bench/anchor_one_line).
#     bench/convert_mode.sh [build folder] [values] [runs]
# Wall time from hyperfine (no shell for part 2); instructions from callgrind when valgrind is there.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-100000}
runs=${3:-300}
for tool in hyperfine units; do
  command -v "$tool" >/dev/null || { echo "convert_mode.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
[ -x "$build/bench/anchor_one_line" ] || { echo "convert_mode.sh: build $build/bench/anchor_one_line first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KX590_AUDIO=none LC_ALL=C

# Values from -100 to 100 with one or two decimals, the same list for both programs.
awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) printf "%.2f\n", (i * 7919 % 20001) / 100 - 100 }' >"$work/values"
awk '{ printf "tempC(%s)\ntempK\n", $1 }' "$work/values" >"$work/units_input"
kx590_lines=$("$build/kx590" -c C K <"$work/values" | wc -l)
units_lines=$(units -t <"$work/units_input" | wc -l)
echo "filter: $count values; lines out: kx590 $kx590_lines, units $units_lines"
hyperfine --warmup 1 --runs 5 --export-json "$work/filter.json" \
  -n kx590 "$build/kx590 -c C K < $work/values | cat > /dev/null" \
  -n units "units -t < $work/units_input | cat > /dev/null" >/dev/null
python3 - "$work/filter.json" "$count" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
for name in ("kx590", "units"):
    r = results[name]
    print(f"  {name}: {r['mean'] * 1e3:.1f} ms in all, {r['mean'] / n * 1e9:.0f} ns per value (min {r['min'] / n * 1e9:.0f})")
print(f"  kx590 / units: {results['kx590']['mean'] / results['units']['mean']:.3f}")
PY

echo "one conversion, exec to exit ($runs runs each):"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/one.json" \
  -n kx590 "$build/kx590 -c C K 36.6" \
  -n units "units -t tempC(36.6) tempK" \
  -n one_line "$build/bench/anchor_one_line" >/dev/null
python3 - "$work/one.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name in ("kx590", "units", "one_line"):
    r = results[name]
    print(f"  {name}: mean {r['mean'] * 1e3:.2f} ms, median {r['median'] * 1e3:.2f} ms, min {r['min'] * 1e3:.2f} ms")
k = results["kx590"]["mean"]
print(f"  kx590 / units: {k / results['units']['mean']:.3f}; kx590 / one_line: {k / results['one_line']['mean']:.3f}")
PY

if command -v valgrind >/dev/null; then
  for name in kx590 units one_line; do
    case $name in
      kx590) command=("$build/kx590" -c C K 36.6) ;;
      units) command=(units -t 'tempC(36.6)' tempK) ;;
      one_line) command=("$build/bench/anchor_one_line") ;;
    esac
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${command[@]}" 2>&1 >/dev/null |
                   sed -n 's/.*Collected : //p')
    echo "instructions, exec to exit: $name $instructions"
  done
  head -n 10000 "$work/values" >"$work/values_10k"
  for n in 10000 100000; do
    file=$work/values
    [ "$n" = 10000 ] && file=$work/values_10k
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/kx590" -c C K <"$file" 2>&1 >/dev/null |
                   sed -n 's/.*Collected : //p')
    echo "instructions, filter of $n values: kx590 $instructions"
  done
fi
