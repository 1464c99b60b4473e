// Reply parsing: a finished reply line becomes one value per field of the request, or is refused.
//
// Pure code with no platform calls and no floating-point operations: numbers are converted in
// integer arithmetic and come back as IEEE 754 binary32 bit patterns. Conversion errors (6
// "Overflow", 13 "Type mismatch") come back as values for the reply entry to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/decimal_conversion.h"
#include "platform/code_paths.h"

namespace kelvn {

enum class FieldKind : std::uint8_t { text, number };

// A single-precision value held as its bits.
struct Single {
  std::uint32_t bits = 0;
};

// One field's value: a text field is a slice of the reply line; a number field its value.
struct FieldValue {
  std::uint16_t text_start = 0;
  std::uint16_t text_length = 0;
  Single number{};
};

enum class ParseVerdict : std::uint8_t { accepted, refused, conversion_error };

struct ParseResult {
  ParseVerdict verdict = ParseVerdict::refused;
  std::uint16_t error = 0;  // 6 or 13 when verdict is conversion_error
};

// What parse_reply does with any reply but the commonest one, field by field.
ParseResult parse_fields(std::span<const std::uint8_t> line, std::span<const FieldKind> kinds,
                         std::span<FieldValue> values);

// The characters of a number field, by what each is to the parser: the one table of them, which
// the parser and the digits-alone path below both read.
namespace number_chars {

enum class Role : std::uint8_t { other, digit, blank, sign, point, exponent, type };

struct Row {
  std::uint8_t first;
  std::uint8_t last;
  Role role;
};

inline constexpr Row rows[] = {
    {'0', '9', Role::digit},     // the decimal digits, each worth its distance from the first
    {' ', ' ', Role::blank},     // counts for nothing in a decimal number
    {'+', '+', Role::sign},      // before the digits or the exponent's digits
    {'-', '-', Role::sign},      // the same, negative
    {'.', '.', Role::point},     // the decimal point, once
    {'D', 'E', Role::exponent},  // the exponent letters, D and E
    {'d', 'e', Role::exponent},  // the same in lower case
    {'!', '!', Role::type},      // the type suffixes (the parser's table of what each demands)
    {'#', '#', Role::type},     {'%', '%', Role::type},
    {'&', '&', Role::type},  // also what begins an ampersand form
};

// What `c` is; a value outside the bytes (the end of the line) is none of them.
constexpr Role role_of(int c) {
  for (const Row& row : rows)
    if (c >= row.first && c <= row.last) return row.role;
  return Role::other;
}

// The one row of the digits, which are consecutive.
constexpr Row row_of(Role role) {
  for (const Row& row : rows)
    if (row.role == role) return row;
  return {0, 0, Role::other};
}
inline constexpr Row digits = row_of(Role::digit);
inline constexpr std::uint8_t blank = row_of(Role::blank).first;

// The value of a digit, or more than 9 for any other character.
constexpr unsigned digit_value(int c) { return static_cast<unsigned>(c) - digits.first; }
constexpr bool is_digit(int c) { return digit_value(c) <= digits.last - digits.first; }

// No character has two roles, the digits have one row and the blank is one character.
constexpr bool rows_apart() {
  for (int c = 0; c < 256; ++c) {
    int found = 0;
    for (const Row& row : rows) found += c >= row.first && c <= row.last;
    if (found > 1) return false;
    if (role_of(c) == Role::digit && !is_digit(c)) return false;
    if (role_of(c) == Role::blank && c != blank) return false;
  }
  return true;
}
static_assert(rows_apart(), "a character of a number field with two roles");

}  // namespace number_chars

namespace reply_parser_detail {

// The most common reply of all, one number field of digits alone worth less than 2^24, is read
// at the caller with no call and no set-up on a host; the DOS build keeps its code small.
// parse_fields gives the same: no blank, sign, point, exponent or suffix, all the digits kept,
// and a whole number that binary32 holds exactly.
inline constexpr bool plain_digits_path = hosted_fast_paths;
inline constexpr std::size_t most_plain_digits = 8;  // 99999999 still fits in 32 bits

inline bool read_plain_digits(std::span<const std::uint8_t> line, FieldValue& value) {
  if (line.empty() || line.size() > most_plain_digits) return false;
  std::uint32_t whole = 0;
  for (const std::uint8_t c : line) {
    if (!number_chars::is_digit(c)) return false;
    whole = whole * 10 + number_chars::digit_value(c);
  }
  if (whole >= exact_binary32_limit) return false;
  value = FieldValue{};
  value.number.bits = exact_binary32_bits(whole);
  return true;
}

}  // namespace reply_parser_detail

// Splits `line` into the fields of `kinds`, storing one value per field into `values` (which has
// at least kinds.size() entries). Values are only meaningful when the reply is accepted.
inline ParseResult parse_reply(std::span<const std::uint8_t> line, std::span<const FieldKind> kinds,
                               std::span<FieldValue> values) {
  using namespace reply_parser_detail;
  if (plain_digits_path && kinds.size() == 1 && kinds[0] == FieldKind::number && !values.empty() &&
      read_plain_digits(line, values[0]))
    return {ParseVerdict::accepted, 0};
  return parse_fields(line, kinds, values);
}

}  // namespace kelvn
