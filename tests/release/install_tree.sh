#!/bin/sh
# `cmake --install` puts exactly the program, its manual page, the user's README and the copyright file
# under the prefix; the installed program carries the project's version, and the manual page
# names the documentation where it was installed.
#   install_tree.sh BUILD_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

found=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./bin/kelvncfg ./share/doc/kelvncfg/README ./share/doc/kelvncfg/copyright ./share/man/man1/kelvncfg.1 "
[ "$found" = "$expected" ] || fail "installed [$found], expected [$expected]"
[ -x "$prefix/bin/kelvncfg" ] || fail "bin/kelvncfg is not executable"

[ "$("$prefix/bin/kelvncfg" --version | head -n 1)" = "kelvncfg $version" ] || fail "--version"
grep -q "^\.TH KELVNCFG 1 \"[0-9-]*\" \"kelvncfg $version\"" "$prefix/share/man/man1/kelvncfg.1" ||
  fail "the manual page does not name version $version"
page="$prefix/share/man/man1/kelvncfg.1"
grep -qF "$prefix/share/doc/kelvncfg/README" "$page" || fail "the manual page does not name $prefix/share/doc"
! grep -n /usr/share/doc "$page" || fail "the manual page installed under $prefix names /usr/share/doc"
# The installed page as a reader gets it; without man (outside CI) that check is left out.
manual=$(sh "$(dirname "$0")/manual.sh" "$prefix/share/man/man1/kelvncfg.1") || [ $? -eq 77 ] ||
  fail "the installed manual page: $manual"
whole_run "$prefix/bin/kelvncfg"
echo "install tree: bin/kelvncfg $version, share/man/man1/kelvncfg.1, share/doc/kelvncfg/README and copyright"
