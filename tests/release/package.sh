#!/bin/sh
# Makes the packages and archives in the build tree, as a release does: the fixture of the tests
# that look into them, with SHA256SUMS beside them, which `sha256sum --check` accepts and which
# lists every one. A package whose dependencies cannot be computed is not made. The source
# package holds a commit's files and its MANIFEST, nothing else: from a clean checkout of this
# tree's commit, refused once a stray file lies there, and from that source package unpacked
# (a stray file there too), the same bytes.
#   package.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
. "$(dirname "$0")/lib.sh"
need cmake cpack dpkg-deb dpkg-shlibdeps zip xz sha256sum
src=$1 build=$2 version=$3
cmake --build "$build" --target package
(cd "$build" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not check"
for artifact in "$build"/*.deb "$build"/*.ZIP "$build"/*.zip "$build"/*.tar.gz; do
  [ -e "$artifact" ] || continue
  grep -q "  $(basename "$artifact")\$" "$build/SHA256SUMS" || fail "SHA256SUMS lacks $artifact"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A dpkg-shlibdeps that finds no dependency at all.
mkdir "$tmp/bin" "$tmp/out"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/dpkg-shlibdeps"
chmod +x "$tmp/bin/dpkg-shlibdeps"
! PATH="$tmp/bin:$PATH" cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1 ||
  fail "a package without its dependencies was made"
grep -q "without its dependencies" "$tmp/log" || { cat "$tmp/log"; fail "the refusal does not say why"; }
[ -z "$(find "$tmp/out" -maxdepth 1 -name '*.deb')" ] || fail "a package without dependencies was left"

# The source package of the tree in SOURCE, configured in BUILD with the release time of this
# build; its output goes to LOG.
epoch=$(sed -n 's/^set(KELVN_CPACK_EPOCH \([0-9]*\))$/\1/p' "$build/release_cpack.cmake")
source_package() {
  (export SOURCE_DATE_EPOCH="$epoch"
   cmake -S "$1" -B "$2" -DKELVN_TESTS=OFF && cmake --build "$2" --target package_source) >"$3" 2>&1
}
name=kelvncfg-$version
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(git -C "$src" rev-parse HEAD)
  git clone -q --no-checkout "$src" "$tmp/clone" && git -C "$tmp/clone" checkout -q "$commit"
  source_package "$tmp/clone" "$tmp/clone/build" "$tmp/log" || { cat "$tmp/log"; fail "package_source in a clean checkout"; }
  first=$tmp/clone/build/$name.tar.xz
  listed=$(tar -tJf "$first" | sed "s,^$name/,," | LC_ALL=C sort)
  wanted=$( (git -C "$src" ls-tree -r --name-only "$commit"; echo MANIFEST) | LC_ALL=C sort)
  [ "$listed" = "$wanted" ] || fail "the source package is not the commit's files and MANIFEST"
  printf 'stray\r\n' >"$tmp/clone/KELVN.CFG"
  ! source_package "$tmp/clone" "$tmp/clone/build" "$tmp/log" || fail "a source package from a tree with a stray file"
  grep -q "only from a clean checkout" "$tmp/log" || { cat "$tmp/log"; fail "the refusal does not say why"; }
  [ ! -e "$first" ] || fail "the refused source package was left"
  rm "$tmp/clone/KELVN.CFG"
  source_package "$tmp/clone" "$tmp/clone/build" "$tmp/log" || { cat "$tmp/log"; fail "package_source again"; }
else
  source_package "$src" "$build" "$tmp/log" || { cat "$tmp/log"; fail "package_source from $src"; }
  first=$build/$name.tar.xz
fi
# The source package unpacked, with a stray file, makes itself again, byte for byte.
mkdir "$tmp/unpacked"
tar -xJf "$first" -C "$tmp/unpacked"
printf 'stray\r\n' >"$tmp/unpacked/$name/KELVN.CFG"
source_package "$tmp/unpacked/$name" "$tmp/unpacked/build" "$tmp/log" ||
  { cat "$tmp/log"; fail "package_source from the unpacked source package"; }
cmp -s "$first" "$tmp/unpacked/build/$name.tar.xz" ||
  fail "the source package made from itself differs"
echo "source package $name.tar.xz: $(tar -tJf "$first" | wc -l) files, the same bytes from itself"
