# Shared by the release tests: skipping for missing tools, failing with a message, and a whole
# run of a kelvncfg binary whose two files are checked byte for byte.

skip() {
  if [ -n "${KELVN_CI:-}" ]; then echo "FAILED: $1 (required in CI)"; exit 1; fi
  echo "SKIPPED: $1"
  exit 77
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool missing"
  done
}

fail() {
  echo "FAILED: $*"
  exit 1
}

# Runs BINARY in an empty directory with the replies of the README's example and checks the two
# files it writes, so that a packaged binary is known to do a whole run.
whole_run() {
  run_dir=$(mktemp -d)
  printf 'North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n1\r\nD:\\BBS\\\r\n' |
    (cd "$run_dir" && "$1" >screen.txt) || fail "$1 exited with $?"
  printf 'North Star BBS\r\nNight Owl\r\n' | cmp -s - "$run_dir/KELVN.CFG" ||
    fail "$1 wrote a wrong KELVN.CFG"
  printf '@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n' |
    cmp -s - "$run_dir/KELVN.BAT" || fail "$1 wrote a wrong KELVN.BAT"
  rm -rf "$run_dir"
}
