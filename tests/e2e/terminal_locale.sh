#!/bin/sh
# The terminal's character set comes from the locale: under the C locale (ASCII) a typed UTF-8
# character is no key, and under an ISO-8859-1 locale a typed Latin-1 byte is its PC character,
# echoed in Latin-1 with no UTF-8 sent at all.
program=$1
KELVNCFG="LC_ALL=C $program"
. "$(dirname "$0")/tmux_lib.sh"

# answer_rest: the prompts after the first, as typed.
answer_rest() {
  wait_for "Enter the SysOp's name" || return
  text "Owl"; keys Enter; wait_for "Directory of the Kelvane program" || return
  text 'C:\KV'; keys Enter; wait_for "Your choice:" || return
  text "2"; keys Enter; wait_for "DORINFO1.DEF :" || return
  text 'C:\BBS\'; keys Enter
  wait_end
}

start c-locale 80 24 && {
  text "Caf"; text "é"; text "e"
  keys Enter
  answer_rest
  expect_file KELVN.CFG 'Cafe\r\nOwl\r\n'
}

# A Latin-1 locale of our own: the machine may have none installed.
locales="$work_root/locales"
mkdir -p "$locales"
if localedef -i en_US -f ISO-8859-1 "$locales/en_US.ISO-8859-1" >/dev/null 2>&1; then
  KELVNCFG="LOCPATH=$locales LC_ALL=en_US.ISO-8859-1 $program"
  start latin1-locale 80 24 && {
    tmuxc pipe-pane -o "cat > '$dir/sent'"
    text "Caf"; tmuxc send-keys -H e9; sleep 0.1
    keys Enter
    answer_rest
    expect_file KELVN.CFG 'Caf\202\r\nOwl\r\n'  # 82h: the PC's e acute
    grep -q "$(printf 'Caf\351')" "$dir/sent" || fail "the echo is not Latin-1: $(od -c "$dir/sent" | head)"
    LC_ALL=C grep -q "$(printf '\303')" "$dir/sent" && fail "UTF-8 sent to a Latin-1 terminal"
  }
elif [ "${KELVN_CI:-}" = 1 ]; then
  fail "localedef cannot make an ISO-8859-1 locale (are the locales package's sources there?)"
else
  echo "SKIPPED (part): localedef cannot make an ISO-8859-1 locale here"
fi
finish
