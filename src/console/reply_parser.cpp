// Reply parsing: a finished reply line becomes one value per field of the request, or is refused.
//
// Fields are read left to right; after each one only spaces may stand before a comma (when more
// fields follow) or the end of the line (after the last). Text fields are quoted or trimmed
// slices of the line. Number fields are decimal numbers, in which spaces count for nothing, or
// ampersand forms in hexadecimal or octal, each with an optional type suffix. Decimal numbers
// keep 18 significant digits and are rounded to binary64, then every number to binary32.
// Overflow (6) and a failed suffix condition (13) end the parse at once as conversion errors.
// Choice made here: ampersand digits worth more than 32 bits are an overflow (6).
#include "console/reply_parser.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/decimal_conversion.h"
#include "runtime/errors.h"

namespace kelvn {
namespace {

// Significand digits kept exactly; later ones are dropped but still move the point.
constexpr int significand_digits = 18;
// A written exponent counts as at most this much.
constexpr std::int32_t largest_exponent = 32767;

// Stands for the end of the line, which matches no character.
constexpr int end_of_line = -1;

// A type suffix and what it demands of the number before it.
struct TypeSuffix {
  std::uint8_t character;
  bool integer;                 // demands whole-number syntax and a value within the limits
  std::uint32_t most_positive;  // largest value allowed
  std::uint32_t most_negative;  // largest magnitude allowed for a negative value
};

constexpr std::array<TypeSuffix, 4> type_suffixes{{
    {'!', false, 0, 0},                     // single precision: always allowed
    {'#', false, 0, 0},                     // double precision: always allowed
    {'%', true, 32767u, 32768u},            // 16-bit integer
    {'&', true, 2147483647u, 2147483648u},  // 32-bit integer
}};

// The suffixes are the characters that the table of a number's characters names as type letters.
constexpr bool suffixes_are_type_letters() {
  int letters = 0;
  for (const number_chars::Row& row : number_chars::rows)
    if (row.role == number_chars::Role::type) letters += row.last - row.first + 1;
  for (const TypeSuffix& suffix : type_suffixes)
    if (number_chars::role_of(suffix.character) != number_chars::Role::type) return false;
  return letters == static_cast<int>(type_suffixes.size());
}
static_assert(suffixes_are_type_letters(), "a type suffix that is not a type letter, or one more");

// A radix letter of an ampersand form and the bits that one digit of it carries.
struct Radix {
  std::uint8_t letter;
  std::uint8_t bits_per_digit;
};

constexpr Radix octal_radix{'O', 3};
constexpr std::array<Radix, 2> radixes{{
    {'H', 4},     // hexadecimal
    octal_radix,  // octal; also the radix when no letter follows the ampersand
}};

// A reply line and the scan position in it.
class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> line) : line_(line) {}

  // The character at the position, or end_of_line.
  int peek() const { return position_ < line_.size() ? line_[position_] : end_of_line; }
  // Moves past the character at the position.
  void advance() { ++position_; }
  // Moves past any spaces at the position.
  void skip_spaces() {
    while (peek() == number_chars::blank) advance();
  }
  // Moves past the character at the position when it is `c`, and says whether it was.
  bool take(int c) {
    if (peek() != c) return false;
    advance();
    return true;
  }
  // The index of the scan position in the line.
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> line_;
  std::size_t position_ = 0;
};

// The outcome of one field: accepted so far, refused, or a conversion error.
constexpr ParseResult accepted() { return {ParseVerdict::accepted, 0}; }
constexpr ParseResult refused() { return {ParseVerdict::refused, 0}; }
constexpr ParseResult conversion_error(std::uint16_t error) {
  return {ParseVerdict::conversion_error, error};
}

// Upper-case for ASCII letters; letters in numbers count in either case.
constexpr int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// An exponent letter, found in either case from the first row of them, which is in upper case.
constexpr number_chars::Row exponent_letters = number_chars::row_of(number_chars::Role::exponent);
constexpr bool is_exponent_letter(int c) {
  return static_cast<unsigned>(upper(c) - exponent_letters.first) <=
         static_cast<unsigned>(exponent_letters.last - exponent_letters.first);
}
constexpr bool exponent_letters_in_either_case() {
  for (int c = 0; c < 256; ++c)
    if (is_exponent_letter(c) != (number_chars::role_of(c) == number_chars::Role::exponent))
      return false;
  return true;
}
static_assert(exponent_letters_in_either_case(), "the exponent letters are not one pair of cases");

// The value of a hexadecimal digit, or 16 for anything else.
unsigned digit_value(int c) {
  if (number_chars::is_digit(c)) return number_chars::digit_value(c);
  const int letter = upper(c);
  if (letter >= 'A' && letter <= 'F') return static_cast<unsigned>(letter - 'A' + 10);
  return 16;
}

using number_chars::is_digit;

