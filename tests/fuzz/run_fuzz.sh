#!/bin/sh
# Builds the reply parser fuzz target with clang++ (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for a bounded number of inputs.
# Usage: run_fuzz.sh SOURCE_DIR OUTPUT_DIR [libFuzzer options...]
# Exits 77 (skipped) when no clang++ with libFuzzer is at hand.
set -eu
source_dir=$1
output_dir=$2
shift 2

compiler=""
for candidate in ${KELVN_FUZZ_CXX:-} clang++ clang++-14; do
  if command -v "$candidate" >/dev/null 2>&1; then
    compiler=$candidate
    break
  fi
done
if [ -z "$compiler" ]; then
  echo "SKIPPED: clang++ not found; the reply parser fuzz target needs clang with libFuzzer."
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

"$compiler" $flags -I"$source_dir/src" \
  "$source_dir/tests/fuzz/reply_parser_fuzz.cpp" \
  "$source_dir/src/console/reply_parser.cpp" \
  "$source_dir/src/console/decimal_conversion.cpp" \
  -o "$output_dir/reply_parser_fuzz"

# libFuzzer's own failure code is 77, which ctest would take for a skip: failures exit 1 here.
exec "$output_dir/reply_parser_fuzz" -error_exitcode=1 -timeout=10 -max_len=300 -runs=300000 \
  -dict="$source_dir/tests/fuzz/reply.dict" -print_final_stats=1 "$@" "$output_dir/corpus"
