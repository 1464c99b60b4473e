#!/bin/sh
# The Debian package: its metadata, its members, a stripped binary linked to the system's C
# library, a compressed manual page without warnings, the copyright file and the changelog, and
# lintian's verdict (no error, no warning); installed with dpkg into a scratch root it runs a
# whole run, and removing it leaves nothing of it behind. A package of another architecture (an
# ARM build's) holds a program of that architecture, depends on that architecture's packages (the
# cross packages that stand for them here), and its installed program runs under EMULATOR, the
# emulator's command line.
#   deb.sh PACKAGE VERSION ARCHITECTURE [EMULATOR...]
set -eu
here=$(dirname "$0")
. "$here/lib.sh"
need dpkg dpkg-deb dpkg-shlibdeps readelf lintian
deb=$1 version=$2 architecture=$3
shift 3
native=$(dpkg --print-architecture)
[ -f "$deb" ] || fail "no package $deb"
[ "$(basename "$deb")" = "kelvncfg_${version}_${architecture}.deb" ] || fail "package name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvncfg ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = comm ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q KELVN.CFG || fail "the description does not say what it writes"
depends=$(field Depends)
# The program is linked to the system's C library, which the package therefore depends on, as
# dpkg-shlibdeps found it in the binary.
binary=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$binary" ./usr/bin/kelvncfg
readelf -d "$binary/usr/bin/kelvncfg" | grep -q 'NEEDED.*\[libc\.so\.6\]' ||
  fail "the binary does not load the C library"
# The program is of the package's architecture: its ELF machine, and for armhf the hard-float ABI.
header=$(readelf -h "$binary/usr/bin/kelvncfg")
case $architecture in
  amd64) machine='X86-64' ;;
  arm64) machine='AArch64' ;;
  armhf) machine='ARM' ;;
  *) fail "no machine known for the architecture $architecture" ;;
esac
echo "$header" | grep -q "Machine: *.*$machine\$" ||
  fail "a program of another machine in $architecture: $header"
[ "$architecture" != armhf ] || echo "$header" | grep -q 'hard-float ABI' ||
  fail "armhf without the hard-float ABI"
# No stricter than the program: the C library's version is the newest GLIBC_ one it asks for.
needed=$(readelf -V "$binary/usr/bin/kelvncfg" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1)
rm -rf "$binary"
echo "$depends" | grep -q "^libc6 (>= $needed)" ||
  fail "Depends does not start with libc6 (>= $needed), what the program needs: $depends"
case $depends in *:*) fail "Depends names an architecture: $depends" ;; esac
# Computed from the binary on this machine, so every package named is installed here: for another
# architecture, as the cross package that holds its libraries here (libc6-arm64-cross for libc6).
for package in $(echo "$depends" | sed 's/([^)]*)//g; s/,/ /g'); do
  [ "$architecture" = "$native" ] || package=$package-$architecture-cross
  dpkg -s "$package" >/dev/null 2>&1 || fail "Depends names $package, which is not installed"
done

listing=$(dpkg-deb -c "$deb")
members=$(echo "$listing" | awk '$1 !~ /^d/ { print $2, $6 }' | LC_ALL=C sort | tr '\n' ' ')
doc="root/root ./usr/share/doc/kelvncfg"
expected="root/root ./usr/bin/kelvncfg $doc/README $doc/changelog.gz $doc/copyright root/root ./usr/share/man/man1/kelvncfg.1.gz "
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

# The copyright file in Debian's machine-readable format with the MIT terms, and a native
# package's changelog, newest entry first, whose bytes carry no name or time of gzip's own.
copyright="$root/x/usr/share/doc/kelvncfg/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
for line in '^License: Expat$' '^ Permission is hereby granted'; do
  grep -q "$line" "$copyright" || fail "the copyright file does not carry the MIT terms"
done
changelog="$root/x/usr/share/doc/kelvncfg/changelog.gz"
gzip -t "$changelog" || fail "the changelog is not gzip data"
zcat "$changelog" | head -n 1 | grep -q "^kelvncfg ($version) unstable; urgency=medium\$" ||
  fail "the changelog's first entry is not $version: $(zcat "$changelog" | head -n 1)"
