#!/usr/bin/env bash
# Installs what the build needs when it is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# KX590_TEST_PACKAGES: what scripts/test.sh needs beyond the build.
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libasound2-dev libvterm-dev ${KX590_TEST_PACKAGES:-})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A fresh machine may have no package lists yet; a stale list gets one refresh.
  compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || "${sudo[@]}" apt-get update -qq
  install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}")
  "${install[@]}" >/dev/null || { "${sudo[@]}" apt-get update -qq && "${install[@]}" >/dev/null; }
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" "$@"