// The type suffix that c stands for, if any.
const TypeSuffix* find_suffix(int c) {
  for (const TypeSuffix& suffix : type_suffixes) {
    if (suffix.character == c) return &suffix;
  }
  return nullptr;
}

// Whether a signed magnitude lies within a suffix's limits.
bool within(const TypeSuffix& suffix, bool negative, std::uint64_t magnitude) {
  return magnitude <= (negative ? suffix.most_negative : suffix.most_positive);
}

// Stores a binary32 result, or reports its overflow.
ParseResult store_single(Binary32 single, FieldValue& value) {
  if (single.overflow) return conversion_error(err::overflow);
  value.number.bits = single.bits;
  return accepted();
}

// ---- Text fields ----

// Reads a quoted text up to its closing quote (or the end), or an unquoted text up to the next
// comma (or the end) less its trailing spaces.
void read_text(Scanner& scanner, FieldValue& value) {
  scanner.skip_spaces();
  if (scanner.take('"')) {
    const std::size_t start = scanner.position();
    while (scanner.peek() != '"' && scanner.peek() != end_of_line) scanner.advance();
    value.text_start = static_cast<std::uint16_t>(start);
    value.text_length = static_cast<std::uint16_t>(scanner.position() - start);
    scanner.take('"');
    return;
  }
  const std::size_t start = scanner.position();
  std::size_t end = start;
  while (scanner.peek() != ',' && scanner.peek() != end_of_line) {
    const bool space = scanner.peek() == ' ';
    scanner.advance();
    if (!space) end = scanner.position();
  }
  value.text_start = static_cast<std::uint16_t>(start);
  value.text_length = static_cast<std::uint16_t>(end - start);
}

// ---- Decimal numbers ----

// The parts of a decimal number as written.
struct DecimalNumber {
  bool negative = false;
  std::uint64_t significand = 0;  // at most 18 digits, leading zeros left out
  std::int32_t scale = 0;         // power of ten from the point and from dropped digits
  std::int32_t exponent = 0;      // the written exponent, limited to +-32767
  bool whole = true;              // written without a point and without an exponent letter
};

// Reads digits with at most one point; spaces anywhere in between count for nothing.
void read_significand(Scanner& scanner, DecimalNumber& number) {
  int kept = 0;
  bool point = false;
  for (;;) {
    scanner.skip_spaces();
    if (!point && scanner.take('.')) {
      point = true;
      number.whole = false;
      continue;
    }
    const int c = scanner.peek();
    if (!is_digit(c)) return;
    scanner.advance();
    const unsigned digit = number_chars::digit_value(c);
    if (kept == 0 && digit == 0) {
      if (point) --number.scale;  // a leading zero only moves the point
    } else if (kept < significand_digits) {
      number.significand = number.significand * 10 + digit;
      ++kept;
      if (point) --number.scale;
    } else if (!point) {
      ++number.scale;  // a dropped digit before the point still counts a power of ten
    }
  }
}

// Reads an exponent letter, E or D, with its sign and digits; the letter alone means 0.
void read_exponent(Scanner& scanner, DecimalNumber& number) {
  scanner.skip_spaces();
  if (!is_exponent_letter(scanner.peek())) return;
  scanner.advance();
  number.whole = false;
  scanner.skip_spaces();
  const bool negative = scanner.take('-');
  if (!negative) scanner.take('+');
  std::int32_t magnitude = 0;
  for (;;) {
    scanner.skip_spaces();
    const int c = scanner.peek();
    if (!is_digit(c)) break;
    scanner.advance();
    magnitude = magnitude * 10 + static_cast<std::int32_t>(number_chars::digit_value(c));
    if (magnitude > largest_exponent) magnitude = largest_exponent;
  }
  number.exponent = negative ? -magnitude : magnitude;
}

// Whether a decimal number meets a suffix's condition; whole numbers with dropped digits have at
// least 19 digits and so lie beyond every integer suffix.
bool meets(const TypeSuffix& suffix, const DecimalNumber& number) {
  if (!suffix.integer) return true;
  return number.whole && number.scale == 0 && within(suffix, number.negative, number.significand);
}

// A whole number below 2^31 is exact in binary64, so its one rounding to single is that of the
// integer: the short way to the same bits. Only on a host: the DOS build keeps its code small,
// and there the long way costs little beside a DOS call per byte.
constexpr bool short_integer_path = hosted_fast_paths;

bool is_short_integer(const DecimalNumber& number, std::int32_t power) {
  if constexpr (short_integer_path) return power == 0 && number.significand <= 0x7FFFFFFFu;
  return false;
}

