#!/bin/sh
# The ARMv6 archive for the Raspberry Pi 1 and Zero: one folder with the program, its manual page,
# the user's README and the licence, members owned by root with one time; the program is ARM code
# linked statically (the boards' armhf systems have no C library for it) and stripped, and,
# installed as the README says, it does a whole run on an ARM1176 under EMULATOR.
#   armv6.sh ARCHIVE VERSION EMULATOR...
set -eu
. "$(dirname "$0")/lib.sh"
need readelf tar
archive=$1 version=$2
shift 2
top=kelvncfg-$version-linux-armv6
[ -f "$archive" ] || fail "no ARMv6 archive $archive"
listing=$(tar -tvzf "$archive")
names=$(tar -tzf "$archive" | LC_ALL=C sort | tr '\n' ' ')
[ "$names" = "$top/ $top/LICENSE $top/README $top/kelvncfg $top/kelvncfg.1 " ] || fail "members [$names]"
echo "$listing" | awk '$2 != "0/0" { bad = 1 } END { exit bad }' || fail "a member not owned by root"
[ "$(echo "$listing" | awk '{ print $4, $5 }' | sort -u | wc -l)" = 1 ] || fail "member times differ"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
tar -xzf "$archive" -C "$root"
program=$root/$top/kelvncfg
header=$(readelf -h "$program")
echo "$header" | grep -q 'Machine: *ARM$' || fail "not an ARM program: $header"
readelf -l "$program" | grep -q INTERP && fail "the program is not linked statically"
readelf -S "$program" | grep -q '\.symtab' && fail "the program is not stripped"
readelf -A "$program" | grep -q "Tag_CPU_arch: v6" || fail "not ARMv6 code: $(readelf -A "$program" | grep CPU_arch)"
grep -q 'install -D -m 755 kelvncfg /usr/local/bin/kelvncfg' "$root/$top/README" ||
  fail "the README does not say how to install it"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$*" "$program" >"$root/emulated"
chmod +x "$root/emulated"
[ "$("$root/emulated" --version | head -n 1)" = "kelvncfg $version" ] || fail "--version under $*"
whole_run "$root/emulated"
echo "ARMv6 archive $(basename "$archive"): $(wc -c <"$archive") bytes, a whole run under $*"