[ "$(od -An -tx1 -j4 -N4 "$changelog" | tr -d ' ')" = 00000000 ] || fail "the changelog's gzip header holds a time"

# Lintian with its default profile, as a Debian developer runs it: not one error or warning, and
# no overrides (the members above hold none).
lintian --fail-on none "$deb" >"$root/lintian.log" 2>&1 || { cat "$root/lintian.log"; fail "lintian did not run"; }
! grep -E '^[EW]: ' "$root/lintian.log" || fail "lintian reports errors or warnings"

# A real dpkg install and removal, in a root of its own so the machine is not touched. Its
# database does not know the libraries, hence --force-depends; nor, for another architecture,
# that architecture.
mkdir -p "$root/r/var/lib/dpkg/info" "$root/r/var/lib/dpkg/updates"
: >"$root/r/var/lib/dpkg/status"
force=--force-depends
[ "$architecture" = "$native" ] || force=--force-depends,architecture
dpkg_root() {
  dpkg --root="$root/r" --force-not-root --force-script-chrootless "$force" "$@" \
    >"$root/dpkg.log" 2>&1 || { cat "$root/dpkg.log"; fail "dpkg $*"; }
}
# The armhf package refuses to install on an ARMv6 processor, where its ARMv7 program would stop
# at once, and points at the ARMv6 archive; on ARMv7 it installs.
if [ "$architecture" = armhf ]; then
  dpkg-deb -e "$deb" "$root/control"
  mkdir "$root/fake"
  for machine in armv6l armv7l; do
    printf '#!/bin/sh\necho %s\n' "$machine" >"$root/fake/uname"
    chmod +x "$root/fake/uname"
    PATH="$root/fake:$PATH" sh "$root/control/preinst" install >"$root/preinst.log" 2>&1 &&
      status=0 || status=$?
    case $machine:$status in
      armv6l:0) fail "the armhf package installs on ARMv6" ;;
      armv6l:*) grep -q "kelvncfg-$version-linux-armv6.tar.gz" "$root/preinst.log" ||
                  fail "the refusal on ARMv6 does not name the ARMv6 archive: $(cat "$root/preinst.log")" ;;
      armv7l:0) ;;
      *) fail "the armhf package does not install on ARMv7: $(cat "$root/preinst.log")" ;;
    esac
  done
fi
dpkg_root -i "$deb"
program=$root/r/usr/bin/kelvncfg
if [ $# -gt 0 ]; then
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$*" "$program" >"$root/emulated"
  chmod +x "$root/emulated"
  program=$root/emulated
fi
[ "$("$program" --version | head -n 1)" = "kelvncfg $version" ] || fail "installed --version"
# The version's copyright line is LICENSE's; the options end with their exit codes, an unknown one
# named on standard error.
[ "$("$program" --version | sed -n 2p)" = "$(grep '^Copyright' "$here/../../LICENSE")" ] ||
  fail "--version's copyright line is not LICENSE's"
for option in -h -? --help; do
  "$program" "$option" </dev/null | grep -q '^Usage: kelvncfg' || fail "installed $option"
done
"$program" --help | awk 'length > 80 { wide = 1 } END { exit wide }' || fail "a usage line over 80 columns"
! "$program" --help >/dev/full 2>/dev/null || fail "--help >/dev/full: exit code 0"
! "$program" --hel </dev/null >/dev/null 2>"$root/refused" || fail "installed --hel: exit code 0"
grep -q "unknown option '--hel'" "$root/refused" || fail "installed --hel: not named"
whole_run "$program"
dpkg_root -r kelvncfg
for file in usr/bin/kelvncfg usr/share/man/man1/kelvncfg.1.gz usr/share/doc/kelvncfg; do
  [ ! -e "$root/r/$file" ] || fail "dpkg -r left $file behind"
done
echo "package $(basename "$deb"): $(wc -c <"$deb") bytes, Depends: $depends"
