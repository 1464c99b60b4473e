#!/bin/sh
# The editing keys as a terminal sends them: arrows, Home, End, Ins, Del, Ctrl-arrows, Ctrl-End,
# Esc, Tab, Ctrl-T with the function-key line on a 24-row terminal, and F1 and Up (ignored and
# refused) - each checked by the reply that ends up in the files.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"

start keys 80 24
# ac, Left, Ins, b: abc; End, then more; Home, Del drops the a.
text "ac"; keys Left IC; text "b"; keys End; text " BBS"; keys Home DC
expect_row 6 "Enter the BBS name     : bc BBS"
keys Enter
wait_for "Enter the SysOp's name"
# Ctrl-Left to the start of Owl, Ctrl-End erases it; F1 does nothing, Up only rings.
text "Night Owl"; keys C-Left C-End F1 Up; text "Hawk"
# Ctrl-Right from the start lands on the next word: overwrite its H with h.
keys Home C-Right; text "h"
keys Enter
wait_for "Directory of the Kelvane program"
# Esc erases what was typed; Tab at position 8 enters 8 blanks.
text "junk"; keys Escape; text 'D:\DOORS'; keys Tab; text "KV"
# Ctrl-T shows the function-key line on the bottom row of the 25; the 24-row terminal shows it
# by moving its window down one row while it is there.
keys C-t
wait_for "1       2       3       4       5       6       7       8       9       10"
expect_row 24 "1       2       3       4       5       6       7       8       9       10"
expect_row 1 "Copyright (C) The Kelvane Authors. All rights reserved."
keys C-t
sleep 0.2
expect_row 1 "Kelvane Easy Configuration v1.00"
screen | grep -q "1       2       3" && fail "the function-key line is still shown"
keys Enter
wait_for "Your choice:"
text "2"; keys Enter
wait_for "Enter the complete path of DORINFO1.DEF"
# Right at the end enters a blank, which a text reply drops again.
text 'C:\BBS\'; keys Right Enter
wait_end
expect_file KELVN.CFG 'bc BBS\r\nNight hawk\r\n'
expect_file KELVN.BAT '@ECHO OFF\r\nCD D:\\DOORS        KV\r\nCOPY C:\\BBS\\DORINFO1.DEF D:\\DOORS        KV\r\nKELVN.EXE DORINFO1.DEF\r\nEXIT\r\n'
finish
