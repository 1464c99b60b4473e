#!/bin/sh
# Builds one fuzz target with clang++ (libFuzzer, address and undefined-behaviour sanitizers) and
# runs it for a bounded number of inputs.
# Usage: run_fuzz.sh reply_parser|reply_editor|key_decoder|presenter|redirected_differential SOURCE_DIR OUTPUT_DIR [libFuzzer options...]
# Exits 77 (skipped) when no clang++ with libFuzzer is at hand, except in CI (KELVN_CI set).
set -eu
skip() {
  if [ -n "${KELVN_CI:-}" ]; then echo "FAILED: $1 (required in CI)"; exit 1; fi
  echo "SKIPPED: $1"
  exit 77
}
target=$1
source_dir=$(cd "$2" && pwd)
mkdir -p "$3/$1"
output_dir=$(cd "$3/$1" && pwd)
shift 3

# Each target: the sources it tests, its bounded run, its longest input and its dictionary.
console="$source_dir/src/console"
posix="$source_dir/src/platform/posix"
case $target in
  reply_parser)
    sources="$console/reply_parser.cpp $console/decimal_conversion.cpp"
    runs=300000 max_len=300 dict=reply.dict ;;
  reply_editor)
    sources="$console/reply_editor.cpp $console/editing_commands.cpp $console/screen.cpp
             $console/redirected_output.cpp
             $source_dir/src/platform/teletype.cpp"
    runs=40000 max_len=512 dict= ;;
  key_decoder)
    sources="$posix/key_decoder.cpp $posix/cp437.cpp"
    runs=200000 max_len=4096 dict=terminal.dict ;;
  presenter)
    sources="$posix/presenter.cpp $posix/ecma48.cpp $posix/cp437.cpp $posix/terminal_charset.cpp"
    runs=30000 max_len=4096 dict=terminal.dict ;;
  redirected_differential)
    # The whole core with the DOS build's paths and the simulated PC it runs on, against the
    # program named by KELVN_DIFFERENTIAL_BINARY; each input is a run of each, so the runs are few.
    sources="$(find "$source_dir/src" -name '*.cpp' ! -path '*/platform/*' | sort)
             $(ls "$source_dir"/src/platform/*.cpp | grep -v '/hosted_pc.cpp$')
             $(ls "$source_dir"/tests/sim/*.cpp) $source_dir/tests/differential/differential.cpp"
    extra="-DKELVN_DOS_CODE_PATHS -I$source_dir/tests/sim -I$source_dir/tests/differential"
    runs=1500 max_len=2048 dict=reply.dict ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac

compiler=""
for candidate in ${KELVN_FUZZ_CXX:-} clang++ clang++-14; do
  if command -v "$candidate" >/dev/null 2>&1; then
    compiler=$candidate
    break
  fi
done
if [ -z "$compiler" ]; then
  skip "clang++ not found; the $target fuzz target needs clang with libFuzzer"
fi

# Each bounded run starts from the committed seeds alone, so that it takes the same time on every
# run instead of reading back all that earlier runs kept.
rm -rf "$output_dir/corpus"
mkdir -p "$output_dir/corpus"
# The standard library's own precondition checks (a subspan past the end, say) and the core's
# (bytes past a string's room) are on too.
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS -DKELVN_CHECKED"

# A trivial target first, so that a missing libFuzzer runtime reads as a skip, not a failure.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$output_dir/probe.cpp"
if ! "$compiler" $flags "$output_dir/probe.cpp" -o "$output_dir/probe" 2>/dev/null; then
  skip "$compiler cannot build libFuzzer targets (install libclang-rt-14-dev)"
fi

"$compiler" $flags ${extra:-} -I"$source_dir/src" -I"$source_dir/tests/fuzz" \
  "$source_dir/tests/fuzz/${target}_fuzz.cpp" $sources -o "$output_dir/${target}_fuzz"

# A crash input is written into the output directory, not wherever ctest happens to run.
cd "$output_dir"
# The committed seeds are read first; what the run finds goes into the corpus, not the seeds.
seeds="$source_dir/tests/fuzz/seeds/$target"
dict_option=""
if [ -n "$dict" ]; then dict_option="-dict=$source_dir/tests/fuzz/$dict"; fi
# libFuzzer's own failure code is 77, which ctest would take for a skip: failures exit 1 here.
exec "./${target}_fuzz" -error_exitcode=1 -timeout=10 -max_len=$max_len -runs=$runs \
  $dict_option -print_final_stats=1 "$@" corpus "$seeds"
