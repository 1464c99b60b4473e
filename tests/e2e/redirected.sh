#!/usr/bin/env bash
# Redirected runs of the real binary: standard output byte for byte, both files, the exit code.
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the binary in a fresh directory with `input` on standard input; leaves out.txt there.
run() {
  rm -rf "$work/run" && mkdir "$work/run"
  (cd "$work/run" && printf '%b' "$1" | "$bin" > out.txt; echo $? > rc)
}

expect_bytes() {  # name, file, expected (printf %b form)
  printf '%b' "$3" > "$work/expected"
  if ! cmp -s "$work/expected" "$2"; then
    fail "$1"
    diff <(od -c "$work/expected") <(od -c "$2") | head -20
  fi
}

head_text='Kelvane Easy Configuration v1.00\r\n'
copyright='Copyright (C) The Kelvane Authors. All rights reserved.'
names='Enter the BBS name     : North Star BBS\r\nEnter the SysOp'"'"'s name : Night Owl\r\n\r\n'
batch='- Batch File Options -\r\n\r\nDirectory of the Kelvane program : D:\\DOORS\\KV\r\n\r\n'
menu='Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF\r\n'
replies='North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n'
path='D:\\BBS\\\r\n'

# A whole run with a refused reply, a conversion error and a wrong choice before the right one.
run "${replies}abc\r\n1E39\r\n3\r\n1\r\n${path}"
expect_bytes "whole run: standard output" "$work/run/out.txt" \
  "${head_text}${copyright}\r\n\r\n- KELVN.CFG Options -\r\n\r\n${names}${batch}${menu}\
Your choice: abc\r\n\r\nRedo from start\r\n\
Your choice: 1E39\r\n\r\nOverflow\r\nRedo from start\r\n\
Your choice: 3\r\n\a\
Enter 1 or 2...\r\n\r\n${menu}Your choice: 1\r\n\
Enter the complete path of DOOR.SYS : ${path}\r\nKELVN.BAT written to current directory.\r\n"
[ "$(cat "$work/run/rc")" = 0 ] || fail "whole run: exit code $(cat "$work/run/rc")"
expect_bytes "whole run: KELVN.CFG" "$work/run/KELVN.CFG" 'North Star BBS\r\nNight Owl\r\n'
expect_bytes "whole run: KELVN.BAT" "$work/run/KELVN.BAT" \
  '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n'

# Editing bytes in redirected input act like their keys: Backspace deletes, Esc erases the reply.
run "North Star BBX\bS\r\nNigxx\033Night Owl\r\nD:\\DOORS\\KV\r\n2\r\n${path}"
expect_bytes "editing bytes: KELVN.CFG" "$work/run/KELVN.CFG" 'North Star BBS\r\nNight Owl\r\n'
expect_bytes "editing bytes: KELVN.BAT" "$work/run/KELVN.BAT" \
  '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DORINFO1.DEF D:\\DOORS\\KV\r\nKELVN.EXE DORINFO1.DEF\r\nEXIT\r\n'

# Input that ends at the fifth prompt: the report of error 62 is the last line; exit code 0.
run "${replies}1\r\n"
last=$(tail -c 70 "$work/run/out.txt" | tr -d '\r' | tail -n 1)
[[ "$last" =~ ^Input\ past\ end\ of\ file\ in\ module\ KELVNCFG\ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] \
  || fail "end of input: last line is '$last'"
[ "$(cat "$work/run/rc")" = 0 ] || fail "end of input: exit code $(cat "$work/run/rc")"
expect_bytes "end of input: KELVN.BAT" "$work/run/KELVN.BAT" '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\n'

# The break byte (Ctrl-C) ends the run with *Break* after the typed text.
run "North\r\nNig\003"
grep -q "Enter the SysOp's name : \*Break\*" "$work/run/out.txt" \
  || fail "break: no *Break* after the prompt: $(od -c "$work/run/out.txt" | tail -4)"
expect_bytes "break: KELVN.CFG is empty" "$work/run/KELVN.CFG" ''

# A closed standard input is input that has ended, not a wait: the report of 62, exit code 0.
rm -rf "$work/run" && mkdir "$work/run"
(cd "$work/run" && timeout 10 "$bin" <&- > out.txt; echo $? > rc)
last=$(tail -c 70 "$work/run/out.txt" | tr -d '\r' | tail -n 1)
[[ "$last" =~ ^Input\ past\ end\ of\ file\ in\ module\ KELVNCFG ]] \
  || fail "closed input: last line is '$last'"
[ "$(cat "$work/run/rc")" = 0 ] || fail "closed input: exit code $(cat "$work/run/rc")"
# A closed standard output: the screen text goes nowhere, never into a file the program opens.
rm -rf "$work/run" && mkdir "$work/run"
(cd "$work/run" && printf '%b' "${replies}1\r\n${path}" | timeout 10 "$bin" >&-; echo $? > rc)
[ "$(cat "$work/run/rc")" = 0 ] || fail "closed output: exit code $(cat "$work/run/rc")"
expect_bytes "closed output: KELVN.CFG" "$work/run/KELVN.CFG" 'North Star BBS\r\nNight Owl\r\n'

# The options end before any file is touched, an existing KELVN.CFG included: each row is the
# option, its exit code, and the stream its text goes to.
while read -r option code stream; do
  rm -rf "$work/run" && mkdir "$work/run" && printf 'kept\r\n' >"$work/run/KELVN.CFG"
  (cd "$work/run" && "$bin" "$option" >"$work/flag.out" 2>"$work/flag.err" </dev/null
   echo $? >"$work/flag.rc")
  [ "$(cat "$work/flag.rc")" = "$code" ] || fail "$option: exit code $(cat "$work/flag.rc")"
  other=$([ "$stream" = out ] && echo err || echo out)
  [ -s "$work/flag.$stream" ] && [ ! -s "$work/flag.$other" ] || fail "$option: text not on std$stream alone"
  [ "$stream" = out ] || grep -qF "unknown option '$option'" "$work/flag.err" || fail "$option: not named"
  [ "$(ls "$work/run")" = KELVN.CFG ] || fail "$option: touched files: $(ls "$work/run")"
  expect_bytes "$option: KELVN.CFG" "$work/run/KELVN.CFG" 'kept\r\n'
done <<'ROWS'
-h 0 out
-? 0 out
--help 0 out
--version 0 out
--hel 2 err
-x 2 err
ROWS
# A text that cannot be written is a failure.
for option in --help --version; do
  "$bin" "$option" >/dev/full 2>/dev/null && fail "$option >/dev/full: exit code 0"
done

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "all redirected runs passed"
