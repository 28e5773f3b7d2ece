#!/usr/bin/env bash
# The Debian package from the build tree (CPack): the program, the manual page, the copyright
# file, computed Depends and the Recommends the computed list cannot see; lintian finds no error.
#     package_test.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$out/kx590_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$out")"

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
cmp -s "$out/root/usr/share/doc/kx590/copyright" "$(dirname "$0")/../../LICENSE" || fail "the copyright file is not the licence"
[ "$("$out/root/usr/bin/kx590" --version)" = "kx590 $version" ] || fail "the packaged program is not version $version"

lintian --fail-on error "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian reports an error"; }
grep '^E:' "$out/lintian.log" >&2 && fail "lintian reports an error"
echo "package_test: $(basename "$deb") builds, lintian: $(grep -c '^[EW]:' "$out/lintian.log" || true) errors and warnings"
