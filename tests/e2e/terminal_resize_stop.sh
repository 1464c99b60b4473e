#!/bin/sh
# The terminal changing under a prompt: a window resize redraws the screen at once, without
# waiting for a key; kill -TSTP gives the terminal back (wrap on, cursor shown) before the
# program stops, and fg brings the screen back where the reply goes on.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"

start resize 80 24
text "North"
sleep 0.2
tmuxc resize-window -x 100 -y 30
sleep 0.5
expect_row 6 "Enter the BBS name     : North"
expect_cursor "30,5"
tmuxc resize-window -x 60 -y 20
sleep 0.5
expect_row 1 "Kelvane Easy Configuration v1.00"
expect_row 6 "Enter the BBS name     : North"
text " Star"; keys Enter
wait_for "Enter the SysOp's name"

# Job control needs an interactive shell in the pane.
shell_pane stop
tmuxc send-keys "set -m; stty -g > before; $KELVNCFG" Enter
wait_for "Enter the BBS name"
text "North"
sleep 0.2
pid=$(program_pid)
kill -TSTP "$pid"
wait_for "Stopped"
[ "$(tmuxc display -p '#{wrap_flag}')" = 1 ] || fail "stopped with automatic wrap off"
[ "$(tmuxc display -p '#{cursor_flag}')" = 1 ] || fail "stopped with the cursor hidden"
tmuxc send-keys "stty -g | cmp -s - before || echo mode-differs; fg" Enter
sleep 0.5
screen | grep -q mode-differs && fail "stopped with the terminal in raw mode"
expect_row 1 "Kelvane Easy Configuration v1.00"
expect_row 6 "Enter the BBS name     : North"
text " Star"
expect_row 6 "Enter the BBS name     : North Star"
finish
