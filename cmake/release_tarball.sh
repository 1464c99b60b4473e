#!/bin/sh
# Writes a release .tar.gz that is the same bytes on every machine and in every build tree:
#   release_tarball.sh EPOCH STAGE ARCHIVE STRIP PROGRAM NAME FILE [NAME FILE]...
# The folder STAGE/<the archive's name without .tar.gz> gets PROGRAM as kelvncfg, stripped by
# STRIP, and each FILE as NAME; the archive holds that folder, its members sorted, owned by root,
# with the time EPOCH and the modes of a package (programs 755, other files 644).
set -eu
epoch=$1 stage=$2 archive=$3 strip=$4 program=$5
shift 5
top=$(basename "$archive" .tar.gz)
rm -rf "$stage"
mkdir -p "$stage/$top"
"$strip" -o "$stage/$top/kelvncfg" "$program"
while [ $# -ge 2 ]; do
  cp "$2" "$stage/$top/$1"
  shift 2
done
rm -f "$archive"
tar --create --file=- --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 \
    --numeric-owner --mode=u=rwX,go=rX -C "$stage" "$top" | gzip -n -9 >"$archive"
