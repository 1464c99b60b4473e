// Differential check of number replies against the host's correctly rounding conversion.
//
// Generates decimal replies (random values across the whole binary64 range, values near the
// binary64 and binary32 overflow and subnormal limits, exact and near halfway cases for both
// formats, and significands longer than 18 digits), writes each in a random form (point anywhere,
// leading zeros, E or D in either case, spaces inside, signs), and compares the steps below; one
// reply in eight is instead a whole number of up to 12 digits, mostly written as digits alone.
//   - decimal_to_binary64 on the digits with strtod on the same digits, bit for bit;
//   - parse_reply on the written reply with strtod followed by a cast to float.
// A reply keeps its first 18 significant digits, so the reference reads those digits only.
// Prints how many were compared and exits nonzero on the first few disagreements.
//
// Usage: kelvn_reply_parser_check [count [seed]]
#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "console/decimal_conversion.h"
#include "console/reply_parser.h"

namespace {

// A decimal value as digits times a power of ten.
struct Decimal {
  bool negative = false;
  std::string digits;  // may have leading zeros and any length
  int exponent = 0;
};

// What a reply must give: the single bits, or an overflow.
struct Expected {
  std::uint64_t double_bits = 0;
  bool double_overflow = false;
  std::uint32_t single_bits = 0;
  bool single_overflow = false;
};

std::mt19937_64 rng;

std::uint64_t random_below(std::uint64_t n) { return rng() % n; }

bool coin() { return (rng() & 1) != 0; }

std::uint64_t bits_of(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

double double_of(std::uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

std::uint32_t bits_of(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The value of the first 18 significant digits, as the host reads it.
Expected reference(const Decimal& d) {
  std::size_t first = d.digits.find_first_not_of('0');
  std::string kept;
  int exponent = d.exponent;
  if (first != std::string::npos) {
    kept = d.digits.substr(first, 18);
    exponent += static_cast<int>(d.digits.size() - first - kept.size());
  } else {
    kept = "0";
  }
  const std::string text = (d.negative ? "-" : "") + kept + "e" + std::to_string(exponent);
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  Expected e;
  if (std::isinf(value)) {
    e.double_overflow = e.single_overflow = true;
    return e;
  }
  e.double_bits = value == 0 ? 0 : bits_of(value);
  const float single = static_cast<float>(value);
  if (std::isinf(single)) {
    e.single_overflow = true;
  } else {
    e.single_bits = single == 0 ? 0 : bits_of(single);
  }
  return e;
}

// The significand and power of ten that a reply of these digits keeps.
void kept_parts(const Decimal& d, std::uint64_t& significand, std::int32_t& exponent) {
  significand = 0;
  exponent = d.exponent;
  int kept = 0;
  for (char c : d.digits) {
    if (kept == 0 && c == '0') continue;
    if (kept < 18) {
      significand = significand * 10 + static_cast<unsigned>(c - '0');
      ++kept;
    } else {
      ++exponent;
    }
  }
}

// Puts spaces between some characters; a reply may have them anywhere inside a number.
std::string with_spaces(const std::string& s) {
  if (random_below(4) != 0) return s;
  std::string out;
  for (char c : s) {
    out += c;
    if (random_below(6) == 0) out += ' ';
  }
  return out;
}

// Writes the decimal as a reply in one of many equivalent forms.
std::string write_reply(const Decimal& d) {
  std::string digits = d.digits;
  if (random_below(5) == 0) digits.insert(0, random_below(4) + 1, '0');
  // The point goes `shift` places from the right; the exponent makes up for it.
  const int length = static_cast<int>(digits.size());
  const int shift = static_cast<int>(random_below(static_cast<std::uint64_t>(length) + 4));
  std::string mantissa;
  if (shift == 0) {
    mantissa = coin() ? digits : digits + ".";
  } else if (shift < length) {
    mantissa = digits.substr(0, static_cast<std::size_t>(length - shift)) + "." +
               digits.substr(static_cast<std::size_t>(length - shift));
  } else {
    mantissa =
        (coin() ? "0." : ".") + std::string(static_cast<std::size_t>(shift - length), '0') + digits;
  }
  const int exponent = d.exponent + shift;
  std::string reply = d.negative ? "-" : (random_below(8) == 0 ? "+" : "");
  reply += mantissa;
  if (exponent != 0 || coin()) {
    static const char letters[] = {'E', 'e', 'D', 'd'};
    reply += letters[random_below(4)];
    if (exponent >= 0 && coin()) reply += '+';
    reply += std::to_string(exponent);
  }
  reply = with_spaces(reply);
  if (random_below(8) == 0) reply.insert(0, "  ");
  if (random_below(8) == 0) reply += coin() ? " !" : "#";
  return reply;
}

// A decimal from printf's rendering "[-]d.ddde[+-]x", which glibc rounds correctly.
Decimal from_printed(const char* printed) {
  Decimal d;
  const char* p = printed;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  int fraction_digits = 0;
  bool point = false;
  for (; *p != 'e'; ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    d.digits += *p;
    if (point) ++fraction_digits;
  }
  d.exponent = std::atoi(p + 1) - fraction_digits;
  return d;
}

// A double rounded to `precision` significant digits.
Decimal from_double(double value, int precision) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  return from_printed(buffer);
}

// odd * 2^power, exact in long double (64-bit significand), to `precision` digits.
Decimal from_scaled_odd(std::uint64_t odd, int power, int precision) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.*Le", precision - 1,
                std::ldexp(static_cast<long double>(odd), power));
  return from_printed(buffer);
}

// A decimal written exactly as an integer count times 10^exponent.
Decimal from_integer(std::uint64_t count, int exponent) {
  Decimal d;
  d.digits = std::to_string(count);
  d.exponent = exponent;
  return d;
}

// A random finite double anywhere in the range, with its sign.
double random_double() {
  for (;;) {
    const double d = double_of(rng());
    if (std::isfinite(d)) return d;
  }
}

// A double near one of the interesting limits, a few ulps away on either side.
double near_limit() {
  static const double limits[] = {
      1.7976931348623157e308,   // largest double
      8.98846567431158e307,     // 2^1023
      2.2250738585072014e-308,  // smallest normal double
      4.9406564584124654e-324,  // smallest subnormal double
      1e-320,                   // deep in the subnormals
      3.4028234663852886e38,    // largest float
      3.4028235677973366e38,    // halfway between it and 2^128
      1.1754943508222875e-38,   // smallest normal float
      1.401298464324817e-45,    // smallest subnormal float
      7.006492321624085e-46,    // half of it
      1e-40,                    // deep in the float subnormals
      1.0,
      2.0,
      16777216.0,
      9007199254740992.0,
  };
  const double base = limits[random_below(sizeof limits / sizeof limits[0])];
  std::int64_t steps = static_cast<std::int64_t>(random_below(64)) - 32;
  if (coin()) steps *= static_cast<std::int64_t>(random_below(1u << 20));
  std::uint64_t bits = bits_of(base) + static_cast<std::uint64_t>(steps);
  double d = double_of(bits);
  if (!std::isfinite(d) || std::signbit(d)) d = base;
  return coin() ? -d : d;
}

// A float halfway between two neighbours: exact in at most 18 digits, or anywhere in the range
// (normal or subnormal) and written to 7 to 30 digits, so just above, just below or exact.
Decimal single_halfway() {
  const std::uint64_t odd = 2 * ((1u << 23) + random_below(1u << 23)) + 1;  // 25 bits
  switch (random_below(4)) {
    case 0:
      return from_integer(odd << random_below(35), 0);  // odd * 2^k stays below 10^18
    case 1: {
      const int j = static_cast<int>(random_below(14)) + 1;  // odd / 2^j is odd * 5^j / 10^j
      std::uint64_t count = odd;
      for (int i = 0; i < j; ++i) count *= 5;
      return from_integer(count, -j);
    }
    case 2: {
      // Between two subnormals: a small odd count of half the smallest subnormal.
      const std::uint64_t small = 2 * random_below(1u << random_below(24)) + 1;
      return from_scaled_odd(small, -150, 7 + static_cast<int>(random_below(24)));
    }
    default:
      return from_scaled_odd(odd, static_cast<int>(random_below(254)) - 150,
                             7 + static_cast<int>(random_below(24)));
  }
}

// A double halfway between two neighbours, likewise exact when small, else written to 15 to 30
// digits anywhere in the normal and subnormal range.
Decimal double_halfway() {
  const std::uint64_t odd =
      2 * ((std::uint64_t{1} << 52) + random_below(std::uint64_t{1} << 52)) + 1;
  switch (random_below(4)) {
    case 0:
      return from_integer(odd << random_below(5), 0);
    case 1: {
      const int j = static_cast<int>(random_below(2)) + 1;
      std::uint64_t count = odd;
      for (int i = 0; i < j; ++i) count *= 5;
      return from_integer(count, -j);
    }
    case 2: {
      const std::uint64_t small = 2 * random_below(std::uint64_t{1} << random_below(53)) + 1;
      return from_scaled_odd(small, -1075, 15 + static_cast<int>(random_below(16)));
    }
    default:
      return from_scaled_odd(odd, static_cast<int>(random_below(2046)) - 1075,
                             15 + static_cast<int>(random_below(16)));
  }
}

// A random digit string longer than 18 digits.
Decimal long_digits() {
  Decimal d;
  const int length = 19 + static_cast<int>(random_below(30));
  for (int i = 0; i < length; ++i) d.digits += static_cast<char>('0' + random_below(10));
  d.exponent = static_cast<int>(random_below(700)) - 360;
  d.negative = coin();
  return d;
}

// One generated case, drawn from the families above.
Decimal generate() {
  switch (random_below(8)) {
    case 0:
    case 1:
      return from_double(random_double(), 1 + static_cast<int>(random_below(18)));
    case 2:
    case 3:
      return from_double(near_limit(), 1 + static_cast<int>(random_below(18)));
    case 4:
      return single_halfway();
    case 5:
      return double_halfway();
    case 6:
      return long_digits();
    default: {
      // Short significands over every exponent that matters, and some beyond.
      Decimal d = from_integer(random_below(1000000), static_cast<int>(random_below(740)) - 370);
      d.negative = coin();
      return d;
    }
  }
}

int failures = 0;

// Reports a disagreement; stops the run after a handful.
void fail(const char* what, const std::string& text, std::uint64_t got, std::uint64_t want) {
  std::printf("MISMATCH %s for \"%s\": got %" PRIx64 ", expected %" PRIx64 "\n", what, text.c_str(),
              got, want);
  if (++failures >= 10) std::exit(1);
}

void check_reply(const std::string& reply, const Expected& want);

// Compares both steps for one case.
void compare(const Decimal& d) {
  const Expected want = reference(d);
  std::uint64_t significand;
  std::int32_t exponent;
  kept_parts(d, significand, exponent);
  const kelvn::Binary64 wide = kelvn::decimal_to_binary64(d.negative, significand, exponent);
  const std::string digits = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  if (wide.overflow != want.double_overflow)
    fail("double overflow", digits, wide.overflow, want.double_overflow);
  else if (!wide.overflow && wide.bits != want.double_bits)
    fail("double", digits, wide.bits, want.double_bits);

  check_reply(write_reply(d), want);
}

// A whole number of 1 to 12 digits, the commonest reply, mostly as its digits alone (the short
// way when they are at most nine), else with leading zeros, a sign, blanks or a suffix.
void compare_whole() {
  Decimal d;
  const int length = 1 + static_cast<int>(random_below(12));
  for (int i = 0; i < length; ++i) d.digits += static_cast<char>('0' + random_below(10));
  std::string reply = d.digits;
  switch (random_below(10)) {
    case 0:
      reply.insert(0, random_below(3) + 1, '0');
      break;
    case 1:
      d.negative = true;
      reply.insert(0, "-");
      break;
    case 2:
      reply = coin() ? " " + reply : reply + " ";
      break;
    case 3:
      reply += coin() ? "!" : "#";
      break;
    default:
      break;
  }
  check_reply(reply, reference(d));
}

// Parses a one-field number reply and compares it with the host's reading.
void check_reply(const std::string& reply, const Expected& want) {
  const kelvn::FieldKind kinds[] = {kelvn::FieldKind::number};
  kelvn::FieldValue values[1];
  const kelvn::ParseResult result = kelvn::parse_reply(
      {reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()}, kinds, values);
  if (want.single_overflow) {
    if (result.verdict != kelvn::ParseVerdict::conversion_error || result.error != 6) {
      fail("single overflow", reply, static_cast<std::uint64_t>(result.verdict), 6);
    }
  } else if (result.verdict != kelvn::ParseVerdict::accepted) {
    fail("verdict", reply, static_cast<std::uint64_t>(result.verdict), 0);
  } else if (values[0].number.bits != want.single_bits) {
    fail("single", reply, values[0].number.bits, want.single_bits);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 1200000;
  rng.seed(argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 20240601u);
  if (std::fegetround() != FE_TONEAREST) {
    std::printf("the host is not rounding to nearest\n");
    return 1;
  }
  // One reply in eight is a whole number written plainly.
  for (long i = 0; i < count; ++i) {
    if (random_below(8) == 0) {
      compare_whole();
    } else {
      compare(generate());
    }
  }
  std::printf("reply parser differential check: %ld decimal replies compared, %d mismatches\n",
              count, failures);
  return failures == 0 ? 0 : 1;
}
