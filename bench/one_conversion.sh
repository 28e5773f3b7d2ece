#!/usr/bin/env bash
# One conversion, kx590 against units(1), the tool people use for it instead, side by side in one
# run: 36.6 Celsius to Kelvin. kx590 takes entry 1 from redirected input (x at the splash screen,
# Enter in the menu, 36.6 and Enter, q at the question) and runs with no terminal at all (setsid),
# so its result screen does not wait; its screens go to /dev/null as units' answer does.
#     bench/one_conversion.sh [build folder] [runs]
# Wall time from hyperfine (shell start subtracted); instructions from exec to exit from
# callgrind when valgrind is there.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
for tool in hyperfine units setsid; do
  command -v "$tool" >/dev/null || { echo "one_conversion.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'x\r36.6\rq' >"$work/keys"
export KX590_AUDIO=none

kx590="$build/kx590 < $work/keys"
units="units -t 'tempC(36.6)' tempK"
echo "answers: units $(sh -c "$units"), kx590 $(setsid -w sh -c "$kx590" | tr -d '\r' | sed -n 's/.*равна *//p')"
setsid -w hyperfine --warmup 20 --runs "$runs" --export-markdown "$work/table.md" -n units "$units" -n kx590 "$kx590" >/dev/null
cat "$work/table.md"

if command -v valgrind >/dev/null; then
  for name in units kx590; do
    command=$units
    [ "$name" = kx590 ] && command=$kx590
    instructions=$(setsid -w sh -c "valgrind --tool=callgrind --callgrind-out-file=/dev/null $command" 2>&1 >/dev/null |
                   sed -n 's/.*Collected : //p')
    echo "instructions, exec to exit: $name $instructions"
  done
fi
