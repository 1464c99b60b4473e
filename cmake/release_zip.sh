#!/bin/sh
# Writes a release zip archive that is the same bytes on every machine and in every build tree:
#   release_zip.sh EPOCH STAGE ARCHIVE NAME FILE [NAME FILE]...
# Each FILE is copied into the empty folder STAGE as NAME with mode 644 and the time EPOCH, and
# the names go into ARCHIVE sorted, without the extra fields that hold the host's times and ids.
# Zip keeps local time, so the time zone is fixed too.
set -eu
epoch=$1 stage=$2 archive=$3
shift 3
rm -rf "$stage"
mkdir -p "$stage"
names=
while [ $# -ge 2 ]; do
  cp "$2" "$stage/$1"
  chmod 644 "$stage/$1"
  touch -d "@$epoch" "$stage/$1"
  names="$names
$1"
  shift 2
done
rm -f "$archive"
cd "$stage"
# The names hold no blanks (DOS names and kelvncfg.exe), so word splitting is safe here.
# shellcheck disable=SC2046
TZ=UTC0 LC_ALL=C zip -X -D -q "$archive" $(printf '%s\n' "$names" | LC_ALL=C sort)
