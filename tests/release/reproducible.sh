#!/bin/sh
# Two clean builds of the same source in two different places give the same bytes for every
# package and archive and SHA256SUMS: one from a copy of the tree, the other from the source
# package that the copy makes, unpacked, as a packager builds it, with SOURCE_DATE_EPOCH given
# at configure and nowhere else (neither tree has the history, and the unpacked one's files are
# touched, so that a sub-build that fell back to a file's time would differ). Only what goes into
# the packages is built (no tests), both at once with two jobs each.
#   reproducible.sh SOURCE_DIR BUILD_TYPE
set -eu
src=$1 build_type=$2
. "$(dirname "$0")/lib.sh"
need cmake zip dpkg-deb dpkg-shlibdeps
[ -z "${KELVN_KEEP:-}" ] || echo "keeping the two trees (KELVN_KEEP is set)"

tmp=$(mktemp -d)
[ -n "${KELVN_KEEP:-}" ] || trap 'rm -rf "$tmp"' EXIT
# Neither copy has the history, so both get the commit's time from here.
epoch=$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 315532800)
one=$tmp/a
two=$tmp/second-place/deeper
# Builds the packages of the copy in TREE; the rest of the arguments set the build's umask, time
# zone and locale, which differ between the two builds as they do between machines.
build() {
  tree=$1 mask=$2
  shift 2
  # The arguments are NAME=value pairs, which export takes as they are.
  # shellcheck disable=SC2163
  (umask "$mask" && export "$@" && unset SOURCE_DATE_EPOCH &&
   SOURCE_DATE_EPOCH="$epoch" cmake -S "$tree/src" -B "$tree/build" -DKELVN_TESTS=OFF \
     -DCMAKE_BUILD_TYPE="$build_type" &&
   cmake --build "$tree/build" --target package -j2) >"$tree/log" 2>&1 || echo failed >"$tree/failed"
}
copy_source "$src" "$one/src"
(export SOURCE_DATE_EPOCH="$epoch"
 cmake -S "$one/src" -B "$one/build" -DKELVN_TESTS=OFF -DCMAKE_BUILD_TYPE="$build_type" &&
 cmake --build "$one/build" --target package_source) >"$tmp/source.log" 2>&1 ||
  { cat "$tmp/source.log"; fail "the copy's source package"; }
mkdir -p "$two"
# Out of the build tree, whose SHA256SUMS would list it.
mv "$one"/build/kelvncfg-*.tar.xz "$tmp/source.tar.xz"
tar -xJf "$tmp/source.tar.xz" -C "$two"
mv "$two"/kelvncfg-* "$two/src"
find "$two/src" -type f -exec touch {} +
build "$one" 022 TZ=UTC0 LC_ALL=C &
# The second starts later, so that a clock read while packing would show as a difference.
sleep 3
build "$two" 077 TZ=Asia/Kolkata LC_ALL=C.UTF-8 &
wait
for tree in "$one" "$two"; do
  if [ -e "$tree/failed" ]; then cat "$tree/log"; echo "FAILED: the build in $tree"; exit 1; fi
done

status=0
for package in "$one"/build/*.deb "$one"/build/*.ZIP "$one"/build/*.zip "$one"/build/*.tar.gz \
               "$one/build/SHA256SUMS"; do
  [ -e "$package" ] || continue
  name=$(basename "$package")
  if cmp -s "$package" "$two/build/$name"; then
    echo "same bytes: $name ($(wc -c <"$package") bytes)"
  else
    echo "FAILED: $name differs between the two builds"
    status=1
  fi
done
# The unpacked source package makes itself again.
cmake --build "$two/build" --target package_source >"$tmp/source.log" 2>&1 || { cat "$tmp/source.log"; fail "the second tree's source package"; }
if cmp -s "$tmp/source.tar.xz" "$two"/build/kelvncfg-*.tar.xz; then
  echo "same bytes: the source package ($(wc -c <"$tmp/source.tar.xz") bytes)"
else
  echo "FAILED: the source package made from itself differs"
  status=1
fi
set -- "$one"/build/kelvncfg_*_amd64.deb
[ -e "$1" ] || { echo "FAILED: no Debian package was made"; exit 1; }
set -- "$one"/build/KC*.ZIP
if [ -e "$one/build/dos/KELVNCFG.EXE" ] && [ ! -e "$1" ]; then
  echo "FAILED: no DOS archive was made"; exit 1
fi
exit $status
