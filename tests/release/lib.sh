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

# Copies the source tree SOURCE as it stands (tracked and untracked files, no build trees) into
# the new folder DEST. From a checkout, the copy gets the MANIFEST of an unpacked source package,
# listing what was copied, so that it can make its own source package.
copy_source() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$1" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$2")
    (cd "$1" && { git ls-files -co --exclude-standard; echo MANIFEST; } | LC_ALL=C sort -u) >"$2/MANIFEST"
  else
    (cd "$1" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$2"
  fi
}

# Sets the project's version in the source tree SOURCE to VERSION.
set_version() {
  sed -i "s/^project(kelvncfg VERSION [0-9.]*/project(kelvncfg VERSION $2/" "$1/CMakeLists.txt"
  grep -q "^project(kelvncfg VERSION $2 " "$1/CMakeLists.txt" || fail "no version to set in $1"
}
