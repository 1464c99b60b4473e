#!/usr/bin/env bash
# Redirected input and output as other programs see them: the program takes from a shared pipe
# or a shared input file only the bytes it consumes, so the next command of a script reads on
# after the last reply; a slow reader of its output loses nothing; a run killed while it
# waits for input has sent every prompt and leaves the files as written so far; and a run
# blocked on a reader who reads nothing still stops and continues, and ends on SIGTERM.
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
feeder=
cleanup() {
  if [ -n "$feeder" ]; then kill "$feeder" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

replies=$'North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n3\r\n1\r\nD:\\BBS\\\r\n'
batch=$'@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n'
# What the next command reads: the line feed after the last reply's carriage return, which the
# reply editor leaves unread, then the rest.
rest=$'\nREST'

fresh() { rm -rf "$work/run" && mkdir "$work/run"; }
same_bytes() { cmp -s <(printf '%s' "$2") "$1"; }

# A pipe shared with the next command.
fresh
got=$(cd "$work/run" && { printf '%s' "$replies"; echo REST; } | { "$bin" >out.txt; cat; })
[ "$got" = "$rest" ] || fail "shared pipe: the next command read '$got'"
same_bytes "$work/run/KELVN.BAT" "$batch" || fail "shared pipe: KELVN.BAT"
cp "$work/run/out.txt" "$work/pipe_out.txt"

# A regular file shared with the next command, read ahead in blocks and given back at the end.
fresh
{ printf '%s' "$replies"; echo REST; } >"$work/input.txt"
got=$(cd "$work/run" && { "$bin" >out.txt; cat; } <"$work/input.txt")
[ "$got" = "$rest" ] || fail "shared file: the next command read '$got'"
cmp -s "$work/run/out.txt" "$work/pipe_out.txt" || fail "shared file: output differs from the pipe's"
same_bytes "$work/run/KELVN.BAT" "$batch" || fail "shared file: KELVN.BAT"

# The same when the run ends early, at a break byte in the second reply.
fresh
printf 'North\r\nNig\003REST' >"$work/input.txt"
got=$(cd "$work/run" && { "$bin" >out.txt; cat; } <"$work/input.txt")
[ "$got" = REST ] || fail "break in a shared file: the next command read '$got'"

# A pipe far longer than the blocks the program copies from it, and one that ends early at a
# break byte: the next command still reads on after the last byte the program took.
{ printf '%s' "${replies%%3*}"; yes $'3\r' | head -n 100000; printf '1\r\nD:\\BBS\\\r\n'; } \
  >"$work/long_pipe.txt"
fresh
got=$(cd "$work/run" && { cat "$work/long_pipe.txt"; echo REST; } | { "$bin" >out.txt; cat; })
[ "$got" = "$rest" ] || fail "long shared pipe: the next command read '${got:0:40}'"
same_bytes "$work/run/KELVN.BAT" "$batch" || fail "long shared pipe: KELVN.BAT"
fresh
got=$(cd "$work/run" && printf 'North\r\nNig\003REST' | { "$bin" >out.txt; cat; })
[ "$got" = REST ] || fail "break in a shared pipe: the next command read '$got'"
# A reply line of a megabyte, which the program takes from the pipe while it works through it,
# and one cut short by a break byte: the next command reads on after the last byte taken.
line=$(head -c 1000000 /dev/zero | tr '\0' A)
fresh
got=$(cd "$work/run" && { printf '%s\r\n%s' "$line" "${replies#*$'\n'}"; echo REST; } |
  { "$bin" >out.txt; cat; })
[ "$got" = "$rest" ] || fail "long reply line in a shared pipe: the next command read '${got:0:40}'"
same_bytes "$work/run/KELVN.BAT" "$batch" || fail "long reply line in a shared pipe: KELVN.BAT"
fresh
got=$(cd "$work/run" && printf '%s\003REST' "$line" | { "$bin" >out.txt; cat; })
[ "$got" = REST ] || fail "break in a long line in a shared pipe: the next command read '$got'"

# Far more output than a pipe holds, to a reader that takes nothing for a while: every byte
# arrives, in the order of a run to a file.
{ printf '%s' "${replies%%3*}"; yes $'3\r' | head -n 20000; printf '1\r\nD:\\BBS\\\r\n'; } \
  >"$work/many.txt"
fresh
(cd "$work/run" && "$bin" <"$work/many.txt" >"$work/to_file.txt")
fresh
(cd "$work/run" && "$bin" <"$work/many.txt" | { sleep 1; cat; } >"$work/to_pipe.txt")
[ "$(stat -c %s "$work/to_file.txt")" -gt 1000000 ] || fail "many choices: output too short"
cmp -s "$work/to_file.txt" "$work/to_pipe.txt" || fail "slow reader: output differs"

# A run killed while it waits at the fourth prompt: every prompt so far has been sent, the
# settings file is complete and the batch file holds what its buffer had handed over (nothing).
fresh
mkfifo "$work/replies"
(cd "$work/run" && exec "$bin" <"$work/replies" >"$work/killed.txt") &
program=$!
exec 3>"$work/replies"
printf 'North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n' >&3
for _ in $(seq 100); do
  grep -q 'Your choice: $' "$work/killed.txt" 2>/dev/null && break
  sleep 0.05
done
kill -KILL "$program"
wait "$program" 2>/dev/null
exec 3>&-
tail -c 13 "$work/killed.txt" | grep -q '^Your choice: $' \
  || fail "killed: the prompt was not sent before the wait: $(tail -c 40 "$work/killed.txt" | od -c)"
same_bytes "$work/run/KELVN.CFG" $'North Star BBS\r\nNight Owl\r\n' || fail "killed: KELVN.CFG"
same_bytes "$work/run/KELVN.BAT" '' || fail "killed: KELVN.BAT not as its buffer left it"

# SIGQUIT in the middle of a long run ends the process at once, but first what was written is
# sent and the input's offset is put back: the output holds the echo of exactly the replies
# that the next reader of the file no longer gets. (A signal that lands while a block is being
# sent leaves that send alone, so that case is tried again.)
{ printf '%s' "${replies%%3*}"; yes $'3\r' | head -n 1000000; } >"$work/long.txt"
for try in 1 2 3; do
  fresh
  exec 4<"$work/long.txt"
  (cd "$work/run" && ulimit -c 0 && exec "$bin" <&4 >"$work/quit.txt") &
  program=$!
  sleep 0.2
  kill -QUIT "$program"
  wait "$program" 2>/dev/null
  consumed=$(($(stat -c %s "$work/long.txt") - $(cat <&4 | wc -c)))
  exec 4<&-
  replies_read=$(head -c "$consumed" "$work/long.txt" | tr -cd '\r' | wc -c)
  echoed=$(grep -c 'Your choice: 3' "$work/quit.txt")
  [ "$echoed" -gt 0 ] && [ "$echoed" = $((replies_read - 3)) ] && break
  [ "$try" = 3 ] && fail "quit: $echoed choices echoed, $((replies_read - 3)) read, three times"
done

# The same through a pipe: what the program took is out of the pipe by the time it ends, the
# rest is there for the next reader.
for try in 1 2 3; do
  fresh
  left=$(cd "$work/run" && cat "$work/long.txt" | {
    (ulimit -c 0 && exec "$bin" >"$work/quit.txt") &
    sleep 0.2
    kill -QUIT $!
    wait $! 2>/dev/null
    wc -c
  })
  consumed=$(($(stat -c %s "$work/long.txt") - left))
  replies_read=$(head -c "$consumed" "$work/long.txt" | tr -cd '\r' | wc -c)
  echoed=$(grep -c 'Your choice: 3' "$work/quit.txt")
  [ "$echoed" -gt 0 ] && [ "$echoed" = $((replies_read - 3)) ] && break
  [ "$try" = 3 ] && fail "quit from a pipe: $echoed choices echoed, $((replies_read - 3)) read"
done

# Blocked writing to a full pipe that nobody reads yet: stops that come together with their
# continues do not leave the program stopped once the reader reads, and SIGTERM ends the run
# within a second, by the break's end (exit code 0). Job control gives the run a process group
# of its own, whose stops take (an orphaned group's would be discarded).
mkfifo "$work/full"
blocked() { case $(cat "/proc/$program/wchan" 2>/dev/null) in *pipe_write*) true ;; *) false ;; esac; }
# blocked_run: a run writing to the pipe, once it blocks there, with a watchdog behind it.
blocked_run() {
  fresh
  exec 5<>"$work/full"  # holds the pipe open, reading nothing
  set -m
  (cd "$work/run" && exec "$bin" <"$work/many.txt" >"$work/full") &
  program=$!
  set +m
  ( sleep 10; kill -KILL "$program" 2>/dev/null ) &
  watchdog=$!
  for _ in $(seq 100); do blocked && break; sleep 0.05; done
  blocked || fail "full pipe: the run never blocked on its output"
}
# A continue returns a stopped process to work at once, so a run still stopped half a second
# after the last one lost a continue. The pairs come fast enough that continues often meet their
# stop's handling under way; it is continued again so that the rest of the run can be checked.
process_state() { sed 's/.*) //' "/proc/$program/stat" 2>/dev/null | cut -d' ' -f1; }
left_stopped() {
  for _ in 1 2 3 4 5; do
    [ "$(process_state)" = T ] || return 1
    sleep 0.1
  done
}
blocked_run
for _ in $(seq 200); do kill -TSTP "$program"; kill -CONT "$program"; sleep 0.001; done
if left_stopped; then
  fail "full pipe: left stopped after 200 stops, each with its continue"
  kill -CONT "$program"
fi
cat <&5 >/dev/null &
reader=$!
wait "$program"
code=$?
kill "$watchdog" "$reader" 2>/dev/null
exec 5<&-
[ "$code" = 0 ] || fail "full pipe: stops and continues, then exit code $code"
same_bytes "$work/run/KELVN.BAT" "$batch" || fail "full pipe: KELVN.BAT after stops"

blocked_run
started=$(date +%s%N)
kill -TERM "$program"
wait "$program"
code=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
kill "$watchdog" 2>/dev/null
exec 5<&-
[ "$code" = 0 ] || fail "full pipe: SIGTERM gave exit code $code"
[ "$elapsed_ms" -lt 1000 ] || fail "full pipe: SIGTERM took $elapsed_ms ms to end the run"

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "all shared-input and output runs passed"
