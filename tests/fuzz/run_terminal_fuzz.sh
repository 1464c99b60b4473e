#!/bin/sh
# Builds one of the terminal fuzz targets with clang++ (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for a bounded number of inputs.
# Usage: run_terminal_fuzz.sh key_decoder|presenter SOURCE_DIR OUTPUT_DIR [libFuzzer options...]
# Exits 77 (skipped) when no clang++ with libFuzzer is at hand.
set -eu
target=$1
source_dir=$(cd "$2" && pwd)
mkdir -p "$3/$1"
output_dir=$(cd "$3/$1" && pwd)
shift 3

posix="$source_dir/src/platform/posix"
case $target in
  key_decoder) sources="$posix/key_decoder.cpp $posix/cp437.cpp" runs=400000 ;;
  presenter) sources="$posix/presenter.cpp $posix/ecma48.cpp $posix/cp437.cpp" runs=30000 ;;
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
  echo "SKIPPED: clang++ not found; the $target fuzz target needs clang with libFuzzer."
  exit 77
fi

mkdir -p "$output_dir/corpus"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all"

# A trivial target first, so that a missing libFuzzer runtime reads as a skip, not a failure.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$output_dir/probe.cpp"
if ! "$compiler" $flags "$output_dir/probe.cpp" -o "$output_dir/probe" 2>/dev/null; then
  echo "SKIPPED: $compiler cannot build libFuzzer targets (is the compiler runtime installed?)."
  exit 77
fi

"$compiler" $flags -I"$source_dir/src" -I"$source_dir/tests/fuzz" \
  "$source_dir/tests/fuzz/${target}_fuzz.cpp" $sources -o "$output_dir/${target}_fuzz"

# A crash input is written into the output directory, not wherever ctest happens to run.
# libFuzzer's own failure code is 77, which ctest would take for a skip: failures exit 1 here.
cd "$output_dir"
exec "./${target}_fuzz" -error_exitcode=1 -timeout=10 -max_len=4096 -runs=$runs \
  -dict="$source_dir/tests/fuzz/terminal.dict" -print_final_stats=1 "$@" corpus
