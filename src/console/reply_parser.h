// Reply parsing: a finished reply line becomes one value per field of the request, or is refused.
//
// Pure code with no platform calls and no floating-point operations: numbers are converted in
// integer arithmetic and come back as IEEE 754 binary32 bit patterns. Conversion errors (6
// "Overflow", 13 "Type mismatch") come back as values for the reply entry to show.
#pragma once

#include <cstdint>
#include <span>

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

// Splits `line` into the fields of `kinds`, storing one value per field into `values` (which has
// at least kinds.size() entries). Values are only meaningful when the reply is accepted.
ParseResult parse_reply(std::span<const std::uint8_t> line, std::span<const FieldKind> kinds,
                        std::span<FieldValue> values);

}  // namespace kelvn
