// Exact number conversions for reply parsing, in integer arithmetic alone.
//
// A decimal significand with a power of ten becomes the nearest IEEE 754 binary64 value, and a
// binary64 value or a 32-bit integer becomes the nearest binary32 value, always to nearest with
// ties to even. Magnitudes too small for the format become subnormal or zero without any sign
// of it; magnitudes that round beyond the largest finite value are reported as overflow. A zero
// result is always +0. No floating-point operation is used, so the code runs on machines
// without a numeric coprocessor.
#pragma once

#include <cstdint>

namespace kelvn {

// A binary64 bit pattern, or the news that the value is too large for binary64.
struct Binary64 {
  std::uint64_t bits = 0;
  bool overflow = false;
};

// A binary32 bit pattern, or the news that the value is too large for binary32.
struct Binary32 {
  std::uint32_t bits = 0;
  bool overflow = false;
};

// Rounds (-1)^negative * significand * 10^exponent10 to the nearest binary64 value.
Binary64 decimal_to_binary64(bool negative, std::uint64_t significand, std::int32_t exponent10);

// Rounds a finite binary64 value to the nearest binary32 value.
Binary32 binary64_to_binary32(std::uint64_t bits);

// Rounds a 32-bit integer to the nearest binary32 value.
Binary32 integer_to_binary32(std::int32_t value);

// Whole numbers below this are exact in binary32.
inline constexpr std::uint32_t exact_binary32_limit = 1u << 24;

// The binary32 bits of a whole number below exact_binary32_limit: nothing is rounded, only the
// point moves. Inline for the short ways, where the processor counts leading zeros.
constexpr std::uint32_t exact_binary32_bits(std::uint32_t whole) {
  if (whole == 0) return 0;
  const int top = 31 - __builtin_clz(whole);
  const std::uint32_t fraction = (whole << (23 - top)) & 0x7FFFFFu;
  return static_cast<std::uint32_t>(top + 127) << 23 | fraction;
}

}  // namespace kelvn
