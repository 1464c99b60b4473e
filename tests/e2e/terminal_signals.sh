#!/usr/bin/env bash
# Every signal that ends the process at once and can be caught, sent while a reply is awaited:
# the process ends by that signal (exit status 128 + its number), and the terminal has its
# mode, automatic wrap, cursor and colours back, and the shell's next line starts a clean row.
# SIGXFSZ, which the program ignores, ends nothing, and neither does a signal that the caller
# ignores. (SIGINT, SIGTERM and SIGHUP take the break path: terminal_breaks.sh.)
KELVNCFG=$1
. "$(dirname "$0")/tmux_lib.sh"


# The names of the kernel's signals that the shell's kill knows, by group: crashes and aborts,
# signals from other programs, timers and limits, and the rest of Linux's.
signals="QUIT ABRT SEGV BUS ILL TRAP SYS USR1 USR2 ALRM VTALRM PROF XCPU"
# Under an emulator (KELVN_EMULATED set) the real-time signals are left out: qemu-user 7.2 does
# not deliver them to the program.
realtime="RTMIN RTMAX"
[ -z "${KELVN_EMULATED:-}" ] || realtime=""
for extra in PWR STKFLT IO $realtime; do
  kill -l "$extra" >/dev/null 2>&1 && signals="$signals $extra"
done

for signal in $signals; do
  start "kill-$signal" 80 24 || continue
  text "Board"
  sleep 0.1
  kill -"$signal" "$(program_pid)"
  wait_for "[program ended]" || continue
  expected=$((128 + $(kill -l "$signal")))
  [ "$(cat "$dir/rc")" = "$expected" ] || fail "kill -$signal: exit status $(cat "$dir/rc"), not $expected"
  cmp -s "$dir/before" "$dir/after" || fail "kill -$signal: the terminal mode was not given back"
  # The shell's next line (its "Quit" and the like) starts a row of its own, not the end of
  # the reply's.
  [ "$(row 6)" = "Enter the BBS name     : Board" ] ||
    fail "kill -$signal: the shell wrote on the reply's row: '$(row 6)'"
  [ "$(tmuxc display -p '#{wrap_flag}')" = 1 ] || fail "kill -$signal: automatic wrap left off"
  [ "$(tmuxc display -p '#{cursor_flag}')" = 1 ] || fail "kill -$signal: the cursor left hidden"
  # The shell's line after the run is in the terminal's own colours.
  tmuxc capture-pane -p -e | grep -F "[program ended]" | grep -q "$(printf '\033')" &&
    fail "kill -$signal: the colours were not given back"
done

# A file-size limit's signal is ignored: the run goes on.
start "kill-XFSZ" 80 24 && {
  kill -XFSZ "$(program_pid)"
  text "Board"; keys Enter
  wait_for "Enter the SysOp's name"
  keys C-c
  wait_for "Hit any key to return to system"
  sleep 0.4
  keys x
  wait_end
}
# A signal that the caller set to be ignored stays ignored (as under nohup): the run goes on,
# the break signals' too.
for sig in USR1 INT TERM HUP; do
  ignored=$work_root/ignored-$sig
  mkdir -p "$ignored" && mkfifo "$ignored/in"
  (cd "$ignored" && trap '' "$sig" && "$KELVNCFG" <in >out 2>&1; echo $? >rc) &
  runner=$!
  exec 3>"$ignored/in"
  for _ in $(seq 100); do
    grep -q "Enter the BBS name" "$ignored/out" 2>/dev/null && break
    sleep 0.05
  done
  target=$(program_pid "$runner")
  [ -n "$target" ] || fail "ignored SIG$sig: the program was not found"
  kill -"$sig" "$target"
  sleep 0.2
  printf 'Board\r\nSysop\r\nC:\\KV\r\n1\r\nC:\\BBS\\\r\n' >&3
  exec 3>&-
  wait "$runner"
  [ "$(cat "$ignored/rc")" = 0 ] || fail "ignored SIG$sig: exit status $(cat "$ignored/rc")"
  grep -q "KELVN.BAT written to current directory." "$ignored/out" ||
    fail "ignored SIG$sig: the run did not complete"
done
finish
