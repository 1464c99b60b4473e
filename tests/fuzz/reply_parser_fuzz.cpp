// libFuzzer target: parse_reply on arbitrary reply bytes and field lists.
//
// The first input byte chooses the fields: bits 0-1 give one to four fields, bits 2-5 their
// kinds (set: number). The remaining bytes are the reply line. Besides the sanitizers, every run
// checks what any caller relies on: verdicts and error numbers that exist, text slices inside the
// line and trimmed outside quotes, finite number values with no -0, and the same answer twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/reply_parser.h"

namespace {

// Stops the run with a message that libFuzzer reports with the input.
void require(bool condition, const char* what) {
  if (!condition) {
    __builtin_printf("reply parser invariant broken: %s\n", what);
    std::abort();
  }
}

// Checks one accepted field.
void check_field(const std::uint8_t* line, std::size_t size, kelvn::FieldKind kind,
                 const kelvn::FieldValue& value) {
  if (kind == kelvn::FieldKind::number) {
    require((value.number.bits & 0x7F800000u) != 0x7F800000u, "number is not finite");
    require(value.number.bits != 0x80000000u, "number is -0");
    return;
  }
  const std::size_t start = value.text_start;
  const std::size_t end = start + value.text_length;
  require(end <= size, "text slice outside the line");
  const bool quoted = start > 0 && line[start - 1] == '"';
  if (value.text_length > 0 && !quoted) {
    require(line[start] != ' ' && line[end - 1] != ' ', "unquoted text keeps a space at an end");
  }
  for (std::size_t i = start; i < end; ++i) {
    require(line[i] != (quoted ? '"' : ','), "text holds its own delimiter");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = 1 + (data[0] & 3u);
  kelvn::FieldKind kinds[4];
  for (std::size_t i = 0; i < count; ++i) {
    kinds[i] = ((data[0] >> (2 + i)) & 1u) != 0 ? kelvn::FieldKind::number : kelvn::FieldKind::text;
  }
  // A copy of exactly the line's size, so that the address sanitizer sees any read past it.
  const std::size_t length = size - 1;
  std::uint8_t* line = static_cast<std::uint8_t*>(std::malloc(length == 0 ? 1 : length));
  if (length > 0) std::memcpy(line, data + 1, length);

  kelvn::FieldValue first[4];
  kelvn::FieldValue second[4];
  const kelvn::ParseResult result =
      kelvn::parse_reply({line, length}, {kinds, count}, {first, count});
  const kelvn::ParseResult again =
      kelvn::parse_reply({line, length}, {kinds, count}, {second, count});

  require(result.verdict == again.verdict && result.error == again.error, "answer changes");
  switch (result.verdict) {
    case kelvn::ParseVerdict::accepted:
      for (std::size_t i = 0; i < count; ++i) {
        check_field(line, length, kinds[i], first[i]);
        require(std::memcmp(&first[i], &second[i], sizeof first[i]) == 0, "value changes");
      }
      [[fallthrough]];
    case kelvn::ParseVerdict::refused:
      require(result.error == 0, "error number without a conversion error");
      break;
    case kelvn::ParseVerdict::conversion_error:
      require(result.error == 6 || result.error == 13, "unknown error number");
      break;
    default:
      require(false, "unknown verdict");
  }
  std::free(line);
  return 0;
}
