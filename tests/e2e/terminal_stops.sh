#!/usr/bin/env bash
# Stops on a real terminal: a stop that comes together with its continue never leaves the
# program stopped; SIGTTOU and SIGTTIN give the shell the terminal as it had it (mode, keypad,
# wrap) before the program stops, and fg brings the screen back; keys typed before the program
# starts, while the shell's mode still turns Enter into a line feed, answer the first prompts.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"

state_of() { awk '{print $3}' "/proc/$1/stat"; }
stopped() { [ "$(state_of "$1")" = T ]; }
flag() { tmuxc display -p "#{$1}"; }

# 20 stops, each with its continue 1 ms behind it. The runner puts the program in the
# foreground and never takes the terminal back, so a stop lasts until a continue: whatever
# stop the program takes, the last continue ends it.
socket="kelvn-e2e-$$-pairs"
sockets="$sockets $socket"
dir="$work_root/pairs"
mkdir -p "$dir"
tmuxc new-session -d -x 80 -y 24 \
  "python3 $(dirname "$0")/foreground_runner.py '$dir' '$KELVNCFG'"
if wait_for "Enter the BBS name"; then
  text "North"
  runner=$(tmuxc display -p '#{pane_pid}')
  pid=$(program_pid "$runner")
  for _ in $(seq 20); do
    kill -TSTP "$pid"; kill -CONT "$pid"; sleep 0.001
  done
  sleep 0.3
  settles 2 stopped "$pid" && fail "20 stops with their continues left the program stopped"
  [ "$(flag keypad_flag)" = 1 ] && [ "$(flag wrap_flag)" = 0 ] ||
    fail "after the stops, the program does not hold the terminal"
  text " Star"; keys Enter
  wait_for "Enter the SysOp's name"
  expect_row 6 "Enter the BBS name     : North Star"
  keys C-c
  wait_for "Hit any key to return to system"
  sleep 0.4
  keys x
  wait_end
fi

# SIGTTOU and SIGTTIN: the shell gets the terminal as it had it, and fg gives it back.
shell_pane stops
tmuxc send-keys "set -m; stty -g > before; $KELVNCFG" Enter
wait_for "Enter the BBS name" && {
  text "North"
  pid=$(program_pid "$(tmuxc display -p '#{pane_pid}')")
  shown="North"
  for signal in TTOU TTIN; do
    keypad=$(flag keypad_flag)
    kill -"$signal" "$pid"
    wait_for "Stopped" || break
    settles 2 stopped "$pid" || fail "kill -$signal did not stop the program"
    [ "$(flag keypad_flag)" = 0 ] || fail "$signal: stopped with the keypad in application mode"
    [ "$(flag wrap_flag)" = 1 ] || fail "$signal: stopped with automatic wrap off"
    [ "$(flag cursor_flag)" = 1 ] || fail "$signal: stopped with the cursor hidden"
    tmuxc send-keys "clear; stty -g | cmp -s - before || echo mode-differs; fg" Enter
    sleep 0.5
    screen | grep -q mode-differs && fail "$signal: stopped with the terminal in raw mode"
    expect_row 6 "Enter the BBS name     : $shown"
    [ "$keypad" = 1 ] && [ "$(flag keypad_flag)" = 1 ] || fail "$signal: fg did not take the keypad"
    text " $signal"
    shown="$shown $signal"
    expect_row 6 "Enter the BBS name     : $shown"
  done
}

# Typed during a sleep before the program starts, Enter and all.
shell_pane typed-ahead
tmuxc send-keys "sleep 1; $KELVNCFG" Enter
sleep 0.2
text "North"; keys Enter
text "Owl"; keys Enter
wait_for "Directory of the Kelvane program" && {
  expect_row 6 "Enter the BBS name     : North"
  expect_row 7 "Enter the SysOp's name : Owl"
}
finish
