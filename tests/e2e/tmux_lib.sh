# Helpers for driving the real kelvncfg in a real terminal through tmux: a private tmux server,
# one pane running the program in a fresh directory, keys sent as a person types them, and the
# screen read back.
#
# Each script sources this file with KELVNCFG set to the binary. The pane runs
#   stty -g > before; kelvncfg; echo $? > rc; stty -g > after
# so that a script can check the exit code and that the terminal mode is the one it had; with
# show_rc set, the shell also shows "rc=" and the exit code, where its next line goes.

set -u
# Without tmux there is no terminal to drive: the test is reported as skipped (failed in CI).
if ! command -v tmux >/dev/null 2>&1; then
  if [ -n "${KELVN_CI:-}" ]; then echo "FAILED: tmux not found (required in CI)"; exit 1; fi
  echo "SKIPPED: tmux not found; the terminal tests need it."
  exit 77
fi
fail_count=0
socket="kelvn-e2e-$$"
sockets=""
tmuxc() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  for s in $sockets; do
    tmux -L "$s" kill-server 2>/dev/null
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$s"
  done
  rm -rf "$work_root"
}
work_root=$(mktemp -d)
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  fail_count=$((fail_count + 1))
}

# start NAME COLUMNS ROWS [ENV...]: a new directory and a pane running the program in it.
start() {
  dir="$work_root/$1"
  mkdir -p "$dir"
  cat > "$dir/run.sh" <<SH
cd "$dir"
stty -g > before
$KELVNCFG
echo \$? > rc
${show_rc:+echo rc=\$(cat rc)}
stty -g > after
echo "[program ended]"
sleep 600
SH
  # Each run has a tmux server of its own: a server that is still shutting down is never reused.
  [ -n "$sockets" ] && tmuxc kill-server 2>/dev/null
  [ -n "$sockets" ] && rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  socket="kelvn-e2e-$$-$1"
  sockets="$sockets $socket"
  tmuxc new-session -d -x "$2" -y "$3" "sh $dir/run.sh"
  wait_for "Enter the BBS name"
}

# A pane of its own (its socket in $socket, its directory in $dir) running an interactive shell,
# which job control needs, in directory NAME under the work root.
shell_pane() {
  socket="kelvn-e2e-$$-$1"
  sockets="$sockets $socket"
  dir="$work_root/$1"
  mkdir -p "$dir"
  tmuxc new-session -d -x 80 -y 24 "cd '$dir' && PS1='$ ' bash --norc --noprofile -i"
  sleep 0.3
}

# The program's process: the newest child of the pane's shell (or of the process given), which
# runs the program. It is not looked up by its command line, which under an emulator is the
# emulator's.
program_pid() { pgrep -n -P "${1:-$(tmuxc display -p '#{pane_pid}')}"; }

# The pane as text, trailing blanks dropped.
screen() { tmuxc capture-pane -p | sed 's/[[:space:]]*$//'; }
# Row N of the pane, counted from 1.
row() { screen | sed -n "${1}p"; }

# settles SECONDS TEST...: true as soon as TEST succeeds, tried every 50 ms for up to SECONDS.
# What the program draws reaches the pane a moment after the step that caused it, later on a busy
# machine, so every look at the pane waits this way.
settles() {
  local limit=$(( $1 * 20 ))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

shows() { screen | grep -qF -- "$1"; }
row_is() { [ "$(row "$1")" = "$2" ]; }
cursor_is() { [ "$(cursor)" = "$1" ]; }

# wait_for TEXT [SECONDS]: until the pane shows TEXT.
wait_for() {
  settles "${2:-5}" shows "$1" && return 0
  fail "the screen never showed '$1'"
  screen | sed 's/^/  | /'
  return 1
}

# keys KEY...: each key as its own write, a moment apart, as a person types (so that an Esc is
# not read as the start of the next key's sequence).
keys() {
  for k in "$@"; do
    tmuxc send-keys "$k"
    sleep 0.08
  done
}
# text TEXT: literal text in one write.
text() { tmuxc send-keys -l "$1"; sleep 0.08; }

# wait_end: until the program has ended, then checks exit code 0 and the terminal's mode.
wait_end() {
  wait_for "[program ended]" || return 1
  [ "$(cat "$dir/rc")" = "0" ] || fail "exit code $(cat "$dir/rc")"
  cmp -s "$dir/before" "$dir/after" || fail "the terminal mode was not given back"
}

# expect_row N TEXT: until row N reads TEXT, for up to three seconds. Every row checked is one
# that then stays as it is, so waiting for it proves no less than one look.
expect_row() {
  settles 3 row_is "$1" "$2" || fail "row $1 is '$(row "$1")', not '$2'"
}

# expect_file NAME PRINTF-FORMAT: the file's bytes.
expect_file() {
  if [ ! -f "$dir/$1" ]; then
    fail "$1 is missing"
    return
  fi
  printf "$2" > "$dir/.expected"
  cmp -s "$dir/$1" "$dir/.expected" || {
    fail "$1 holds:"
    od -c "$dir/$1" | sed 's/^/  | /'
  }
}

# The cursor of the pane, as "column,row" counted from 0.
cursor() { tmuxc display -p '#{cursor_x},#{cursor_y}'; }

# expect_cursor "COLUMN,ROW" [SECONDS]: until the cursor is there. The text can show up a moment
# before the cursor moves after it (wine's console draws them as two updates).
expect_cursor() {
  settles "${2:-5}" cursor_is "$1" || fail "the cursor is at $(cursor), not $1"
}

finish() {
  if [ "$fail_count" -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
  fi
  echo "0 passed, 1 failed ($fail_count checks)"
  exit 1
}
