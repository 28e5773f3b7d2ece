#!/usr/bin/env bash
# kx590.exe under wine, end to end: in an 80 x 25 tmux pane (a pseudo-terminal that wine's
# console reads and draws on), started by console_probe, which notes the console's modes before
# and after; then with standard input and output redirected. Prints "N checks, F failed".
#     tests/windows/wine_e2e.sh BUILD     BUILD holds kx590.exe and console_probe.exe
set -uo pipefail
build=$(cd "${1:?usage: wine_e2e.sh BUILD}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Run on its own, the script makes the prefix once before the first start (scripts/windows.sh
# has made it and keeps its server up).
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  { wineboot -i && wineserver -w; } >/dev/null 2>&1
fi
work=$(mktemp -d)
socket=kx590-wine-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

checks=0
failures=0
check() {  # check NAME COMMAND...: one check, said when it fails
  local name=$1
  shift
  checks=$((checks + 1))
  if ! "$@"; then
    failures=$((failures + 1))
    echo "FAILED: $name" >&2
    [ -n "${pane:-}" ] && printf '%s\n' "$pane" | sed 's/^/    | /' >&2
  fi
}
screen() { pane=$(tmux -L "$socket" capture-pane -p -t kx590 2>/dev/null); }
# Waits up to 20 s for the text to show in the pane.
shows() {
  local text=$1 deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    screen
    [[ $pane == *"$text"* ]] && return 0
    sleep 0.2
  done
  return 1
}
keys() { tmux -L "$socket" send-keys -t kx590 "$@"; }
# The program on the console in a WIDTH x HEIGHT pane, started by console_probe; run_env: more
# settings for it.
console_run() {
  rm -f "$work/status" "$work/report"
  tmux -L "$socket" new-session -d -s kx590 -x "$1" -y "$2" \
    "KX590_AUDIO=none ${run_env:-} wine '$build/console_probe.exe' '$report' '$(winepath -w "$build/kx590.exe" 2>/dev/null)'; echo \$? >'$work/status'; sleep 60"
}
# The end of that run: status 0 and the console as found, under the two checks' names.
console_end() {
  local deadline=$((SECONDS + 20))
  while [ ! -s "$work/status" ] && ((SECONDS < deadline)); do sleep 0.2; done
  check "$1" test "$(cat "$work/status" 2>/dev/null)" = 0
  check "$2" grep -q "console as found" "$work/report"
  [ -f "$work/report" ] && sed 's/^/    /' "$work/report"
  tmux -L "$socket" kill-server 2>/dev/null
}

# wine prints the version: the program's command line answers without the console.
version=$(wine "$build/kx590.exe" --version 2>&1 | tr -d '\r')
check "--version prints the version" test "$version" = "kx590 $(sed -n 's/^project(kx590 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"
wine "$build/kx590.exe" --colour >/dev/null 2>"$work/err"
check "an unknown argument is status 2" test $? -eq 2
check "an unknown argument is said" grep -q "unknown argument '--colour'" "$work/err"
KX590_AUDIO=alsa:hw wine "$build/kx590.exe" >/dev/null 2>"$work/err"
check "a sound setting Windows cannot have is status 2" test $? -eq 2
wine "$build/kx590.exe" -V >"$work/out" 2>&1
check "-V is --version" test "$(tr -d '\r' <"$work/out")" = "$version"
wine "$build/kx590.exe" --help >"$work/out" 2>&1
check "--help offers --convert" grep -q -- "-c, --convert FROM TO" "$work/out"

# --convert without the console: from the arguments, from a pipe, and its refusals.
check "-c C F 36.6 is 97.88" test "$(wine "$build/kx590.exe" -c C F 36.6 2>&1 | tr -d '\r')" = 97.88
printf '0\r\n100\n' | wine "$build/kx590.exe" --convert celsius kelvin >"$work/out" 2>"$work/err"
check "values from a pipe, LF or CR LF" test "$(tr -d '\r' <"$work/out" | tr '\n' ' ')" = "273.16 373.16 "
wine "$build/kx590.exe" -c C F 1 x 2 >"$work/out" 2>"$work/err"
check "a refused value is status 1" test $? -eq 1
check "the values around it are converted" test "$(tr -d '\r' <"$work/out" | tr '\n' ' ')" = "33.8 35.6 "
check "the refused value is said" grep -q "kx590: 'x': " "$work/err"
wine "$build/kx590.exe" -c C C 1 >/dev/null 2>"$work/err"
check "the same scale twice is status 2" test $? -eq 2

# The whole flow on the console.
report=$(winepath -w "$work/report" 2>/dev/null)
console_run 80 25
check "the splash screen" shows "Нажмите any key..."
check "the splash's title" shows "Quorbelt (R) Temperature Converter 1.08"
keys x
check "the menu after a key" shows "Выберите то, что Вас интересует"
keys Down
sleep 0.3
keys Enter
check "entry 2 asks for Celsius" shows "Введите значение температуры по шкале Цельсия"
keys 36.6 Enter
check "36.6 C is 97.88 F" shows "Температура по шкале Фаренгейта равна 97.88"
keys x
check "the again-question" shows "Будем еще считать?"
keys q
check "the exit screen" shows "All rights reserved."
console_end "exit status 0" "the console as found at the end"

# The screens in English on request, through the same console and code page; a language the
# program does not have is a wrong setting.
run_env=KX590_LANG=en console_run 80 25
check "English: the splash screen" shows "Press any key..."
keys x
check "English: the menu" shows "Choose what interests you"
check "English: the menu's widest entry, to column 80" shows "12. Convert a temperature from the Reaumur scale to the Fahrenheit scale"
check "English: the key hint" shows "[arrows - choose, enter - start, q - leave]"
keys Down
sleep 0.3
keys Enter
check "English: entry 2 asks for Celsius" shows "Enter the temperature value on the Celsius scale"
keys 36.6 Enter
check "English: 36.6 C is 97.88 F" shows "The temperature on the Fahrenheit scale is 97.88"
keys x
check "English: the again-question" shows "Shall we calculate again? [y - yes, n - no, q - leave]"
keys q
check "English: the exit screen" shows "All rights reserved."
console_end "English: exit status 0" "English: the console as found at the end"
KX590_LANG=de wine "$build/kx590.exe" >/dev/null 2>"$work/err"
check "another language is status 2" test $? -eq 2
check "another language is said" grep -q "KX590_LANG=de: the screens are in en (English) or ru (Russian)" "$work/err"

# Ctrl+C in line entry is the break, in a window too small for the model: the notice, *Break*,
# the end prompt, status 0, the console as found.
console_run 60 20
check "a small window: the size needed" shows "Needs 80 x 24, is 60 x 20"
keys x
shows "Выберите" >/dev/null
keys Enter
shows "Введите" >/dev/null
keys 12
# wine's console leaves the pane's tty sending the signal for ^C, and the tty then drops what
# wine has not read yet: the 12 is seen on the screen before ^C goes.
shows "Цельсия 12" >/dev/null
keys C-c
check "Ctrl+C in line entry: *Break* after the text" shows "12*Break*"
check "the end prompt" shows "Hit any key to return to system"
# A key within the prompt's short pause is emptied away with the type-ahead.
sleep 0.5
keys x
console_end "after the break: status 0" "after the break: the console as found"

# The tune into a WAV file: 16-bit mono, complete when the program ends.
(sleep 2; printf 'xq') | KX590_AUDIO="wav:$(winepath -w "$work/tune.wav" 2>/dev/null)" wine "$build/kx590.exe" >/dev/null 2>&1
check "the tune in a valid WAV file" python3 -c "
import sys, wave
w = wave.open('$work/tune.wav')
sys.exit(not (w.getnchannels() == 1 and w.getsampwidth() == 2 and w.getframerate() == 44100 and w.getnframes() > 44100))"

# Redirected standard input and output: the bytes are the keys, the text goes out as UTF-8 with
# CR LF line ends, no console is drawn on.
printf 'x\r36.6\rq' | KX590_AUDIO=none wine "$build/kx590.exe" >"$work/out" 2>"$work/err" </dev/stdin
status=$?
check "redirected: status 0" test $status -eq 0
check "redirected: the result" grep -q "Температура по шкале Кельвина равна 309.76" "$work/out"
check "redirected: the exit screen" grep -q "All rights reserved." "$work/out"
check "redirected: CR LF line ends" grep -q $'Hello, boys & girls!\r$' "$work/out"
check "redirected: no escape sequences" bash -c "! grep -q $'\x1b' '$work/out'"
KX590_AUDIO=none wine "$build/kx590.exe" </dev/null >"$work/out" 2>&1
check "redirected: input that ends at the splash is run-time error 62" grep -q "Input past end of file" "$work/out"

echo "wine end-to-end: $checks checks, $failures failed"
((failures == 0))
