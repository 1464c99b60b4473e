// Exact number conversions for reply parsing, in integer arithmetic alone.
//
// A decimal value S * 10^e is exact as the fraction (S * 5^e) / 1 or S / 5^-e, times 2^e. The
// fraction is held in fixed-size big integers, scaled by powers of two until it lies in [1, 2),
// and then divided for exactly as many bits as the result keeps, plus one guard bit; whether
// anything remains of the dividend is the sticky bit. The division is first tried on the top 63
// bits of each operand, which settles the bits unless the quotient lies within a hair of a bit
// boundary; then the full big-integer division decides. Either way the result is correctly
// rounded for every input, without tables of powers.
#include "console/decimal_conversion.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/code_paths.h"

namespace kelvn {
namespace {

// A decimal exponent above this gives at least 10^309, beyond every finite binary64 value.
constexpr std::int32_t largest_useful_exponent_10 = 308;
// Below this, even a 20-digit significand stays under half the smallest subnormal, 2^-1075.
constexpr std::int32_t smallest_useful_exponent_10 = -343;

// 32-bit words in a big integer. The largest operand is 5^343 (797 bits), or S * 5^308 with a
// 64-bit S (780 bits), plus the two bits by which the division shifts it: 25 words hold that,
// and one more leaves room for the word that a shift clears above its result.
constexpr int big_words = 26;

// binary64 layout.
constexpr int significand_bits_64 = 53;
constexpr std::int32_t min_normal_exponent_64 = -1022;
constexpr std::uint64_t infinity_bits_64 = 0x7FF0000000000000u;
constexpr std::uint64_t sign_bit_64 = 0x8000000000000000u;

// binary32 layout.
constexpr int significand_bits_32 = 24;
constexpr std::int32_t min_normal_exponent_32 = -126;
constexpr std::int32_t max_exponent_32 = 127;
constexpr std::uint32_t infinity_bits_32 = 0x7F800000u;
constexpr std::uint32_t sign_bit_32 = 0x80000000u;

// 5^0 to 5^13: the powers of five that fit in one word, used as multipliers.
constexpr std::array<std::uint32_t, 14> powers_of_five{
    1u,     5u,      25u,      125u,     625u,      3125u,      15625u,
    78125u, 390625u, 1953125u, 9765625u, 48828125u, 244140625u, 1220703125u};

// An unsigned integer of up to big_words * 32 bits, least significant word first.
struct BigNumber {
  std::array<std::uint32_t, big_words> word{};
  int used = 0;  // words in use; the top one is nonzero unless the number is 0
};

// Sets a big integer to a 64-bit value.
BigNumber big_from(std::uint64_t value) {
  BigNumber n;
  while (value != 0) {
    n.word[n.used++] = static_cast<std::uint32_t>(value);
    value >>= 32;
  }
  return n;
}

// Multiplies in place by a one-word factor; the bounds above keep the carry inside the array.
void multiply_word(BigNumber& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < n.used; ++i) {
    const std::uint64_t product = static_cast<std::uint64_t>(n.word[i]) * factor + carry;
    n.word[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) n.word[n.used++] = static_cast<std::uint32_t>(carry);
}

// Multiplies in place by 5^power, a word's worth of fives at a time.
void multiply_power_of_five(BigNumber& n, std::int32_t power) {
  for (; power >= 13; power -= 13) multiply_word(n, powers_of_five[13]);
  multiply_word(n, powers_of_five[static_cast<unsigned>(power)]);
}

// On a host the processor counts the leading zeros in an instruction or two; the DOS build
// counts the bits one by one and keeps its code small.
constexpr bool count_leading_zeros = hosted_fast_paths;

// Number of significant bits of a 64-bit value (0 for 0).
int bit_length(std::uint64_t value) {
  if constexpr (count_leading_zeros) return value == 0 ? 0 : 64 - __builtin_clzll(value);
  int length = 0;
  for (; value != 0; value >>= 1) ++length;
  return length;
}

// Number of significant bits of a big integer.
int bit_length(const BigNumber& n) {
  if (n.used == 0) return 0;
  return (n.used - 1) * 32 + bit_length(n.word[n.used - 1]);
}

// Shifts in place towards the high end by any number of bits that the array can hold.
void shift_left(BigNumber& n, int bits) {
  if (n.used == 0 || bits == 0) return;
  const int words = bits / 32;
  const int rest = bits % 32;
  int top = n.used + words;
  if (rest != 0) {
    n.word[top] = 0;
    for (int i = n.used - 1; i >= 0; --i) {
      n.word[i + words + 1] |= n.word[i] >> (32 - rest);
      n.word[i + words] = n.word[i] << rest;
    }
    ++top;
  } else {
    for (int i = n.used - 1; i >= 0; --i) n.word[i + words] = n.word[i];
  }
  for (int i = 0; i < words; ++i) n.word[i] = 0;
  n.used = top;
  while (n.used > 0 && n.word[n.used - 1] == 0) --n.used;
}

// Three-way comparison of two big integers: negative, zero or positive.
int compare(const BigNumber& a, const BigNumber& b) {
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (int i = a.used - 1; i >= 0; --i) {
    if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
  }
  return 0;
}

// Subtracts b from a in place; a must not be smaller than b.
void subtract(BigNumber& a, const BigNumber& b) {
  std::uint32_t borrow = 0;
  for (int i = 0; i < a.used; ++i) {
    const std::uint32_t take = i < b.used ? b.word[i] : 0u;
    const std::uint32_t difference = a.word[i] - take - borrow;
    borrow = (a.word[i] < take || (a.word[i] == take && borrow != 0)) ? 1u : 0u;
    a.word[i] = difference;
  }
  while (a.used > 0 && a.word[a.used - 1] == 0) --a.used;
}

// Scales the fraction num / den by powers of two into [1, 2); returns the binary exponent that
// this takes away, so that the value num / den * 2^result stays the same.
std::int32_t normalise(BigNumber& num, BigNumber& den) {
  const int difference = bit_length(num) - bit_length(den);
  std::int32_t exponent = difference;
  if (difference > 0) {
    shift_left(den, difference);
  } else {
    shift_left(num, -difference);
  }
  if (compare(num, den) < 0) {
    shift_left(num, 1);
    --exponent;
  }
  return exponent;
}

// Divides num by den for `count` quotient bits, num / den lying in [1, 2); leaves the remainder
// in num so that the caller can see whether anything was left over.
std::uint64_t divide_bits(BigNumber& num, const BigNumber& den, int count) {
  std::uint64_t quotient = 0;
  for (int i = 0; i < count; ++i) {
    quotient <<= 1;
    if (compare(num, den) >= 0) {
      subtract(num, den);
      quotient |= 1;
    }
    shift_left(num, 1);
  }
  return quotient;
}

// Rounds kept bits with their guard bit and sticky flag, to nearest with ties to even.
std::uint64_t round_even(std::uint64_t kept, bool guard, bool sticky) {
  return (guard && (sticky || (kept & 1) != 0)) ? kept + 1 : kept;
}

// Bits of a big integer from bit `shift` upwards, (n >> shift) truncated to 64 bits.
std::uint64_t bits_from(const BigNumber& n, int shift) {
  const int first = shift / 32;
  const int rest = shift % 32;
  const auto word = [&n, first](int i) -> std::uint64_t {
    return first + i < n.used ? n.word[first + i] : 0u;
  };
  const std::uint64_t low = word(0) | (word(1) << 32);
  if (rest == 0) return low;
  return (low >> rest) | (word(2) << (64 - rest));
}

// Divides r by divisor for `count` quotient bits, r / divisor lying below 2 and 2 * divisor
// fitting in 64 bits; leaves the remainder, scaled like the last bit, in r.
std::uint64_t divide_bits(std::uint64_t& r, std::uint64_t divisor, int count) {
  std::uint64_t quotient = 0;
  for (int i = 0; i < count; ++i) {
    quotient <<= 1;
    if (r >= divisor) {
      r -= divisor;
      quotient |= 1;
    }
    if (i + 1 < count) r <<= 1;
  }
  return quotient;
}

// The first `count` bits of num / den (in [1, 2)), and whether anything is left over. The top 63
// bits of the operands, n and d, give the quotient n / d within 2 / d of the true one; only when
// that leaves a bit boundary in doubt, about once in a hundred conversions, is the full division
// needed.
std::uint64_t quotient_bits(BigNumber& num, BigNumber& den, int count, bool& inexact) {
  const int length = bit_length(den);
  if (length <= 63) {
    // Both operands fit in 64 bits: the small division is exact.
    std::uint64_t rest = bits_from(num, 0);
    const std::uint64_t quotient = divide_bits(rest, bits_from(den, 0), count);
    inexact = rest != 0;
    return quotient;
  }
  const int shift = length - 63;
  const std::uint64_t d = bits_from(den, shift);  // den lies in [d, d + 1) * 2^shift
  const std::uint64_t n = bits_from(num, shift);  // num lies in [n, n + 1) * 2^shift
  if (n < 2 * d) {
    // In last-bit units the true quotient lies in (q + (rest - 2^count) / d, q + (rest +
    // 2^(count-1)) / d), where n / d is q + rest / d.
    std::uint64_t rest = n;
    const std::uint64_t quotient = divide_bits(rest, d, count);
    const std::uint64_t margin = std::uint64_t{1} << count;
    if (rest >= margin && rest + margin / 2 <= d) {
      inexact = true;
      return quotient;
    }
  }
  const std::uint64_t quotient = divide_bits(num, den, count);
  inexact = num.used != 0;
  return quotient;
}

// Rounds a positive fraction num / den * 2^exponent2 to binary64 bits without the sign.
Binary64 round_fraction_to_binary64(BigNumber& num, BigNumber& den, std::int32_t exponent2) {
  const std::int32_t top = exponent2 + normalise(num, den);  // the value lies in [2^top, 2^(top+1))
  // Below the normal range, every power of two lower leaves one bit fewer to keep.
  std::int32_t precision = top - min_normal_exponent_64 + significand_bits_64;
  if (precision > significand_bits_64) precision = significand_bits_64;
  if (precision < 0) return {};  // under half the smallest subnormal
  bool inexact = false;
  const std::uint64_t bits_and_guard =
      quotient_bits(num, den, static_cast<int>(precision) + 1, inexact);
  const std::uint64_t kept = round_even(bits_and_guard >> 1, (bits_and_guard & 1) != 0, inexact);
  if (precision < significand_bits_64) return {kept, false};  // subnormal, or the smallest normal
  // The hidden bit of `kept` adds one to the biased exponent, and a carry out of rounding another.
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(top - min_normal_exponent_64) << (significand_bits_64 - 1)) +
      kept;
  if (bits >= infinity_bits_64) return {0, true};
  return {bits, false};
}

// Rounds magnitude * 2^exponent2 to binary32 bits without the sign; magnitude has at most 53 bits.
Binary32 round_to_binary32(std::uint64_t magnitude, std::int32_t exponent2) {
  if (magnitude == 0) return {};
  const int length = bit_length(magnitude);
  const std::int32_t top = exponent2 + length - 1;
  if (top > max_exponent_32) return {0, true};
  std::int32_t precision = top - min_normal_exponent_32 + significand_bits_32;
  if (precision > significand_bits_32) precision = significand_bits_32;
  if (precision < 0) return {};  // under half the smallest subnormal
  const int dropped = length - static_cast<int>(precision);
  std::uint64_t kept = magnitude;
  if (dropped > 0) {
    const std::uint64_t below = magnitude & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    kept = round_even(magnitude >> dropped, below >= half, (below & (half - 1)) != 0);
  } else {
    kept = magnitude << -dropped;
  }
  if (precision < significand_bits_32) return {static_cast<std::uint32_t>(kept), false};
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(top - min_normal_exponent_32) << (significand_bits_32 - 1)) +
      kept;
  if (bits >= infinity_bits_32) return {0, true};
  return {static_cast<std::uint32_t>(bits), false};
}

