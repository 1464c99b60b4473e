#!/bin/sh
# Every way a terminal run ends early: Ctrl-C at each prompt (with the end prompt and a key),
# kill -TERM and kill -HUP during a prompt (no wait for a key), kill -QUIT. The files hold what
# was handed to them and the terminal is back in its old mode each time.
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"

# answer_until N: answers the first N prompts.
answer_until() {
  [ "$1" -ge 1 ] && { text "Board"; keys Enter; wait_for "Enter the SysOp's name"; }
  [ "$1" -ge 2 ] && { text "Sysop"; keys Enter; wait_for "Directory of the Kelvane program"; }
  [ "$1" -ge 3 ] && { text 'C:\KV'; keys Enter; wait_for "Your choice:"; }
  [ "$1" -ge 4 ] && { text "2"; keys Enter; wait_for "DORINFO1.DEF :"; }
  return 0
}

cfg_after() { [ "$1" -ge 2 ] && printf 'Board\r\nSysop\r\n' || printf ''; }
bat_after() {
  case $1 in
    0|1) echo none ;;
    2) printf '@ECHO OFF\r\n' ;;
    *) printf '@ECHO OFF\r\nCD C:\\KV\r\n' ;;
  esac
}

check_files() {
  cfg_after "$1" > "$dir/.cfg"
  cmp -s "$dir/KELVN.CFG" "$dir/.cfg" || fail "$2: KELVN.CFG after $1 replies: $(od -c "$dir/KELVN.CFG")"
  if [ "$(bat_after "$1")" = none ]; then
    [ -e "$dir/KELVN.BAT" ] && fail "$2: KELVN.BAT exists after $1 replies"
  else
    bat_after "$1" > "$dir/.bat"
    cmp -s "$dir/KELVN.BAT" "$dir/.bat" || fail "$2: KELVN.BAT after $1 replies: $(od -c "$dir/KELVN.BAT")"
  fi
}

for answered in 0 1 2 3 4; do
  start "ctrl-c-$answered" 80 24 || continue
  answer_until "$answered"
  text "typed"; keys C-c
  wait_for "typed*Break*"
  wait_for "Hit any key to return to system"
  # Keys typed during the prompt's short wait are discarded; this one comes after it.
  sleep 0.4
  keys x
  wait_end
  check_files "$answered" "Ctrl-C"
done

# "Hit any key": also a key that the PC keyboard lacks, such as a character with no PC form.
start any-key 80 24 && {
  text "typed"; keys C-c
  wait_for "Hit any key to return to system"
  sleep 0.4
  text "€"
  wait_end
}

for signal in TERM HUP; do
  start "kill-$signal" 80 24 || continue
  answer_until 2
  text "C:\\K"
  sleep 0.2
  pkill_target=$(program_pid)
  kill -"$signal" "$pkill_target"
  wait_end
  row 11 | grep -qF 'C:\K*Break*' || fail "kill -$signal: no *Break* after the typed text: $(row 11)"
  check_files 2 "kill -$signal"
done

# A signal that ends the process at once still gives the terminal its mode back first.
start "kill-QUIT" 80 24 && {
  answer_until 2
  pkill_target=$(program_pid)
  kill -QUIT "$pkill_target"
  wait_for "[program ended]" || fail "kill -QUIT: the program did not end"
  [ "$(cat "$dir/rc")" = "131" ] || fail "kill -QUIT: exit status $(cat "$dir/rc")"
  cmp -s "$dir/before" "$dir/after" || fail "kill -QUIT: the terminal mode was not given back"
}
finish
