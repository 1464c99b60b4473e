#!/bin/sh
# Makes the packages and archives in the build tree, as a release does: the fixture of the tests
# that look into them. The source package is made too: the source tree at the top of the archive,
# without the repository or this build tree.
#   package.sh BUILD_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-shlibdeps zip xz
build=$1 version=$2
cmake --build "$build" --target package
cmake --build "$build" --target package_source >/dev/null
listing=$(tar -tJf "$build/kelvncfg-$version.tar.xz") || fail "no source package kelvncfg-$version.tar.xz"
for file in CMakeLists.txt LICENSE CHANGELOG.md src/dialogue/kelvncfg.cpp; do
  echo "$listing" | grep -qx "kelvncfg-$version/$file" || fail "the source package lacks $file"
done
! echo "$listing" | grep -E '/(CMakeCache\.txt|\.git)$|/__pycache__/' || fail "the source package holds a build tree or the repository"
echo "source package kelvncfg-$version.tar.xz: $(echo "$listing" | grep -vc '/$') files"
