#!/usr/bin/env bash
# The Debian package from the build tree (CPack): the program, the manual page, the copyright
# file, the changelog kept in the repository, computed Depends and the Recommends the computed
# list cannot see; the same bytes from a second run; lintian finds no error. Without Debian's
# package tools it is skipped with a message (exit status 77), and so is the lintian part.
#     package_test.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
skip() { echo "package_test: SKIPPED$1: $2 not installed (scripts/test.sh installs it)"; exit 77; }

for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || skip "" "$tool"
done
# Two runs into two folders, no SOURCE_DATE_EPOCH given: the last commit's time is taken.
for run in 1 2; do
  env -u SOURCE_DATE_EPOCH cpack --config "$build/CPackConfig.cmake" -B "$out/$run" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack failed"; }
done
deb=$out/1/kx590_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$out/1")"
cmp -s "$deb" "$out/2/$(basename "$deb")" || fail "two runs of cpack give different packages"
if epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
  stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
  times=$(TZ=UTC dpkg-deb -c "$deb" | awk '{ print $4, $5 }' | sort -u)
  [ "$times" = "$stamp" ] || fail "the package's files are not of the last commit's time ($stamp): $times"
fi

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/kx590 ./usr/share/man/man1/kx590.1.gz ./usr/share/doc/kx590/copyright \
            ./usr/share/doc/kx590/changelog.gz ./usr/share/doc/kx590/README.md; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
! grep -Eq 'tests|bench|tools|_tests$' <<<"$contents" || fail "tests or benchmarks in the package"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
grep -q 'libc6' <<<"$(field Depends)" || fail "Depends is not computed: $(field Depends)"
! grep -q 'libasound' <<<"$(field Depends)" || fail "the sound library must not be a Depends"
[ "$(field Recommends)" = libasound2 ] || fail "Recommends is $(field Recommends)"
dpkg-deb -x "$deb" "$out/root"
cmp -s "$out/root/usr/share/doc/kx590/copyright" "$source/LICENSE" || fail "the copyright file is not the licence"
cmp -s <(gzip -dc "$out/root/usr/share/doc/kx590/changelog.gz") "$source/packaging/changelog" ||
  fail "the package's changelog is not packaging/changelog"
[ "$("$out/root/usr/bin/kx590" --version)" = "kx590 $version" ] || fail "the packaged program is not version $version"

command -v lintian >/dev/null || skip " lintian's part" lintian
lintian --fail-on error "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian reports an error"; }
grep '^E:' "$out/lintian.log" >&2 && fail "lintian reports an error"
echo "package_test: $(basename "$deb") builds, lintian: $(grep -c '^[EW]:' "$out/lintian.log" || true) errors and warnings"
