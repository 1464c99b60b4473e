// The character set in which the terminal shows and sends characters, as the locale names it
// (nl_langinfo(CODESET)): UTF-8, or another set such as ISO-8859-1, KOI8-R or, under the C
// locale, plain ASCII.
//
// In UTF-8 the PC glyphs go out as their Unicode characters. In another set a glyph goes out
// in that set where it has the character and as its plain ASCII stand-in otherwise, so that no
// UTF-8 reaches a terminal that would show it as two or three wrong characters. Typed bytes are
// read in the same set and handed on as UTF-8, the form the key decoder reads; a character cut
// between two reads waits for its rest, and a byte of no character is U+FFFD. Both directions go
// through the C library's iconv; a set that iconv does not know is taken as ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvn::posix {

class TerminalCharset {
 public:
  // UTF-8.
  TerminalCharset() = default;
  // The set named `codeset`; UTF-8 when it is that or null.
  explicit TerminalCharset(const char* codeset);
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;
  ~TerminalCharset();

  bool is_utf8() const { return utf8_; }
  // Appends what draws the glyph of display byte `byte` on the terminal.
  void append_glyph(std::string& out, std::uint8_t byte) const;
  // Appends typed bytes to `out` as UTF-8; a byte that is no character of the set becomes
  // U+FFFD, a key without a PC form.
  void read(std::span<const std::uint8_t> typed, std::vector<std::uint8_t>& out);

 private:
  struct Form {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
  };
  void build_glyphs(const char* codeset);
  // Converts the typed character at the start of `bytes` into `utf8` (`size` bytes of room,
  // then used): its length, 0 when its end has not come yet, -1 when it is none of the set.
  int next_character(std::span<const std::uint8_t> bytes, char* utf8, std::size_t& size) const;
  bool utf8_ = true;
  std::array<Form, 256> glyphs_{};
  void* from_set_ = nullptr;        // the iconv conversion of typed bytes to UTF-8
  std::vector<std::uint8_t> held_;  // the start of a typed character not complete yet
};

}  // namespace kelvn::posix
