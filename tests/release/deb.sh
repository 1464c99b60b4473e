#!/bin/sh
# The Debian package: its metadata, its members, a stripped binary and a compressed manual page
# without warnings; installed with dpkg into a scratch root it runs a whole run, and removing it
# leaves nothing of it behind. A package of another architecture (an ARM build's) holds a program
# of that architecture, depends on that architecture's packages (the cross packages that stand
# for them here), and its installed program runs under EMULATOR, the emulator's command line.
#   deb.sh PACKAGE VERSION [ARCHITECTURE [EMULATOR...]]
set -eu
here=$(dirname "$0")
. "$here/lib.sh"
need dpkg dpkg-deb dpkg-shlibdeps readelf
deb=$1 version=$2 arch=${3:-amd64}
shift $(( $# < 3 ? $# : 3 ))
[ -f "$deb" ] || fail "no package $deb"
[ "$(basename "$deb")" = "kelvncfg_${version}_${arch}.deb" ] || fail "package name $(basename "$deb")"
native=$(dpkg --print-architecture)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvncfg ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q KELVN.CFG || fail "the description does not say what it writes"
depends=$(field Depends)
# A dynamically linked program depends on the C library at least; a static one (where the build
# could link it so) on nothing. Either way the field is what dpkg-shlibdeps found in the binary.
binary=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$binary" ./usr/bin/kelvncfg
# The program is of the package's architecture: its ELF machine, and for armhf the hard-float ABI.
header=$(readelf -h "$binary/usr/bin/kelvncfg")
case $arch in
  amd64) machine='X86-64' ;;
  arm64) machine='AArch64' ;;
  armhf) machine='ARM' ;;
  *) fail "no machine known for the architecture $arch" ;;
esac
echo "$header" | grep -q "Machine: *.*$machine\$" || fail "a program of another machine in $arch: $header"
[ "$arch" != armhf ] || echo "$header" | grep -q 'hard-float ABI' || fail "armhf without the hard-float ABI"
if readelf -d "$binary/usr/bin/kelvncfg" 2>/dev/null | grep -q '(NEEDED)'; then
  echo "$depends" | grep -q '^libc6 (>= [0-9.]*)' || fail "Depends does not start with libc6: $depends"
else
  [ -z "$depends" ] || fail "a static binary with Depends: $depends"
fi
rm -rf "$binary"
# Computed from the binary on this machine, so every package named is installed here: for another
# architecture, as the cross package that holds its libraries here (libc6-arm64-cross for libc6).
case $depends in *:*) fail "Depends names an architecture: $depends" ;; esac
for package in $(echo "$depends" | sed 's/([^)]*)//g; s/,/ /g'); do
  [ "$arch" = "$native" ] || package=$package-$arch-cross
  dpkg -s "$package" >/dev/null 2>&1 || fail "Depends names $package, which is not installed"
done

listing=$(dpkg-deb -c "$deb")
members=$(echo "$listing" | awk '$1 !~ /^d/ { print $2, $6 }' | LC_ALL=C sort | tr '\n' ' ')
expected="root/root ./usr/bin/kelvncfg root/root ./usr/share/doc/kelvncfg/README.md root/root ./usr/share/man/man1/kelvncfg.1.gz "
[ "$members" = "$expected" ] || fail "members [$members], expected [$expected]"
echo "$listing" | grep -q '^-rwxr-xr-x root/root .* \./usr/bin/kelvncfg$' || fail "binary mode"
echo "$listing" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1 } END { exit bad }' ||
  fail "a directory whose mode is not 755"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/x"
readelf -S "$root/x/usr/bin/kelvncfg" | grep -q '\.symtab' && fail "the binary is not stripped"
gzip -t "$root/x/usr/share/man/man1/kelvncfg.1.gz" || fail "the manual page is not gzip data"
sh "$here/manual.sh" "$root/x/usr/share/man/man1/kelvncfg.1.gz" >/dev/null ||
  fail "the packaged manual page: $(sh "$here/manual.sh" "$root/x/usr/share/man/man1/kelvncfg.1.gz")"

# A real dpkg install and removal, in a root of its own so the machine is not touched. Its
# database does not know the libraries, hence --force-depends.
mkdir -p "$root/r/var/lib/dpkg/info" "$root/r/var/lib/dpkg/updates"
: >"$root/r/var/lib/dpkg/status"
force=--force-depends
[ "$arch" = "$native" ] || force=--force-depends,architecture
dpkg_root() {
  dpkg --root="$root/r" --force-not-root --force-script-chrootless "$force" "$@" \
    >"$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; fail "dpkg $*"; }
}
dpkg_root -i "$deb"
program=$root/r/usr/bin/kelvncfg
if [ $# -gt 0 ]; then
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$*" "$program" >"$root/emulated"
  chmod +x "$root/emulated"
  program=$root/emulated
fi
[ "$("$program" --version)" = "kelvncfg $version" ] || fail "installed --version"
whole_run "$program"
dpkg_root -r kelvncfg
for file in usr/bin/kelvncfg usr/share/man/man1/kelvncfg.1.gz usr/share/doc/kelvncfg; do
  [ ! -e "$root/r/$file" ] || fail "dpkg -r left $file behind"
done
echo "package $(basename "$deb"): $(wc -c <"$deb") bytes, Depends: $depends"
