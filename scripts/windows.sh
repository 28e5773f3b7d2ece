#!/usr/bin/env bash
# The converter for Windows: cross-builds kx590.exe (one static program, no DLL beside it) with
# Debian's mingw-w64 into build-windows/, and the release zip beside it. Installs what it needs
# through need.sh (the compiler, wine, tmux, zip).
#     scripts/windows.sh           kx590.exe and build-windows/release/kx590-VERSION-windows-x86_64.zip
#     scripts/windows.sh --test    and the release's checks (the shipped exe's imports, sections
#                                  and resources, the zip and its README, a second build the
#                                  same bytes), and the tests under wine: the core's and the console host's
#                                  own tests, the end-to-end test in tmux, the number check
#                                  against the native build; prints their counts
# Wine keeps its prefix in build-windows/wine, made before the first test starts (about 10 s).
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
((test)) && packages+=(wine wine64 tmux googletest unzip g++ python3)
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
       cmake --build "$out" --target release; } >"$log" 2>&1; then
  grep -E -A8 'error|warning' "$log" | head -60 >&2
  echo "error: the Windows build failed ($log)" >&2
  exit 1
fi

exe=$out/kx590.exe
version=$(sed -n 's/^project(kx590 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=kx590-$version-windows-x86_64
zip=$out/release/$name.zip
shipped=$out/release/$name/kx590.exe
imports=$(x86_64-w64-mingw32-objdump -p "$shipped" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "$(file -b "$shipped" | cut -d, -f1), $(stat -c %s "$shipped") bytes stripped ($(stat -c %s "$exe") with its symbols), imports: $imports"
echo "$zip: $(stat -c %s "$zip") bytes: $(unzip -Z1 "$zip" 2>/dev/null | tr '\n' ' ' || echo '(unzip missing)')"
echo "$out/release/SHA256SUMS: $(cat "$out/release/SHA256SUMS")"
((test)) || exit 0

failed=0
package_checks=0
package_failed=0
package_check() {  # package_check NAME COMMAND...
  local name=$1
  shift
  package_checks=$((package_checks + 1))
  if ! "$@"; then
    package_failed=$((package_failed + 1))
    echo "FAILED: $name" >&2
  fi
}
# The exe as shipped: the system's own KERNEL32 and the C run-time only (winmm.dll is loaded from
# the system folder when the tune starts, the command line comes from the run-time), no debug
# sections, its version, icon and manifest in the resources.
dump=$(x86_64-w64-mingw32-objdump -p -h "$shipped")
only_system_imports() { [ "$(echo "$imports" | tr 'A-Z' 'a-z')" = "kernel32.dll msvcrt.dll " ]; }
no_debug_sections() { ! grep -q '\.debug' <<<"$dump"; }
resource_type() { grep -Eq "^0[0-9a-f]{2}   Entry: ID: 0x0000$1," <<<"$dump"; }
wide_text() { strings -el "$shipped" | grep -qF "$1"; }
manifest_says() { strings -a "$shipped" | grep -qF "$1"; }
package_check "imports only KERNEL32 and msvcrt: $imports" only_system_imports
package_check "no debug sections in the shipped exe" no_debug_sections
package_check "no time stamp in the PE header" grep -q 'Time/Date.*1970' <<<"$dump"
package_check "a version resource" resource_type 10
package_check "the version's description and number" bash -c "strings -el '$shipped' | grep -qx 'KX590 temperature converter' && strings -el '$shipped' | grep -qx '$version'"
package_check "an icon" resource_type 0e
package_check "a manifest" resource_type 18
package_check "the manifest: long paths, Windows 10" bash -c "strings -a '$shipped' | grep -q '<longPathAware[^>]*>true' && strings -a '$shipped' | grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'"
python3 windows/make_icon.py "$out/kx590.ico"
package_check "windows/kx590.ico is the page's icon (python3 windows/make_icon.py)" cmp -s "$out/kx590.ico" windows/kx590.ico
# The zip: its members in order, a README written for Windows users.
package_check "the zip holds kx590.exe README.txt LICENSE.txt" test "$(unzip -Z1 "$zip" | tr '\n' ' ')" = "kx590.exe README.txt LICENSE.txt "
package_check "the zip's exe is the stripped one" bash -c "unzip -p '$zip' kx590.exe | cmp -s - '$shipped'"
package_check "SHA256SUMS names the zip" bash -c "cd '$out/release' && sha256sum --quiet -c SHA256SUMS"
readme=$(unzip -p "$zip" README.txt)
package_check "README.txt has CR LF line ends" bash -c '! printf "%s" "$1" | grep -q $'"'"'[^\r]$'"'"'' _ "$readme"
readme=$(tr -d '\r' <<<"$readme")
readme_lacks() { ! grep -qiE -- "$1" <<<"$readme"; }
readme_has() { grep -qF -- "$1" <<<"$readme"; }
package_check "README.txt: no apt-get" readme_lacks 'apt-get|apt install|sudo '
package_check "README.txt: no build/ paths" readme_lacks '(^|[^a-z-])build(-windows)?/'
package_check "README.txt: no Linux-only settings" readme_lacks 'ALSA|COLORTERM|ESCDELAY|TERM='
# Every file it names (a word ending in .txt, .md, .png, .html, a man page) is in the zip.
named_files_shipped() {
  local f
  for f in $(grep -oE '[A-Za-z0-9_./-]+\.(txt|md|png|html|1)\b|kx590\([0-9]\)' <<<"$readme" | sort -u); do
    case $f in temps.txt|out.txt|*\\*) continue ;; esac
    unzip -Z1 "$zip" | grep -qxF "$(basename "$f")" || { echo "README.txt names $f, not in the zip" >&2; return 1; }
  done
}
package_check "README.txt names only files in the zip" named_files_shipped
package_check "README.txt: a cmd line" readme_has 'set KX590_AUDIO=none'
package_check "README.txt: a PowerShell line" readme_has "\$env:KX590_AUDIO = 'none'"
package_check "README.txt: PowerShell's pipe into -c" readme_has 'Get-Content temps.txt | .\kx590.exe -c C F'
package_check "README.txt: cmd's redirection into -c" readme_has 'kx590.exe -c C K < temps.txt'
package_check "README.txt: the closed window's status" readme_has '0xC000013A'
package_check "README.txt: SmartScreen" readme_has 'SmartScreen'
package_check "README.txt: Ctrl+Z Enter" readme_has 'Ctrl+Z'
# Two builds of one commit, in folders of other names, give the same zip.
again=$out/again
rm -rf "$again"
if cmake -S windows -B "$again" -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw_toolchain.cmake" -DKX590_TESTS=0 >"$out/again.log" 2>&1 &&
   cmake --build "$again" -j "$jobs" --target release >>"$out/again.log" 2>&1; then
  package_check "a second build gives the same zip" cmp "$zip" "$again/release/$name.zip"
else
  package_check "a second build of the zip ($out/again.log)" false
fi
echo "package checks: $package_checks checks, $package_failed failed"
((package_failed == 0)) || failed=1


# One prefix and one server for every test: wine programs started side by side on a prefix
# that does not exist yet race to make it, and a server that ends between two tests is one more
# start to race with. The server stays up until this script ends, and so do the prefix's
# services (services.exe and the rest), started here by the second wineboot: started by the
# first test instead, they would hold that test's output pipe open and ctest would wait on it
# for ever. A server of this prefix left by a run that was killed is ended first (`wineserver -w`
# would wait for a kept one for ever).
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -k >/dev/null 2>&1 || true
if ! { wineboot -i && wineserver -w && wineserver -p && wineboot; } >"$out/wineboot.log" 2>&1; then
  tail -20 "$out/wineboot.log" >&2
  echo "error: could not make the wine prefix $WINEPREFIX" >&2
  exit 1
fi

# Wine's services (services.exe, winedevice.exe) start with the first program on the server and
# keep its handles: started here with none of a test's, ctest is not left waiting on them.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# The core's and the host's tests, one program per folder, each under wine.
if ! (cd "$out" && ctest -j "$jobs" --output-on-failure >ctest.log 2>&1); then
  tail -40 "$out/ctest.log" >&2
  failed=1
fi
passed=$(grep -ho '^\[  PASSED  \] [0-9]*' "$out"/Testing/Temporary/LastTest.log | awk '{ n += $4 } END { print n + 0 }')
read -r programs_failed programs < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$out/ctest.log")
echo "cross-built tests under wine: ${programs:-0} programs, ${programs_failed:-?} failed, $passed test cases passed"

# The same numbers as the native build, both engines: build/'s own tools/number_check, brought
# up to date (build/ configured with its tests as scripts/build.sh does: scripts/run.sh leaves
# them out).
native=$out/native
mkdir -p "$native"
if ! { scripts/build.sh --install && cmake --preset default $(new_build_generator build) -DKX590_TESTS=ON &&
       cmake --build build --target number_check -j "$jobs"; } >"$native/build.log" 2>&1; then
  tail -20 "$native/build.log" >&2
  echo "error: the native number_check did not build (build/)" >&2
  exit 1
fi
count=20000
differences=0
for engine in software hardware; do
  build/tools/number_check $count $engine >"$native/$engine.txt" 2>/dev/null
  wine "$out/number_check.exe" $count $engine 2>/dev/null | tr -d '\r' >"$out/$engine.txt"
  if ! cmp -s "$native/$engine.txt" "$out/$engine.txt"; then
    differences=$((differences + $(diff "$native/$engine.txt" "$out/$engine.txt" | grep -c '^>' || true) + 1))
  fi
done
echo "number check under wine: $((2 * count)) inputs (both engines), $differences differences"
((differences == 0)) || failed=1

bash tests/windows/wine_e2e.sh "$out" || failed=1
exit $failed
