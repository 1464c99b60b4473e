#!/bin/sh
# A whole run in a real terminal, on the common 80x24 and on a larger terminal: the screen keeps
# the dialogue after the end with the cursor below its last line, both files are written, and
# the terminal is back in its old mode.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"

for size in "80 24" "120 40"; do
  set -- $size
  start "run-$1x$2" "$1" "$2" || continue
  text "North Star BBS"; keys Enter
  wait_for "Enter the SysOp's name"
  text "Night Owl"; keys Enter
  wait_for "Directory of the Kelvane program"
  text 'D:\DOORS\KV'; keys Enter
  wait_for "Your choice:"
  text "3"; keys Enter
  wait_for "Enter 1 or 2..."
  text "1"; keys Enter
  wait_for "Enter the complete path of DOOR.SYS"
  text 'D:\BBS\'; keys Enter
  wait_end || continue
  expect_row 1 "Kelvane Easy Configuration v1.00"
  expect_row 4 "- KELVN.CFG Options -"
  expect_row 6 "Enter the BBS name     : North Star BBS"
  expect_row 7 "Enter the SysOp's name : Night Owl"
  expect_row 9 "- Batch File Options -"
  expect_row 11 'Directory of the Kelvane program : D:\DOORS\KV'
  expect_row 13 "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF"
  expect_row 14 "Your choice: 3"
  expect_row 15 "Enter 1 or 2..."
  expect_row 18 "Your choice: 1"
  expect_row 19 'Enter the complete path of DOOR.SYS : D:\BBS\'
  expect_row 21 "KELVN.BAT written to current directory."
  # The shell's output goes on right below the dialogue.
  expect_row 22 "[program ended]"
  expect_file KELVN.CFG 'North Star BBS\r\nNight Owl\r\n'
  expect_file KELVN.BAT '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n'
done
finish
