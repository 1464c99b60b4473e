#!/bin/sh
# The manual page renders without a single warning from man (groff) or mandoc's checker and
# covers what a SysOp looks up.
#   manual.sh PAGE   (kelvncfg.1, or kelvncfg.1.gz as the package holds it)
set -eu
. "$(dirname "$0")/lib.sh"
need man mandoc
page=$1
out=$(mktemp)
trap 'rm -f "$out" "$out.err"' EXIT
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$out" 2>"$out.err" || fail "man exited with $?"
[ ! -s "$out.err" ] || { cat "$out.err"; fail "man printed warnings for $page"; }
mandoc -T lint "$page" >"$out.err" 2>&1 || { cat "$out.err"; fail "mandoc -T lint: $page"; }
[ ! -s "$out.err" ] || { cat "$out.err"; fail "mandoc -T lint printed messages for $page"; }
lines=$(wc -l <"$out")
# Wide enough that no word is broken across lines, for the search below.
MANWIDTH=1000 LC_ALL=C.UTF-8 man -l "$page" >"$out" 2>/dev/null
for word in NAME SYNOPSIS DESCRIPTION OPTIONS --version FILES ENVIRONMENT 'EXIT STATUS' DIAGNOSTICS KELVN.CFG \
            KELVN.BAT NO87 'Redo from start' '*Break*' 'Input past end of file' 'Disk full' \
            'Permission denied' 'Path/File access error' DOOR.SYS DORINFO1.DEF Ctrl-T 255; do
  grep -qF -- "$word" "$out" || fail "the manual page does not mention $word"
done
echo "manual page: no warnings, $lines lines at 80 columns"
