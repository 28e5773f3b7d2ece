#!/usr/bin/env bash
# Builds the converter's page into build-web/: a static site (index.html with the page's and the
# program's scripts in it, the program's wasm, the audio worklet, xterm.js and its licence, the
# web app manifest and icons, the service worker that keeps it offline, a .gz and a .br of each
# file) that needs nothing from anywhere but itself.
# Installs what it needs when it is missing (scripts/need.sh): Debian's emscripten, nodejs and npm, and xterm.js
# and terser (with the test tools) through `npm ci`, pinned by package-lock.json.
#     scripts/web.sh              the site
#     scripts/web.sh --browser    and Debian's chromium for the browser tests, when none is found
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/need.sh

packages=(emscripten cmake make)
# A Node.js from elsewhere (with its own npm) is as good as Debian's.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if [ "${1:-}" = --browser ] && [ -z "${KX590_CHROMIUM:-}" ] && ! command -v chromium >/dev/null &&
   ! command -v chromium-browser >/dev/null && ! command -v google-chrome >/dev/null; then
  packages+=(chromium)
fi
need_packages "${packages[@]}"

# Emscripten's tools run on node and need Debian's acorn, which a Node.js from elsewhere does not
# look for by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# Exactly what package-lock.json pins, again whenever it changes. Nothing the packages would run
# at install time is needed, so none of it runs.
stamp=node_modules/.kx590-package-lock.json
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
  cp package-lock.json "$stamp"
fi

jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The page's preset builds from the top CMakeLists.txt; a folder configured from web/ alone
# before is made again.
if [ -f build-wasm/CMakeCache.txt ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" build-wasm/CMakeCache.txt; then
  rm -rf build-wasm
fi
emcmake cmake --preset web >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
# The shipped program (build-wasm/out/) and its check build for the page's tests (build-wasm/check/).
cmake --build build-wasm -j "$jobs" >/dev/null

site=build-web
rm -rf "$site"
mkdir -p "$site/xterm"
cp web/site/index.html web/site/page.js web/site/language.js web/site/page.css web/site/tone_worklet.js \
   web/site/service_worker.js web/site/manifest.webmanifest "$site/"
cp build-wasm/out/kx590.js build-wasm/out/kx590.wasm "$site/"
# The scripts a first visit waits for before its start prompt, minified (terser, pinned by
# package-lock.json): on a slow line each byte of them comes before the prompt.
for script in page.js language.js kx590.js; do
  node_modules/.bin/terser "$site/$script" --compress --mangle --ecma 2020 --output "$site/$script.min"
  mv "$site/$script.min" "$site/$script"
done
# xterm.js goes with its licence.
cp node_modules/@xterm/xterm/lib/xterm.js node_modules/@xterm/xterm/css/xterm.css \
   node_modules/@xterm/xterm/LICENSE "$site/xterm/"
# The page's scripts and styles and the program's script into the page (what index.html marks
# data-inline).
node web/inline_page.mjs "$site" >/dev/null
# The icons, the offline copy's list of files, and each file compressed beside it.
node web/pack_site.mjs "$site" >/dev/null

echo "The page is in $site/. Serve it (with its compressed copies) and open it in a browser:"
echo "    python3 scripts/serve_site.py"
echo "    then open http://127.0.0.1:8000/"
