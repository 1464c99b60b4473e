#!/usr/bin/env bash
# The real binary against real file faults on the host: a read-only settings file, a directory
# named like the batch file, symbolic links, a hard link and a named pipe under the files' names,
# a file-size limit, a file of another user planted in a sticky directory, a full disk and a
# read-only file system (these three when run as root), a file system that interrupts every
# write, and two runs at once in one directory. Each run must end with its report and exit
# code 0, and leave no byte that it did not mean to write.
set -u
bin=$(realpath "$1")
interrupting_writes=${2:-}
work=$(mktemp -d)
failures=0
passed=0
cleanup() {
  if [ -n "${mounted:-}" ]; then umount "$mounted" 2>/dev/null; fi
  if [ -n "${holder:-}" ]; then kill "$holder" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

replies=$'North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n1\r\nD:\\BBS\\\r\n'
cfg_bytes=$'North Star BBS\r\nNight Owl\r\n'

check() {  # check NAME CONDITION...: records one outcome
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAIL: $name" >&2
    failures=$((failures + 1))
  fi
}

# Runs the program in directory $1 with the standard replies; output in $2.out (by default
# $1.out), exit code in $2.rc. The words in `as_user`, when set, run it as another user.
as_user=()
run_in() {
  local out=${2:-$1}
  (cd "$1" && printf '%s' "$replies" | "${as_user[@]}" "$bin" >"$out.out" 2>"$out.err"; echo $? >"$out.rc")
}

# The output's lines without carriage returns.
lines() { tr -d '\r' <"$1.out"; }

# True when line $3 follows line $2 in the output of $1 with only empty lines between them.
next_line_after() {
  lines "$1" | awk -v first="$2" -v then="$3" '
    found && NF == 0 { next }
    found { exit !(index($0, then) == 1) }
    $0 == first { found = 1 }
    END { if (!found) exit 1 }'
}

same_file() { [ "$(od -An -c "$1")" = "$(printf '%s' "$2" | od -An -c)" ]; }

# A read-only settings file: error 75 right after the heading, the file unchanged.
d=$work/readonly && mkdir "$d" && printf 'old' >"$d/KELVN.CFG" && chmod 444 "$d/KELVN.CFG"
run_in "$d"
check "read-only KELVN.CFG: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "read-only KELVN.CFG: report after the heading" \
  next_line_after "$d" "- KELVN.CFG Options -" "Path/File access error in module KELVNCFG at address "
check "read-only KELVN.CFG: no question asked" bash -c "! grep -q 'Enter the BBS name' '$d.out'"
check "read-only KELVN.CFG: file unchanged" same_file "$d/KELVN.CFG" "old"
check "read-only KELVN.CFG: no batch file" [ ! -e "$d/KELVN.BAT" ]

# A directory named KELVN.BAT: the settings file is complete, error 75 after the batch heading.
d=$work/directory && mkdir -p "$d/KELVN.BAT"
run_in "$d"
check "directory KELVN.BAT: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "directory KELVN.BAT: report after the heading" \
  next_line_after "$d" "- Batch File Options -" "Path/File access error in module KELVNCFG at address "
check "directory KELVN.BAT: settings file complete" same_file "$d/KELVN.CFG" "$cfg_bytes"
check "directory KELVN.BAT: directory left empty" [ -z "$(ls -A "$d/KELVN.BAT")" ]

# Symbolic links under either name, pointing outside the directory, inside it or nowhere: never
# written through, "Path/File access error" at the open, the other file as a run leaves it.
outside=$work/outside && mkdir "$outside" && printf 'precious' >"$outside/passwd"
d=$work/link-out && mkdir "$d" && ln -s "$outside/passwd" "$d/kelvn.cfg"
run_in "$d"
check "KELVN.CFG linked outside: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "KELVN.CFG linked outside: report after the heading" \
  next_line_after "$d" "- KELVN.CFG Options -" "Path/File access error in module KELVNCFG at address "
check "KELVN.CFG linked outside: target untouched" same_file "$outside/passwd" "precious"
check "KELVN.CFG linked outside: no batch file" [ ! -e "$d/KELVN.BAT" ]
d=$work/link-in && mkdir "$d" && printf 'inside' >"$d/target" && ln -s target "$d/kelvn.bat"
run_in "$d"
check "kelvn.bat linked inside: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "kelvn.bat linked inside: report after the heading" \
  next_line_after "$d" "- Batch File Options -" "Path/File access error in module KELVNCFG at address "
check "kelvn.bat linked inside: target untouched" same_file "$d/target" "inside"
check "kelvn.bat linked inside: settings file complete" same_file "$d/KELVN.CFG" "$cfg_bytes"
d=$work/link-none && mkdir "$d" && ln -s "$d/made-through-link" "$d/KELVN.CFG"
run_in "$d"
check "dangling KELVN.CFG: report after the heading" \
  next_line_after "$d" "- KELVN.CFG Options -" "Path/File access error in module KELVNCFG at address "
check "dangling KELVN.CFG: nothing made through it" [ ! -e "$d/made-through-link" ]

# A hard link under the batch file's name to a file outside the directory: never written
# through, wherever the kernel lets such links be made; the settings file is written as usual.
outside_batch=$work/outside/door.bat && printf 'outside' >"$outside_batch"
d=$work/hard-link && mkdir "$d" && ln "$outside_batch" "$d/kelvn.bat"
run_in "$d"
check "hard-linked kelvn.bat: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "hard-linked kelvn.bat: report after the heading" \
  next_line_after "$d" "- Batch File Options -" "Path/File access error in module KELVNCFG at address "
check "hard-linked kelvn.bat: linked file untouched" same_file "$outside_batch" "outside"
check "hard-linked kelvn.bat: settings file complete" same_file "$d/KELVN.CFG" "$cfg_bytes"

# A sticky directory that all may write (as /tmp): a settings file planted there by another
# user is refused and left as it was; one of the directory's owner is replaced as anywhere.
# The program runs as a third user, which needs root to arrange.
planter=65532 owner=65533 runner=65534
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && chmod 755 "$work" &&
   setpriv --reuid=$runner --regid=$runner --clear-groups test -x "$bin"; then
  as_user=(setpriv --reuid=$runner --regid=$runner --clear-groups)
  d=$work/sticky-planted && mkdir -m 1777 "$d"
  printf 'planted' >"$d/KELVN.CFG" && chmod 666 "$d/KELVN.CFG" && chown $planter:$planter "$d/KELVN.CFG"
  run_in "$d"
  check "planted KELVN.CFG: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "planted KELVN.CFG: report after the heading" \
    next_line_after "$d" "- KELVN.CFG Options -" "Path/File access error in module KELVNCFG at address "
  check "planted KELVN.CFG: unchanged" same_file "$d/KELVN.CFG" "planted"
  check "planted KELVN.CFG: no batch file" [ ! -e "$d/KELVN.BAT" ]
  d=$work/sticky-owned && mkdir -m 1777 "$d" && chown $owner:$owner "$d"
  printf 'old settings' >"$d/KELVN.CFG" && chmod 666 "$d/KELVN.CFG" && chown $owner:$owner "$d/KELVN.CFG"
  run_in "$d"
  check "directory owner's KELVN.CFG: completed" grep -q "KELVN.BAT written to current directory." "$d.out"
  check "directory owner's KELVN.CFG: replaced" same_file "$d/KELVN.CFG" "$cfg_bytes"
  as_user=()
else
  echo "skipped: a file of another user in a sticky directory needs root and setpriv"
fi

# A named pipe without a reader: refused at once, not waited on.
d=$work/fifo && mkdir "$d" && mkfifo "$d/KELVN.CFG"
started=$(date +%s%N)
(cd "$d" && printf '%s' "$replies" | timeout 10 "$bin" >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
check "named pipe KELVN.CFG: exit code 0" [ "$(cat "$d.rc")" = 0 ]
check "named pipe KELVN.CFG: report after the heading" \
  next_line_after "$d" "- KELVN.CFG Options -" "Path/File access error in module KELVNCFG at address "
check "named pipe KELVN.CFG: at once (${elapsed_ms} ms)" [ "$elapsed_ms" -lt 1000 ]

# A file-size limit is a full disk: "Disk full" at the settings file's close, after both
# replies, with the same exit code as any report.
if command -v prlimit >/dev/null; then
  d=$work/fsize && mkdir "$d" && printf 'old settings' >"$d/KELVN.CFG"
  # The limit holds for every file the program writes, so its screen text goes through a pipe.
  (cd "$d" && set -o pipefail && printf '%s' "$replies" | prlimit --fsize=0 "$bin" 2>"$d.err" | cat >"$d.out"
   echo $? >"$d.rc")
  check "size limit 0: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "size limit 0: report after the second reply" \
    next_line_after "$d" "Enter the SysOp's name : Night Owl" "Disk full in module KELVNCFG at address "
  check "size limit 0: no batch file" [ ! -e "$d/KELVN.BAT" ]
else
  echo "skipped: no prlimit on this host"
fi

# A full disk (a small tmpfs filled up first, when run as root): "Disk full" at the close.
if [ "$(id -u)" = 0 ] && mkdir "$work/full" && mount -t tmpfs -o size=16k kelvn-e2e "$work/full" 2>/dev/null; then
  mounted=$work/full
  dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null
  d=$work/full
  run_in "$d" "$work/full-run"
  d=$work/full-run
  check "full disk: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "full disk: report after the second reply" \
    next_line_after "$d" "Enter the SysOp's name : Night Owl" "Disk full in module KELVNCFG at address "
  check "full disk: no batch file" [ ! -e "$work/full/KELVN.BAT" ]
  umount "$work/full" && mounted=
else
  echo "skipped: a full disk needs root and the right to mount"
fi

# A read-only file system: a missing file fails at its open with 70, an existing one at its
# close, after both replies, and stays as it was.
if [ "$(id -u)" = 0 ] && mkdir "$work/ro" && mount -t tmpfs -o size=64k kelvn-e2e "$work/ro" 2>/dev/null; then
  mounted=$work/ro
  mkdir "$work/ro/missing" "$work/ro/existing" && printf 'old' >"$work/ro/existing/KELVN.CFG"
  mount -o remount,ro "$work/ro"
  run_in "$work/ro/missing" "$work/ro-missing"
  run_in "$work/ro/existing" "$work/ro-existing"
  d=$work/ro-missing
  check "read-only file system, missing file: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "read-only file system, missing file: 70 after the heading" \
    next_line_after "$d" "- KELVN.CFG Options -" "Permission denied in module KELVNCFG at address "
  check "read-only file system, missing file: nothing made" [ -z "$(ls -A "$work/ro/missing")" ]
  d=$work/ro-existing
  check "read-only file system, existing file: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "read-only file system, existing file: 70 after the second reply" \
    next_line_after "$d" "Enter the SysOp's name : Night Owl" "Permission denied in module KELVNCFG at address "
  check "read-only file system, existing file: unchanged" same_file "$work/ro/existing/KELVN.CFG" "old"
  umount "$work/ro" && mounted=
else
  echo "skipped: a read-only file system needs root and the right to mount"
fi

# A file system whose writes keep failing with EINTR, no signal behind them: the write gives up
# after a bounded number of tries, and the run reports the file error instead of spinning. (A
# sanitized build's runtime lets the library come before it.)
if [ -n "$interrupting_writes" ]; then
  d=$work/interrupted && mkdir "$d"
  (cd "$d" && printf '%s' "$replies" |
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
      LD_PRELOAD=$(realpath "$interrupting_writes") timeout 20 "$bin" >"$d.out" 2>"$d.err"
    echo $? >"$d.rc")
  check "interrupted writes: exit code 0" [ "$(cat "$d.rc")" = 0 ]
  check "interrupted writes: the file error" \
    grep -q "Path/File access error in module KELVNCFG" "$d.out"
fi

# Two runs at once: the first holds the settings file open while it waits for its first reply;
# the second is refused with 70 at its open and touches nothing; the first then completes.
d=$work/two && mkdir "$d" && mkfifo "$work/two.in"
(cd "$d" && "$bin" <"$work/two.in" >"$work/first.out" 2>/dev/null; echo $? >"$work/first.rc") &
holder=$!
exec 3>"$work/two.in"
for _ in $(seq 100); do
  grep -q "Enter the BBS name" "$work/first.out" 2>/dev/null && break
  sleep 0.1
done
run_in "$d" "$work/second"
d2=$work/second
check "second run: exit code 0" [ "$(cat "$d2.rc")" = 0 ]
check "second run: 70 at the open" \
  next_line_after "$d2" "- KELVN.CFG Options -" "Permission denied in module KELVNCFG at address "
printf '%s' "$replies" >&3
exec 3>&-
wait "$holder"
holder=
check "first run: exit code 0" [ "$(cat "$work/first.rc")" = 0 ]
check "first run: completed" grep -q "KELVN.BAT written to current directory." "$work/first.out"
check "first run: settings file intact" same_file "$d/KELVN.CFG" "$cfg_bytes"

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
