#!/usr/bin/env bash
# The converter for Windows: cross-builds kx590.exe (one static program, no DLL beside it) with
# Debian's mingw-w64 into build-windows/, and the release zip beside it. Installs what it needs
# through need.sh (the compiler, wine, tmux, zip).
#     scripts/windows.sh           kx590.exe and build-windows/release/kx590-VERSION-windows-x86_64.zip
#     scripts/windows.sh --test    and the tests under wine: the core's and the console host's
#                                  own tests, the end-to-end test in tmux, the number check
#                                  against the native build; prints their counts
# Wine keeps its prefix in build-windows/wine (made on the first start, about 5 s).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

test=0
case "${1:-}" in
  "") ;;
  --test) test=1 ;;
  *) echo "usage: scripts/windows.sh [--test]" >&2; exit 2 ;;
esac

packages=(g++-mingw-w64-x86-64-posix cmake zip)
((test)) && packages+=(wine wine64 tmux googletest unzip g++)
need_packages "${packages[@]}"

out=build-windows
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 8)) && jobs=8
export WINEPREFIX=$PWD/$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$out"
log=$out/build.log
if ! { cmake -S windows -B "$out" -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw_toolchain.cmake" -DKX590_WERROR=ON \
         -DKX590_TESTS=$((test ? 1 : 0)) &&
       cmake --build "$out" -j "$jobs" &&
       (cd "$out" && cpack -G ZIP >/dev/null); } >"$log" 2>&1; then
  grep -E -A8 'error|warning' "$log" | head -60 >&2
  echo "error: the Windows build failed ($log)" >&2
  exit 1
fi

exe=$out/kx590.exe
# Only the system's own DLLs: nothing has to be shipped beside the program.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll|msvcrt.dll|shell32.dll|winmm.dll|user32.dll|advapi32.dll) ;;
    *) echo "error: kx590.exe needs $dll beside it" >&2; exit 1 ;;
  esac
done
version=$(sed -n 's/^project(kx590 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$out/release/kx590-$version-windows-x86_64.zip
echo "$(file -b "$exe" | cut -d, -f1), $(stat -c %s "$exe") bytes, imports: $imports"
echo "$zip: $(unzip -Z1 "$zip" 2>/dev/null | tr '\n' ' ' || echo '(unzip missing)')"
((test)) || exit 0

# One prefix and one server for every test: wine programs started side by side on a prefix
# that does not exist yet race to make it, and a server that ends between two tests is one more
# start to race with. The server stays up until this script ends, and so do wine's own services,
# started here: started by the first test they would hold its output open, and ctest would wait
# for them until the test's time-out.
if ! { wineboot -i && wineserver -w && wineserver -p && wineboot; } >"$out/wineboot.log" 2>&1; then
  tail -20 "$out/wineboot.log" >&2
  echo "error: could not make the wine prefix $WINEPREFIX" >&2
  exit 1
fi
trap 'wineserver -k 2>/dev/null || true' EXIT

failed=0
# The core's and the host's tests, one program per folder, each under wine.
if ! (cd "$out" && ctest -j "$jobs" --output-on-failure >ctest.log 2>&1); then
  tail -40 "$out/ctest.log" >&2
  failed=1
fi
passed=$(grep -ho '^\[  PASSED  \] [0-9]*' "$out"/Testing/Temporary/LastTest.log | awk '{ n += $4 } END { print n + 0 }')
read -r programs_failed programs < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$out/ctest.log")
echo "cross-built tests under wine: ${programs:-0} programs, ${programs_failed:-?} failed, $passed test cases passed"

# The same numbers as the native build, both engines.
native=$out/native
mkdir -p "$native"
if [ ! -x "$native/number_check" ] || [ -n "$(find runtime music console converter tools/number_check.cpp tools/number_samples.cpp cmake/compile_options.cmake -newer "$native/number_check" -print -quit)" ]; then
  read -ra rules <<<"$(cmake -DPRINT=kx590_compile_flags -P cmake/compile_options.cmake)"
  g++ "${rules[@]}" -O2 -I. runtime/*.cpp music/*.cpp console/*.cpp converter/*.cpp tools/number_check.cpp tools/number_samples.cpp -o "$native/number_check"
fi
count=20000
differences=0
for engine in software hardware; do
  "$native/number_check" $count $engine >"$native/$engine.txt" 2>/dev/null
  wine "$out/number_check.exe" $count $engine 2>/dev/null | tr -d '\r' >"$out/$engine.txt"
  if ! cmp -s "$native/$engine.txt" "$out/$engine.txt"; then
    differences=$((differences + $(diff "$native/$engine.txt" "$out/$engine.txt" | grep -c '^>' || true) + 1))
  fi
done
echo "number check under wine: $((2 * count)) inputs (both engines), $differences differences"
((differences == 0)) || failed=1

bash tests/windows/wine_e2e.sh "$out" || failed=1
exit $failed