// Reads a decimal number, its suffix after any spaces, and rounds it to double, then single.
ParseResult read_decimal_number(Scanner& scanner, FieldValue& value) {
  DecimalNumber number;
  scanner.skip_spaces();
  number.negative = scanner.take('-');
  if (!number.negative) scanner.take('+');
  read_significand(scanner, number);
  read_exponent(scanner, number);
  const std::int32_t power = number.scale + number.exponent;
  const bool short_integer = is_short_integer(number, power);
  const Binary64 converted =
      short_integer ? Binary64{} : decimal_to_binary64(number.negative, number.significand, power);
  if (converted.overflow) return conversion_error(err::overflow);
  scanner.skip_spaces();
  if (const TypeSuffix* suffix = find_suffix(scanner.peek())) {
    scanner.advance();
    if (!meets(*suffix, number)) return conversion_error(err::type_mismatch);
  }
  if (short_integer) {
    const auto magnitude = static_cast<std::int32_t>(number.significand);
    return store_single(integer_to_binary32(number.negative ? -magnitude : magnitude), value);
  }
  return store_single(binary64_to_binary32(converted.bits), value);
}

// ---- Ampersand forms ----

// The radix that the character after the ampersand names; octal when it names none, in which
// case the character is left for the digits.
Radix read_radix(Scanner& scanner) {
  const int letter = upper(scanner.peek());
  for (const Radix& radix : radixes) {
    if (radix.letter == letter) {
      scanner.advance();
      return radix;
    }
  }
  return octal_radix;
}

// Whether an ampersand form meets a suffix's condition: "&" judges its digits as an unsigned
// number with the sign put before them, "%" the value as read.
bool meets(const TypeSuffix& suffix, bool negative, std::uint64_t digits, std::int32_t as_read) {
  if (!suffix.integer) return true;
  if (suffix.character == '&') return within(suffix, negative, digits);
  const std::uint32_t pattern = static_cast<std::uint32_t>(as_read);
  return within(suffix, as_read < 0, as_read < 0 ? 0u - pattern : pattern);
}

// Reads an ampersand form and its suffix, with no spaces anywhere, and rounds it to single.
ParseResult read_ampersand_number(Scanner& scanner, FieldValue& value) {
  const Radix radix = read_radix(scanner);
  const bool negative = scanner.take('-');
  if (!negative) scanner.take('+');
  const unsigned base = 1u << radix.bits_per_digit;
  std::uint64_t digits = 0;
  for (unsigned digit = digit_value(scanner.peek()); digit < base;
       digit = digit_value(scanner.peek())) {
    scanner.advance();
    digits = (digits << radix.bits_per_digit) | digit;
    if (digits > 0xFFFFFFFFu) return conversion_error(err::overflow);
  }
  // The sign negates in 32-bit two's complement; a pattern with no upper bits reads as 16-bit
  // unless an ampersand follows.
  const std::uint32_t pattern =
      negative ? 0u - static_cast<std::uint32_t>(digits) : static_cast<std::uint32_t>(digits);
  const bool short_form = (pattern >> 16) == 0 && scanner.peek() != '&';
  const std::int32_t as_read = short_form
                                   ? static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern))
                                   : static_cast<std::int32_t>(pattern);
  if (const TypeSuffix* suffix = find_suffix(scanner.peek())) {
    scanner.advance();
    if (!meets(*suffix, negative, digits, as_read)) return conversion_error(err::type_mismatch);
  }
  return store_single(integer_to_binary32(as_read), value);
}

// ---- Fields ----

// Reads a number field: an ampersand form or a decimal number.
ParseResult read_number(Scanner& scanner, FieldValue& value) {
  scanner.skip_spaces();
  if (scanner.take('&')) return read_ampersand_number(scanner, value);
  return read_decimal_number(scanner, value);
}

// Reads one field by its kind.
ParseResult read_field(Scanner& scanner, FieldKind kind, FieldValue& value) {
  if (kind == FieldKind::number) return read_number(scanner, value);
  read_text(scanner, value);
  return accepted();
}

// After a field: a comma when more fields follow, else the end of the line.
bool field_check(Scanner& scanner, bool last) {
  scanner.skip_spaces();
  if (last) return scanner.peek() == end_of_line;
  return scanner.take(',');
}

}  // namespace

// Reads the fields in order and stops at the first that fails.
ParseResult parse_fields(std::span<const std::uint8_t> line, std::span<const FieldKind> kinds,
                         std::span<FieldValue> values) {
  // Slices are 16-bit; a reply is at most 255 characters in any case.
  if (line.size() > 0xFFFFu || values.size() < kinds.size()) return refused();
  Scanner scanner(line);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    values[i] = FieldValue{};
    const ParseResult field = read_field(scanner, kinds[i], values[i]);
    if (field.verdict != ParseVerdict::accepted) return field;
    if (!field_check(scanner, i + 1 == kinds.size())) return refused();
  }
  if (kinds.empty() && !field_check(scanner, true)) return refused();
  return accepted();
}

}  // namespace kelvn
