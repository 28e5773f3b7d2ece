#!/usr/bin/env bash
# Makes the README's pictures again from the program of this checkout. The real program runs in
# a pseudo-terminal with scripted keys (tools/screen_script); each screen it leaves becomes the
# PC's character and attribute image (tools/screen_replay -b), which ansilove draws in the VGA
# font (9-dot cells, code page 866) and palette: docs/pictures/NAME.png, 720 x 400.
#     scripts/pictures.sh                    build, then write docs/pictures/*.png
#     scripts/pictures.sh --check [BUILD]    make them in a temporary folder and fail when one
#                                            differs from its tracked picture (a test runs this);
#                                            without ansilove: a message and exit status 77, the
#                                            test's "skipped"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || build=${1:-$root/build}
pictures=$root/docs/pictures

if ! $check; then
  KX590_TEST_PACKAGES=ansilove "$root/scripts/build.sh" --target kx590 screen_script screen_replay >&2
fi
for tool in "$build/kx590" "$build/tools/screen_script" "$build/tools/screen_replay"; do
  [ -x "$tool" ] || { echo "pictures.sh: $tool is not built" >&2; exit 1; }
done
command -v ansilove >/dev/null || {
  if $check; then
    echo "pictures.sh: SKIPPED: ansilove not installed (apt-get install ansilove; scripts/test.sh installs it)"
    exit 77
  fi
  echo "pictures.sh: ansilove is missing (apt-get install ansilove; scripts/test.sh installs it)" >&2
  exit 1
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The program's screens: what each picture shows is said above its save.
terminal_pictures() {
  "$build/tools/screen_script" "$build/kx590" "$out" <<'SCRIPT'
# The splash screen; the start-up tune plays under it (silent here).
start KX590_AUDIO=none
see Нажмите any key...
save splash
# The menu, with the bar moved down to entry 2.
type x
see [стрелки - выбор, enter - запуск, q - выход]
key down
attribute 6 10 70
save menu
# Entry 2, Celsius to Fahrenheit, with 36.6: the result screen.
key enter
see Введите значение температуры по шкале Цельсия
type 36.6
key enter
see Температура по шкале Фаренгейта равна
save result
# Enter on the result screen is no answer to the question that follows: it stays.
key enter
see Будем еще считать?
save again
# y: the menu again, the bar still on entry 2; 1e39 is too large, and the report ends the run.
type y
attribute 6 10 70
key enter
see Введите значение температуры по шкале Цельсия
type 1e39
key enter
see Hit any key to return to system
save error
# A key in the end prompt's short pause is not taken.
sleep 500
type x
exit 255
# The exit screen, left on the terminal after q in the menu.
start KX590_AUDIO=none
see Нажмите any key...
type x
see [стрелки - выбор, enter - запуск, q - выход]
type q
exit 0
save exit
SCRIPT
  local vt
  for vt in "$out"/*.vt; do
    "$build/tools/screen_replay" -b "$vt" >"${vt%.vt}.bin"
    ansilove -q -t bin -f cp866 -b 9 -c 80 -o "${vt%.vt}.png" "${vt%.vt}.bin" >/dev/null
  done
}

# The page in headless Chromium (tests/web/screenshot.mjs), from the site scripts/web.sh builds
# into build-web/. Without a built site it is left out, and --check says so instead of failing:
# the test command checks it again once it has built the site.
browser_built=false
browser_picture() {
  if [ -f "$root/build-web/index.html" ] && [ -d "$root/node_modules/puppeteer-core" ]; then
    node "$root/tests/web/screenshot.mjs" "$out/browser.png" >/dev/null
    browser_built=true
  elif $check; then
    echo "pictures.sh: no site in build-web/ (scripts/web.sh builds it): browser.png left unchecked" >&2
  else
    "$root/scripts/web.sh" --browser >&2
    node "$root/tests/web/screenshot.mjs" "$out/browser.png" >/dev/null
    browser_built=true
  fi
}

terminal_pictures
browser_picture

if ! $check; then
  mkdir -p "$pictures"
  cp "$out"/*.png "$pictures"/
  ls "$pictures"/*.png
  exit 0
fi

failed=0
for png in "$out"/*.png; do
  name=$(basename "$png" .png)
  if ! cmp -s "$png" "$pictures/$name.png"; then
    echo "pictures.sh: docs/pictures/$name.png is not what the program shows now:" >&2
    [ -f "$out/$name.vt" ] && "$build/tools/screen_replay" -a "$out/$name.vt" >&2
    failed=1
  fi
done
for png in "$pictures"/*.png; do
  [ -e "$png" ] || continue
  name=$(basename "$png" .png)
  [ "$name" = browser ] && ! $browser_built && continue
  [ -f "$out/$name.png" ] || { echo "pictures.sh: nothing here makes docs/pictures/$name.png" >&2; failed=1; }
done
if ((failed)); then
  echo "pictures.sh: run scripts/pictures.sh to make them again, and look at each before committing" >&2
  exit 1
fi
echo "pictures.sh: the $(ls "$out"/*.png | wc -l) pictures match the program"
