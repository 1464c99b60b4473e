#include "runtime/byte_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelvn {
namespace {

using Small = ByteString<char, 8>;

Small made_of(std::string_view text) {
  Small s;
  for (const char c : text) s.append(c);
  return s;
}

// Out of line, so that the compiler does not fold a call that is to stop into one it warns of.
[[gnu::noinline]] void put(Small& s, std::uint16_t at, std::string_view bytes, bool insert) {
  s.put(at, bytes.data(), static_cast<std::uint16_t>(bytes.size()), insert);
}

TEST(ByteString, PutsBytesInPlaceOrBetween) {
  struct Case {
    const char* before;
    std::uint16_t at;
    const char* bytes;
    bool insert;
    const char* after;
  };
  const Case cases[] = {
      {"", 0, "ab", true, "ab"},               // into an empty string
      {"abcd", 0, "XY", true, "XYabcd"},       // before the first byte
      {"abcd", 2, "XY", true, "abXYcd"},       // between
      {"abcd", 4, "XYZW", true, "abcdXYZW"},   // at the end, up to the room
      {"abcd", 1, "XY", false, "aXYd"},        // in place
      {"abcd", 3, "XYZ", false, "abcXYZ"},     // in place and past the end
      {"abcd", 4, "XYZW", false, "abcdXYZW"},  // at the end, up to the room
  };
  for (const Case& c : cases) {
    Small s = made_of(c.before);
    const auto count = static_cast<std::uint16_t>(std::string_view(c.bytes).size());
    EXPECT_EQ(s.length_after_put(c.at, count, c.insert), std::string_view(c.after).size());
    put(s, c.at, c.bytes, c.insert);
    EXPECT_EQ(s.view(), c.after) << c.before << (c.insert ? " insert " : " overwrite ") << c.bytes;
  }
}

// The tests' build of the core has the checks on, as debug and sanitized builds do: bytes past
// the room, or a place past the bytes in use, stop the program before anything is written.
TEST(ByteStringDeathTest, StopsAtBytesPastTheRoom) {
  static_assert(checked_build, "the tests' build of the core checks its callers");
  Small full = made_of("abcdefgh");
  EXPECT_EQ(full.room(), 0);
  EXPECT_DEATH(full.append('x'), "");
  Small half = made_of("abcd");
  EXPECT_DEATH(put(half, 0, "12345", true), "");
  EXPECT_DEATH(put(half, 5, "1", true), "");
  EXPECT_DEATH(put(half, 2, "1234567", false), "");
  EXPECT_DEATH(put(half, 5, "1", false), "");
  put(half, 2, "123456", false);  // up to the room is allowed
  EXPECT_EQ(half.view(), "ab123456");
}

}  // namespace
}  // namespace kelvn