// Puts the sign on a nonzero binary32 result; zero stays +0.
Binary32 with_sign(Binary32 result, bool negative) {
  if (negative && !result.overflow && result.bits != 0) result.bits |= sign_bit_32;
  return result;
}

}  // namespace

// Exact scaling by the power of ten as a fraction, then one rounding.
Binary64 decimal_to_binary64(bool negative, std::uint64_t significand, std::int32_t exponent10) {
  if (significand == 0 || exponent10 < smallest_useful_exponent_10) return {};
  if (exponent10 > largest_useful_exponent_10) return {0, true};
  BigNumber num = big_from(significand);
  BigNumber den = big_from(1);
  // 10^e is 5^e * 2^e: the power of five goes into the fraction, the power of two aside.
  if (exponent10 >= 0) {
    multiply_power_of_five(num, exponent10);
  } else {
    multiply_power_of_five(den, -exponent10);
  }
  Binary64 result = round_fraction_to_binary64(num, den, exponent10);
  if (negative && !result.overflow && result.bits != 0) result.bits |= sign_bit_64;
  return result;
}

// Splits the binary64 pattern into significand and power of two, and rounds that.
Binary32 binary64_to_binary32(std::uint64_t bits) {
  const bool negative = (bits & sign_bit_64) != 0;
  const std::uint32_t biased = static_cast<std::uint32_t>(bits >> 52) & 0x7FFu;
  const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFFu;
  if (biased == 0x7FFu) return {0, true};  // never made by this code; treated as too large
  // Subnormals have no hidden bit and the exponent of the smallest normal.
  const std::uint64_t magnitude = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const std::int32_t exponent2 = (biased == 0 ? 1 : static_cast<std::int32_t>(biased)) - 1075;
  return with_sign(round_to_binary32(magnitude, exponent2), negative);
}

// Rounds the magnitude, which may need all 32 bits for -2^31.
Binary32 integer_to_binary32(std::int32_t value) {
  const bool negative = value < 0;
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  if (count_leading_zeros && magnitude < exact_binary32_limit)
    return with_sign({exact_binary32_bits(magnitude), false}, negative);
  return with_sign(round_to_binary32(magnitude, 0), negative);
}

}  // namespace kelvn
