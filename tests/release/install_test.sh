#!/usr/bin/env bash
# `cmake --install` into a staging folder: the program, its manual page and the documents under
# the usual prefixes, nothing of the tests or benchmarks; the page renders without a warning
# and carries the date of its version's changelog entry. Without man, groff or mandoc the
# install is still checked, the page's rendering skipped with a message (exit status 77).
#     install_test.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

# As the README installs it: stripped.
DESTDIR=$stage cmake --install "$build" --prefix /usr/local --strip >/dev/null
root=$stage/usr/local

expected="bin/kx590
share/doc/kx590/LICENSE
share/doc/kx590/README.md
$(cd "$(dirname "$0")/../.." && ls docs/pictures/*.png | sed 's|^|share/doc/kx590/|')
share/man/man1/kx590.1"
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "installed files differ from the expected:$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$installed"))"
[ -z "$(find "$stage" -path "$root" -prune -o -type f -print)" ] || fail "files outside the prefix"

[ -x "$root/bin/kx590" ] || fail "bin/kx590 is not executable"
! readelf -S "$root/bin/kx590" | grep -Eq '\.(debug_info|symtab)\b' || fail "bin/kx590 is not stripped"
[ "$("$root/bin/kx590" --version)" = "kx590 $version" ] || fail "the installed program is not version $version"
for dir in $(cd "$root" && find . -type d); do
  [ "$(stat -c %a "$root/$dir")" = 755 ] || fail "$dir is not 0755"
done

# The manual page: the version and the date of its changelog entry in its footer, no warning
# from man, groff or mandoc in any locale.
page=$root/share/man/man1/kx590.1
grep -q "kx590 $version" "$page" || fail "the manual page does not name version $version"
changelog=$(dirname "$0")/../../packaging/changelog
entry_date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -1)" +%F)
[ "$(awk '$1 == ".TH" { print $4; exit }' "$page")" = "$entry_date" ] ||
  fail "the manual page's date is not $entry_date, the newest changelog entry's"
missing=()
for tool in man groff mandoc; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "install_test: $(wc -l <<<"$installed") files installed; SKIPPED the manual page's rendering: ${missing[*]} not installed (scripts/test.sh installs them)"
  exit 77
fi
lint=$(mandoc -Tlint -W all "$page" 2>&1) && [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
for locale in C C.UTF-8; do
  errors=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed"
  [ -z "$errors" ] || fail "man -l in $locale: $errors"
done
for device in ascii utf8; do
  errors=$(groff -man -ww -z -T$device "$page" 2>&1) || fail "groff failed"
  [ -z "$errors" ] || fail "groff -T$device: $errors"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS SCREENS "MENU ENTRIES" KEYS ENVIRONMENT REDIRECTION "EXIT STATUS" FILES TROUBLESHOOTING; do
  grep -q "^$section\$" <<<"$text" || fail "the manual page has no $section"
done
echo "install_test: $(wc -l <<<"$installed") files installed, the manual page renders cleanly"
