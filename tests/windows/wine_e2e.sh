#!/usr/bin/env bash
# kx590.exe under wine, end to end: in an 80 x 25 tmux pane (a pseudo-terminal that wine's
# console reads and draws on), started by console_probe, which notes the console's modes before
# and after; then with standard input and output redirected. Prints "N checks, F failed".
#     tests/windows/wine_e2e.sh BUILD     BUILD holds kx590.exe and console_probe.exe
set -uo pipefail
build=$(cd "${1:?usage: wine_e2e.sh BUILD}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Run on its own, the script makes the prefix once before the first start and keeps a server
# with the prefix's services up until it ends, as scripts/windows.sh does (when that has, a
# second server cannot start: `wineserver -p` fails and the script's own is not stopped).
own_server=0
if { [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }; } >/dev/null 2>&1 &&
   wineserver -p >/dev/null 2>&1; then
  own_server=1
  wineboot >/dev/null 2>&1
fi
work=$(mktemp -d)
socket=kx590-wine-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"; ((own_server)) && wineserver -k 2>/dev/null' EXIT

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
# Every wait is for an event; its bound is generous, for wine started on a loaded machine or
# under strace: a passing run never waits it out.
patience=60
# Waits for the text to show in the pane.
shows() {
  local text=$1 deadline=$((SECONDS + patience))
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
ended() { [ -s "$work/status" ]; }
# The end of that run: status 0 and the console as found, under the two checks' names.
console_end() {
  local deadline=$((SECONDS + patience))
  while ! ended && ((SECONDS < deadline)); do sleep 0.2; done
  check "$1" test "$(cat "$work/status" 2>/dev/null)" = 0
  check "$2" grep -q "console as found" "$work/report"
  [ -f "$work/report" ] && sed 's/^/    /' "$work/report"
  tmux -L "$socket" kill-server 2>/dev/null
}

# wine prints the version: the program's command line answers without the console.
version=$(wine "$build/kx590.exe" --version 2>&1 | tr -d '\r')
check "--version prints the version" test "$version" = "kx590 $(sed -n 's/^project(kx590 VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"
wine "$build/kx590.exe" --colour </dev/null >/dev/null 2>"$work/err"
check "an unknown argument is status 2" test $? -eq 2
check "an unknown argument is said" grep -q "unknown argument '--colour'" "$work/err"
KX590_AUDIO=alsa:hw wine "$build/kx590.exe" </dev/null >/dev/null 2>"$work/err"
check "a sound setting Windows cannot have is status 2" test $? -eq 2
wine "$build/kx590.exe" -V >"$work/out" 2>&1
check "-V is --version" test "$(tr -d '\r' <"$work/out")" = "$version"
wine "$build/kx590.exe" --help >"$work/out" 2>&1
check "--help offers --convert" grep -q -- "-c, --convert FROM TO" "$work/out"
check "--help fits 79 columns" test -z "$(tr -d '\r' <"$work/out" | LC_ALL=C awk 'length > 79')"
wine "$build/kx590.exe" '/?' >"$work/slash" 2>&1
check "/? is --help" cmp -s "$work/out" "$work/slash"

# --convert without the console: from the arguments, from a pipe, and its refusals.
check "-c C F 36.6 is 97.88" test "$(wine "$build/kx590.exe" -c C F 36.6 </dev/null 2>&1 | tr -d '\r')" = 97.88
printf '0\r\n100\n' | wine "$build/kx590.exe" --convert celsius kelvin >"$work/out" 2>"$work/err"
check "values from a pipe, LF or CR LF" test "$(tr -d '\r' <"$work/out" | tr '\n' ' ')" = "273.16 373.16 "
printf '\xff\xfe3\x006\x00.\x006\x00\r\x00\n\x00' | wine "$build/kx590.exe" -c C K >"$work/out" 2>"$work/err"
check "UTF-16 from a pipe, as PowerShell writes it" test "$(tr -d '\r' <"$work/out")" = 309.76
wine "$build/kx590.exe" -c C F 1 x 2 </dev/null >"$work/out" 2>"$work/err"
check "a refused value is status 1" test $? -eq 1
check "the values around it are converted, an empty line for it" test "$(tr -d '\r' <"$work/out" | tr '\n' ' ')" = "33.8  35.6 "
check "the refused value is said" grep -q "kx590: 'x': " "$work/err"
wine "$build/kx590.exe" -c C C 1 </dev/null >/dev/null 2>"$work/err"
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
# A key within the prompt's short pause is emptied away with the type-ahead, however late that
# pause ends under load: a key a second until the program has ended.
deadline=$((SECONDS + patience))
while ! ended && ((SECONDS < deadline)); do
  keys x
  for _ in 1 2 3 4 5; do ended || sleep 0.2; done
done
console_end "after the break: status 0" "after the break: the console as found"

# The tune into a WAV file: 16-bit mono, complete when the program ends. The keys go once the
# file holds more than a second of sound (the header's 44 bytes and 1.1 s of 16-bit samples);
# the file is written a block at a time as the tune plays.
mkfifo "$work/keys"
KX590_AUDIO="wav:$(winepath -w "$work/tune.wav" 2>/dev/null)" wine "$build/kx590.exe" <"$work/keys" >/dev/null 2>&1 &
program=$!
exec {to_program}>"$work/keys"
deadline=$((SECONDS + patience))
while (($(stat -c %s "$work/tune.wav" 2>/dev/null || echo 0) < 44 + 2 * 48510)) && ((SECONDS < deadline)) &&
      kill -0 $program 2>/dev/null; do
  sleep 0.1
done
# (A program already gone has no reader on the FIFO: no SIGPIPE for the script.)
(trap '' PIPE; printf 'xq' >&$to_program) 2>/dev/null
exec {to_program}>&-
wait $program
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

# Started alone on its console, as a double-click starts it: the last screen stays with a note
# until a key. From cmd, with a shell on the console behind it, it ends at once as before.
alone_run() {  # alone_run COMMAND...: in an 80 x 25 pane, the status into $work/status
  rm -f "$work/status"
  tmux -L "$socket" new-session -d -s kx590 -x 80 -y 25 "KX590_AUDIO=none $*; echo \$? >'$work/status'; sleep 60"
}
ended_within() {  # ended_within SECONDS: the status file is written within that many seconds
  local deadline=$((SECONDS + $1))
  while [ ! -s "$work/status" ] && ((SECONDS < deadline)); do sleep 0.2; done
  [ -s "$work/status" ]
}
still_running() { [ ! -e "$work/status" ]; }
note="Press any key to close this window."
alone_run "wine '$build/kx590.exe'"
shows "Нажмите any key..." >/dev/null
keys x
shows "Выберите" >/dev/null
keys q
check "alone on its console: the exit screen and the note" shows "$note"
check "alone: the exit screen still there with the note" shows "All rights reserved."
# The note is written while the program still runs, and it then waits for the key.
check "alone: no end before a key" still_running
keys Space
check "alone: a key ends it, status 0" bash -c "$(declare -f ended_within); work='$work'; ended_within 20 && test \"\$(cat '$work/status')\" = 0"
tmux -L "$socket" kill-server 2>/dev/null

alone_run "wine '$build/kx590.exe' '$build/dropped file.txt'"
check "a file dropped on it: the refusal and the note" shows "$note"
check "a file dropped on it: the refusal said" shows "unknown argument"
check "a file dropped on it: no end before a key" still_running
keys Enter
check "a file dropped on it: a key ends it, status 2" bash -c "$(declare -f ended_within); work='$work'; ended_within 20 && test \"\$(cat '$work/status')\" = 2"
tmux -L "$socket" kill-server 2>/dev/null

alone_run "wine '$build/kx590.exe' -c C F 36.6"
check "a conversion alone on its console: the result and the note" shows "97.88"
check "a conversion alone: the note" shows "$note"
keys Enter
check "a conversion alone: a key ends it, status 0" bash -c "$(declare -f ended_within); work='$work'; ended_within 20 && test \"\$(cat '$work/status')\" = 0"
tmux -L "$socket" kill-server 2>/dev/null

alone_run "wine cmd /c '$(winepath -w "$build/kx590.exe" 2>/dev/null)'"
shows "Нажмите any key..." >/dev/null
keys x
shows "Выберите" >/dev/null
keys q
check "from cmd: the end at once, status 0" bash -c "$(declare -f ended_within); work='$work'; ended_within 20 && test \"\$(cat '$work/status')\" = 0"
screen
check "from cmd: no note" test "${pane/"$note"/}" = "$pane"
tmux -L "$socket" kill-server 2>/dev/null

# The tune through waveOut: wine's ALSA driver (winepulse.drv off) into an ALSA file device in
# this test's folder, the samples the device got compared with the WAV driver's: the same, in
# order, with silence the only thing added. Wine feeds the device silence when a block comes late
# (a loaded machine), and the device's last blocks go on past the tune, at most the linger and a
# queue of blocks.
# The file stops growing with more than a second of sound in it: the tune is over.
settles() {
  local file=$1 deadline=$((SECONDS + 60)) size last=-1
  while ((SECONDS < deadline)); do
    size=$(stat -c %s "$file" 2>/dev/null || echo 0)
    ((size > 88200 && size == last)) && return 0
    last=$size
    sleep 1
  done
  return 1
}
# The program in the background, its keys from a fifo that stays open: the splash waits for a
# key while the tune plays; once FILE has settled, x and q end the run.
tune_into() {  # tune_into FILE ENV...
  local file=$1 fifo=$work/keys
  shift
  rm -f "$fifo" && mkfifo "$fifo"
  env "$@" wine "$build/kx590.exe" <"$fifo" >/dev/null 2>&1 &
  local pid=$!
  exec {hold}>"$fifo"
  settles "$file"
  printf 'xq' >&$hold
  exec {hold}>&-
  wait $pid
}
wave_out_run() {
  cat >"$work/asoundrc" <<CONF
pcm.!default { type file; slave.pcm "null"; file "$work/device.raw"; format "raw" }
CONF
  tune_into "$work/device.raw" ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$work/asoundrc" \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winepulse.drv=d"
  tune_into "$work/tune.wav" KX590_AUDIO="wav:$(winepath -w "$work/tune.wav" 2>/dev/null)"
}
wave_out_run
check "waveOut: the device got samples" test -s "$work/device.raw"
check "waveOut: the WAV driver's samples, with only silence added" python3 -c "
import array, sys, wave
w = wave.open('$work/tune.wav')
wav = array.array('h', w.readframes(w.getnframes()))
device = array.array('h', open('$work/device.raw', 'rb').read())
end = len(wav)
while end and wav[end - 1] == 0: end -= 1
i = j = added = 0
while j < end and i < len(device):
    if device[i] == wav[j]: j += 1
    elif device[i] == 0: added += 1
    else: break
    i += 1
tail = len(device) - i
print('    waveOut: %d samples, the WAV driver %d; the tune %s, %d silent in it added, %d after' % (len(device), len(wav), 'the same' if j == end else 'different from sample %d' % j, added, tail))
sys.exit(not (end > 44100 and j == end and not any(device[i:]) and tail <= 44100 * 50 // 1000 + 7 * 512))"

# A sound device that hangs: wine's ALSA driver opens a file device on a fifo that nobody reads,
# and the sound thread never comes back from the device. The end waits for it no longer than its
# bound: the exit screen, status 0, the console as found.
hang_run() {
  rm -f "$work/status" "$work/report" "$work/stuck"
  mkfifo "$work/stuck"
  cat >"$work/hang.conf" <<CONF
pcm.!default { type file; slave.pcm "null"; file "$work/stuck"; format "raw" }
CONF
  tmux -L "$socket" new-session -d -s kx590 -x 80 -y 25 \
    "ALSA_CONFIG_PATH='/usr/share/alsa/alsa.conf:$work/hang.conf' WINEDLLOVERRIDES='$WINEDLLOVERRIDES;winepulse.drv=d' wine '$build/console_probe.exe' '$report' '$(winepath -w "$build/kx590.exe" 2>/dev/null)'; echo \$? >'$work/status'; sleep 60"
}
hang_run
shows "Нажмите any key..." >/dev/null
keys x
shows "Выберите" >/dev/null
keys q
check "a hung sound device: the exit screen" shows "All rights reserved."
console_end "a hung sound device: the end all the same, status 0" "a hung sound device: the console as found"

echo "wine end-to-end: $checks checks, $failures failed"
((failures == 0))
