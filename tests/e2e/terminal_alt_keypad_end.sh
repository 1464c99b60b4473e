#!/bin/sh
# Keys of a terminal that the PC keyboard gives the editor as nothing (Alt with Enter,
# Backspace, Tab, Space, Esc), the numeric keypad in application mode, and the row on which
# the shell goes on after a run that ended on the bottom rows, with and without the
# function-key line.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"
show_rc=1

start alt-keypad 80 24
# Mid-reply, each Alt key is one key that changes nothing: the reply stays as typed.
text "North"; keys M-Enter M-BSpace M-Tab M-Space M-Escape; text " Star"
sleep 0.2
expect_row 6 "Enter the BBS name     : North Star"
# Keypad Enter ends a reply; the keypad's digits type digits.
keys KPEnter
wait_for "Enter the SysOp's name"
text "Owl"; keys KPEnter
wait_for "Directory of the Kelvane program"
text 'C:\KV'; keys KPEnter
wait_for "Your choice:"
keys KP2 KPEnter
wait_for "DORINFO1.DEF :"
text 'C:\BBS\'; keys KPEnter
wait_end
expect_file KELVN.CFG 'North Star\r\nOwl\r\n'
expect_file KELVN.BAT '@ECHO OFF\r\nCD C:\\KV\r\nCOPY C:\\BBS\\DORINFO1.DEF C:\\KV\r\nKELVN.EXE DORINFO1.DEF\r\nEXIT\r\n'
last=$(screen | grep -n "^KELVN.BAT written to current directory.$" | cut -d: -f1)
[ -n "$last" ] && [ "$(row $((last + 1)))" = "rc=0" ] || fail "after a whole run: no rc=0 below the last line"

# cursor_row: the pane's cursor row, counted from 1.
cursor_row() { echo $(( $(cursor | cut -d, -f2) + 1 )); }

# A break with the reply on row 24 of the PC's screen: refused choices move the prompt down
# until it is there. The function-key line keeps the 24-row window ending with row 25, which
# puts row 24 on the pane's row 23.
for fk in off on; do
  start "break-row-24-fk-$fk" 80 24 || continue
  text "Board"; keys Enter; wait_for "Enter the SysOp's name"
  text "Sysop"; keys Enter; wait_for "Directory of the Kelvane program"
  text 'C:\KV'; keys Enter; wait_for "Your choice:"
  want=24
  [ "$fk" = on ] && { keys C-t; want=23; }
  for _ in $(seq 12); do
    [ "$(cursor_row)" -ge "$want" ] && break
    text "x"; keys Enter
    sleep 0.1
  done
  [ "$(cursor_row)" = "$want" ] || fail "fk $fk: the prompt never reached row 24 ($(cursor_row))"
  text "typed"; keys C-c
  wait_for "Hit any key to return to system"
  sleep 0.4
  keys x
  wait_end
  # The end prompt keeps its row, and the shell's line stands alone on the next one.
  at=$(screen | grep -n "^Hit any key to return to system" | cut -d: -f1)
  [ -n "$at" ] || { fail "fk $fk: no end prompt"; screen | sed 's/^/  | /'; continue; }
  row $((at - 1)) | grep -q 'typed\*Break\*$' || fail "fk $fk: row $((at - 1)) is '$(row $((at - 1)))'"
  [ "$(row $((at + 1)))" = "rc=0" ] || {
    fail "fk $fk: the shell's line is '$(row $((at + 1)))'"
    screen | sed 's/^/  | /'
  }
done
finish
