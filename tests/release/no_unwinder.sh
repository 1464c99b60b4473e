#!/bin/sh
# The released Linux programs carry no exception machinery: no unwinder (_Unwind_*) and no
# exception throw (__cxa_throw), defined or called. The program's own operator new and library
# error reports end it instead (src/platform/posix/program_runtime.cpp); the first C++ runtime
# piece that throws would bring the whole machinery back and lengthen every start-up.
#   no_unwinder.sh NM PROGRAM...
set -eu
. "$(dirname "$0")/lib.sh"
nm=$1
shift
for program in "$@"; do
  # Both tables: a stripped program keeps only the dynamic one, and a program with no symbols
  # at all would pass for want of any.
  symbols=$({ "$nm" "$program" 2>/dev/null || true; "$nm" -D "$program" 2>/dev/null || true; } |
            awk '{ print $NF }' | sort -u)
  echo "$symbols" | grep -qx 'main' || fail "$program: no symbol table to read (main not found)"
  found=$(echo "$symbols" | grep -E '^(_Unwind_|__cxa_throw)' | tr '\n' ' ')
  [ -z "$found" ] || fail "$program links the exception machinery: $found"
  echo "ok   $program links no unwinder and no exception throw"
done
