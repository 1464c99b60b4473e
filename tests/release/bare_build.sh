#!/bin/sh
# The README's build-and-run command on a machine with only a compiler and CMake: with GoogleTest
# and Google Benchmark hidden from CMake (and outside CI), the configure says what to install and
# leaves the tests out, and the build makes build/kelvncfg, linked to the system's C library.
# The source is set to version 1.10.0, whose two-digit minor part the release names must take,
# and which CHANGELOG.md has no entry for: no archive is made, and the package target fails.
#   bare_build.sh SOURCE_DIR
set -eu
. "$(dirname "$0")/lib.sh"
need cmake ldd
src=$1 version=1.10.0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy_source "$src" "$tmp/src"
set_version "$tmp/src" "$version"
cd "$tmp/src"
# The README's command, with the libraries hidden and two jobs, since the machine is shared.
(unset KELVN_CI
 cmake -B build -S . -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON &&
 cmake --build build -j2) >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "the build failed"; }
grep -q 'libgtest-dev' "$tmp/log" || { cat "$tmp/log"; fail "the configure does not say what to install"; }
[ ! -e build/tests ] || fail "the tests were configured without GoogleTest"
[ "$(build/kelvncfg --version | head -n 1)" = "kelvncfg $version" ] || fail "build/kelvncfg --version"
ldd build/kelvncfg | grep -q '^[[:space:]]*libc\.so\.6 => /' || fail "build/kelvncfg: $(ldd build/kelvncfg)"
whole_run "$PWD/build/kelvncfg"
# CMake wraps a warning's lines.
tr -s ' \n' '  ' <"$tmp/log" | grep -q "CHANGELOG.md has no entry for $version: the release archives are not made" ||
  fail "the configure does not say that the archives are not made"
[ -z "$(find build -maxdepth 1 \( -name '*.ZIP' -o -name '*.zip' -o -name '*.tar.gz' \))" ] ||
  fail "archives without a changelog entry: $(ls build)"
if command -v dpkg-deb >/dev/null; then
  ! cmake --build build --target package >"$tmp/package.log" 2>&1 || fail "a package without a changelog entry"
  tr -s ' \n' '  ' <"$tmp/package.log" | grep -q "CHANGELOG.md has no entry for $version" ||
    { cat "$tmp/package.log"; fail "the refused package does not say why"; }
  [ -z "$(find build -maxdepth 1 -name '*.deb')" ] || fail "a package without a changelog entry was left"
fi
echo "bare build of $version: build/kelvncfg ($(ldd build/kelvncfg | grep -c '=>') shared libraries), no archives"
