#!/bin/sh
# Makes the packages and archives in the build tree, as a release does: the fixture of the tests
# that look into them.
#   package.sh BUILD_DIR
set -eu
. "$(dirname "$0")/lib.sh"
need dpkg-deb dpkg-shlibdeps zip
cmake --build "$1" --target package
