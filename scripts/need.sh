# Sourced by the other scripts: need_packages PKG... installs the Debian packages that are
# missing, or stops the calling script with one line that says what failed and what to run.

# need_clang_runtime: the default clang and llvm, and the sanitizers' and libFuzzer's run-time
# that goes with that clang. Debian packages the run-time per clang version, so the version is
# the installed clang's own.
need_clang_runtime() {
  need_packages clang llvm
  local major
  major=$(clang++ -dumpversion)
  need_packages "libclang-rt-${major%%.*}-dev"
}

# What building the program alone needs (scripts/run.sh); the tests need more (scripts/build.sh).
# Ninja: a build with nothing to do answers in a few hundredths of a second.
program_packages=(g++ cmake ninja-build pkg-config libasound2-dev)
# The generator of a new build folder; an existing one keeps its own.
new_build_generator() {
  [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"
}

need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "error: missing packages: ${missing[*]}; install them as root: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "installing Debian packages: ${missing[*]}" >&2
  local install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}")
  # A fresh machine may have no package lists yet; a stale list gets one refresh and one retry.
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 || true
  fi
  if ! "${install[@]}" >/dev/null; then
    if ! { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq >&2 && "${install[@]}" >/dev/null; }; then
      echo "error: could not install ${missing[*]}; install them by hand: sudo apt-get update && sudo apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
  for p in "${missing[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "error: $p is still not installed; install it by hand: sudo apt-get install $p" >&2
      exit 1
    fi
  done
}
