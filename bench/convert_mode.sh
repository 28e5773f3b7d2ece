#!/usr/bin/env bash
# kx590 --convert beside units(1), side by side in one run.
#  1. A filter: 100,000 Celsius values from standard input to a pipe, against `units -t` fed
#     the same conversions in one process (a "have" line and a "want" line each); per value.
#  2. One conversion from exec to exit: `kx590 -c C K 36.6` against `units -t 'tempC(36.6)'
#     tempK` and against a C++ program that prints one line (build/bench/anchor_one_line).
#  3. A filter's latency: one line written into a pipe to `kx590 -c C K`, its result read back,
#     1,000 times in one process; the median, beside `cat` (which passes each read on at once).
#  4. With BEFORE (a kx590 built from an earlier commit): 10^6 values through both, side by side
#     in one hyperfine run, and the ratio of their times.
#     bench/convert_mode.sh [build folder] [values] [runs] [BEFORE]
# Wall time from hyperfine (no shell for part 2); instructions from callgrind when valgrind is there.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-100000}
runs=${3:-300}
before=${4:+$(realpath "$4")}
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

echo "latency through a pipe, a line written to its result read (median of 1,000):"
python3 - "$build/kx590" <<'PY'
import os, statistics, subprocess, sys, time
def latencies(command, line, answer_ends):
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    out = p.stdout.fileno()
    times = []
    for _ in range(1000):
        start = time.perf_counter_ns()
        os.write(p.stdin.fileno(), line)
        got = b""
        while not got.endswith(answer_ends):
            piece = os.read(out, 4096)
            if not piece:
                sys.exit(f"{command[0]} ended early")
            got += piece
        times.append(time.perf_counter_ns() - start)
    p.stdin.close()
    p.wait()
    return times
k = latencies([sys.argv[1], "-c", "C", "K"], b"36.6\n", b"\n")
c = latencies(["cat"], b"36.6\n", b"\n")
for name, t in (("kx590 -c C K", k), ("cat", c)):
    print(f"  {name}: median {statistics.median(t) / 1e3:.1f} µs, 90th percentile {sorted(t)[899] / 1e3:.1f} µs")
print(f"  kx590 / cat: {statistics.median(k) / statistics.median(c):.2f}")
PY

if [ -n "$before" ]; then
  awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%.2f\n", (i * 7919 % 20001) / 100 - 100 }' >"$work/million"
  cmp -s <("$before" -c C K <"$work/million") <("$build/kx590" -c C K <"$work/million") &&
    echo "10^6 values: the same output from both builds" || echo "10^6 values: the outputs DIFFER"
  hyperfine --warmup 1 --runs 10 --export-json "$work/million.json" \
    -n before "$before -c C K < $work/million | cat > /dev/null" \
    -n after "$build/kx590 -c C K < $work/million | cat > /dev/null" >/dev/null
  python3 - "$work/million.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name in ("before", "after"):
    print(f"  {name}: mean {r[name]['mean'] * 1e3:.1f} ms, median {r[name]['median'] * 1e3:.1f} ms, min {r[name]['min'] * 1e3:.1f} ms")
print(f"  after / before: mean {r['after']['mean'] / r['before']['mean']:.3f}, median {r['after']['median'] / r['before']['median']:.3f}")
PY
  for name in before after; do
    binary=$before
    [ $name = after ] && binary=$build/kx590
    if command -v valgrind >/dev/null; then
      head -n 10000 "$work/million" >"$work/m10k"
      head -n 100000 "$work/million" >"$work/m100k"
      i10=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" -c C K <"$work/m10k" 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
      i100=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" -c C K <"$work/m100k" 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
      echo "  $name: $(( (i100 - i10) / 90000 )) instructions per value (callgrind, 100,000 less 10,000 values)"
    fi
    echo "  $name: $(strace -c -o "$work/strace" "$binary" -c C K <"$work/million" >/dev/null && awk '$NF == "write" { print $4 }' "$work/strace") writes," \
         "$(strace -c -o "$work/strace" "$binary" -c C K <"$work/million" >/dev/null && awk '$NF == "read" { print $4 }' "$work/strace") reads"
  done
fi
