#!/bin/sh
# Every release's DOS archive has a name of its own, an 8.3 name: the source configured as 1.0.1
# and as 1.10.0 names other archives than this build's version, and than each other.
#   versions.sh SOURCE_DIR BUILD_DIR
set -eu
. "$(dirname "$0")/lib.sh"
need cmake
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The DOS archive's name that the tree configured in BUILD makes.
archive_name() {
  sed -n 's/^KELVN_DOS_ARCHIVE:INTERNAL=//p' "$1/CMakeCache.txt"
}
ours=$(archive_name "$build")
[ -n "$ours" ] || skip "this build makes no DOS archive (no DOS build)"
copy_source "$src" "$tmp/src"
names="$ours"
for version in 1.0.1 1.10.0; do
  set_version "$tmp/src" "$version"
  rm -rf "$tmp/build"
  cmake -S "$tmp/src" -B "$tmp/build" -DKELVN_TESTS=OFF >"$tmp/log" 2>&1 ||
    { cat "$tmp/log"; fail "version $version does not configure"; }
  name=$(archive_name "$tmp/build")
  echo "$name" | grep -Eq '^[A-Z0-9_]{1,8}\.ZIP$' || fail "version $version: DOS archive [$name]"
  for other in $names; do
    [ "$name" != "$other" ] || fail "version $version has the DOS archive name $other again"
  done
  names="$names $name"
  echo "version $version: $name"
done
echo "DOS archives: $names"
