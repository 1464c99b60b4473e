#!/usr/bin/env bash
# Formats every tracked C and C++ source of the tree with clang-format 14 and the tree's
# .clang-format, in place; with --check, changes nothing and lists the files that formatting would
# change, exiting 1 when there is any (for CI). Run from anywhere inside the repository.
set -euo pipefail

mode=format
case "${1:-}" in
  --check) mode=check ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The configuration is written for version 14; another version formats some cases otherwise.
formatter=
for candidate in ${CLANG_FORMAT:-} clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
     "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "$0: clang-format 14 not found (Debian: apt-get install clang-format-14)" >&2
  exit 2
fi

cd "$(git rev-parse --show-toplevel)"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
git ls-files -z -- '*.c' '*.cpp' '*.h' > "$list"

if [ "$mode" = format ]; then
  xargs -0 "$formatter" -i --style=file < "$list"
  exit 0
fi

changed=0
while IFS= read -r -d '' file; do
  if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    changed=1
  fi
done < "$list"
[ "$changed" -eq 0 ] || echo "$0: the files above are not formatted; run $0" >&2
exit "$changed"
