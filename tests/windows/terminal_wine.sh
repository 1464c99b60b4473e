#!/bin/sh
# The Windows build in a real terminal under wine, whose console draws a console program on the
# terminal it was started from: typing with the editing keys, a wrong choice and a whole run;
# Ctrl-C at a prompt with the end prompt waiting for a key.
#   terminal_wine.sh kelvncfg.exe WINE PREFIX
exe=$1
wine=$2
prefix=$3
if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  if [ -n "${KELVN_CI:-}" ]; then echo "FAIL: wine64 not found (required in CI)"; exit 1; fi
  echo "SKIPPED: wine64 not found (Debian installs it as /usr/lib/wine/wine64)"
  exit 77
fi
if [ -n "${KELVN_CI:-}" ] && ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL: tmux not found (required in CI)"
  exit 1
fi
# wine's console leaves the terminal's signal keys on: Ctrl-C reaches the whole foreground group
# as SIGINT (wine turns it into the console's Ctrl-C event), so the pane's shell catches it, as an
# interactive shell would, to stay and report the exit code.
KELVNCFG="trap : INT; WINEPREFIX='$prefix' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml=' '$wine' '$exe'"
. "$(dirname "$0")/../e2e/tmux_lib.sh"
# A wine server that is already up (for ten seconds after its last program) starts each run in
# well under the time the helpers wait for the first screen, also on a busy machine.
WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -p10 </dev/null >/dev/null 2>&1

# wine's console reads the xterm sequences of Home and Del; tmux's own Home (ESC [ 1 ~) it
# does not know, so the keys are sent as xterm sends them.
home() { tmuxc send-keys -l "$(printf '\033[H')"; sleep 0.08; }
del() { tmuxc send-keys -l "$(printf '\033[3~')"; sleep 0.08; }

# A whole run: Home, Del, Esc and keys that do nothing while typing, a wrong choice before the
# right one.
start whole 80 25 || finish
# The cursor waits right after the prompt; Ctrl-T shows the function-key line on row 25.
expect_cursor "25,5"
keys C-t
wait_for "9       10"
expect_row 25 "1       2       3       4       5       6       7       8       9       10"
keys C-t
text "xNorth Star BBS"; home; del; keys Enter
wait_for "Enter the SysOp's name"
# Esc erases what was typed; F1 and Up (a bell) change nothing.
text "junk"; keys Escape F1 Up
text "Nigxht Owl"; keys Left Left Left Left Left Left Left; del; keys Enter
wait_for "Directory of the Kelvane program"
text 'D:\DOORS\KV'; keys Enter
wait_for "Your choice:"
text "3"; keys Enter
wait_for "Enter 1 or 2..."
text "1"; keys Enter
wait_for "Enter the complete path of DOOR.SYS"
text 'D:\BBS\'; keys Enter
wait_end
expect_row 1 "Kelvane Easy Configuration v1.00"
expect_row 6 "Enter the BBS name     : North Star BBS"
expect_row 7 "Enter the SysOp's name : Night Owl"
expect_row 11 'Directory of the Kelvane program : D:\DOORS\KV'
expect_row 14 "Your choice: 3"
expect_row 15 "Enter 1 or 2..."
expect_row 18 "Your choice: 1"
expect_row 19 'Enter the complete path of DOOR.SYS : D:\BBS\'
expect_row 21 "KELVN.BAT written to current directory."
expect_row 22 "[program ended]"
expect_row 25 ""
expect_file KELVN.CFG 'North Star BBS\r\nNight Owl\r\n'
expect_file KELVN.BAT '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n'

# Ctrl-C at a prompt: "*Break*" after the typed text, then the end prompt, which waits for a key.
start break 80 25 || finish
text "My BBS"; keys Enter
wait_for "Enter the SysOp's name"
text "Joe"; keys C-c
wait_for "Hit any key to return to system"
expect_row 7 "Enter the SysOp's name : Joe*Break*"
sleep 1
screen | grep -qF "[program ended]" && fail "the end prompt did not wait for a key"
keys x
wait_end
expect_file KELVN.CFG ''

# A console smaller than the screen (wine's buffer takes the terminal's size, as after
# "mode con lines=20 cols=60") shows the part around the cursor: the prompt with the reply being
# typed, and at the end the closing line. Wrong choices take the dialogue past row 20, a long BBS
# name past column 60.
for size in "80 20" "60 20"; do
  set -- $size
  start "small-$1x$2" "$1" "$2" || finish
  text "North Star BBS and its long name and longer still"
  # The cursor stands after the reply: column 75 of the screen, or the last column at 60 wide.
  if [ "$1" = 60 ]; then expect_cursor "59,5"; else expect_cursor "74,5"; fi
  wait_for "longer still"
  keys Enter
  wait_for "Enter the SysOp's name"
  text "Night Owl"; keys Enter
  wait_for "Directory of the Kelvane program"
  text 'D:\DOORS\KV'; keys Enter
  for wrong in 3 4 5; do
    wait_for "Your choice:"
    text "$wrong"; keys Enter
  done
  wait_for "Your choice: 5"
  text "2"
  # Row 26 of the dialogue is the window's last: the prompt and the reply on it, the cursor after.
  expect_row "$2" "Your choice: 2"
  expect_cursor "14,$(($2 - 1))"
  keys Enter
  wait_for "Enter the complete path of DORINFO1.DEF"
  text 'D:\BBS\'; keys Enter
  wait_end
  wait_for "KELVN.BAT written to current directory."
  expect_file KELVN.BAT '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DORINFO1.DEF D:\\DOORS\\KV\r\nKELVN.EXE DORINFO1.DEF\r\nEXIT\r\n'
done

# Replies from a file, the screen on the console: the dialogue is drawn as typed.
printf 'My BBS\r\nJoe\r\nC:\\DOORS\r\n2\r\nC:\\BBS\r\n' > "$work_root/replies"
KELVNCFG="$KELVNCFG < '$work_root/replies'"
start redirected-input 80 25 || finish
wait_end
expect_row 6 "Enter the BBS name     : My BBS"
expect_row 14 "Your choice: 2"
expect_row 17 "KELVN.BAT written to current directory."
expect_row 18 "[program ended]"
expect_file KELVN.CFG 'My BBS\r\nJoe\r\n'
finish
