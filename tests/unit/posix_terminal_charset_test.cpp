// The terminal's character set: the glyphs as a terminal that does not speak UTF-8 gets them,
// and typed bytes of such a terminal as the key decoder reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/terminal_charset.h"

namespace {

using kelvn::posix::TerminalCharset;

std::string glyphs(const TerminalCharset& set, const std::string& bytes) {
  std::string out;
  for (const char b : bytes) set.append_glyph(out, static_cast<std::uint8_t>(b));
  return out;
}

std::string typed(TerminalCharset& set, const std::string& bytes) {
  std::vector<std::uint8_t> out;
  set.read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
  return {out.begin(), out.end()};
}

// A row of the screen with accents, a box corner, a block, ß, a face and a blank.
const std::string screen_bytes = "A\x82\xDA\xDB\xE1\x01\xFF";

TEST(TerminalCharset, GlyphsGoOutInTheSetOrAsAnAsciiStandIn) {
  struct Case {
    const char* codeset;
    std::string sent;
  };
  for (const Case& c : {
           Case{nullptr, "A\xc3\xa9\xe2\x94\x8c\xe2\x96\x88\xc3\x9f\xe2\x98\xba\xc2\xa0"},
           Case{"UTF-8", "A\xc3\xa9\xe2\x94\x8c\xe2\x96\x88\xc3\x9f\xe2\x98\xba\xc2\xa0"},
           Case{"ISO-8859-1", "A\xe9+#\xdfo\xa0"},
           Case{"ANSI_X3.4-1968", "Ae+#Bo "},      // the C locale's ASCII
           Case{"KOI8-R", "Ae\x82\x8d\x42o\x9a"},  // its own box corner and block
           Case{"NO-SUCH-SET", "Ae+#Bo "},
       }) {
    const TerminalCharset set(c.codeset);
    EXPECT_EQ(glyphs(set, screen_bytes), c.sent) << (c.codeset ? c.codeset : "null");
  }
}

TEST(TerminalCharset, NoUtf8ReachesASingleByteSet) {
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "ANSI_X3.4-1968", "KOI8-R", "CP1252"}) {
    const TerminalCharset set(codeset);
    for (int b = 0; b < 256; ++b) {
      std::string out;
      set.append_glyph(out, static_cast<std::uint8_t>(b));
      ASSERT_EQ(out.size(), 1u) << codeset << " " << b;
      // ASCII goes out as ASCII, control codes never.
      if (b >= 0x20 && b < 0x7F) {
        EXPECT_EQ(out[0], static_cast<char>(b)) << codeset;
      }
      EXPECT_GE(static_cast<std::uint8_t>(out[0]), 0x20) << codeset << " " << b;
    }
  }
}

TEST(TerminalCharset, TypedBytesOfTheSetBecomeUtf8) {
  TerminalCharset latin1("ISO-8859-1");
  EXPECT_EQ(typed(latin1, "a\xe9\x1b[D\xdf\r"), "a\xc3\xa9\x1b[D\xc3\x9f\r");
  TerminalCharset ascii("ANSI_X3.4-1968");
  // A byte the set lacks is U+FFFD: no character, but a key all the same ("Hit any key").
  EXPECT_EQ(typed(ascii, "\xe9x\x1b"), "\xef\xbf\xbdx\x1b");
  TerminalCharset utf8;
  EXPECT_EQ(typed(utf8, "\xc3"), "\xc3");  // the decoder waits for the rest itself
  // A set of several bytes a character: one cut between two reads waits for its rest.
  TerminalCharset euc_jp("EUC-JP");
  EXPECT_EQ(typed(euc_jp, "x\xa4"), "x");
  EXPECT_EQ(typed(euc_jp, "\xa2y"), "\xe3\x81\x82y");
  TerminalCharset sjis("SHIFT_JIS");
  EXPECT_EQ(typed(sjis, "\x82\xa0"), "\xe3\x81\x82");  // a second byte in the ASCII range
  EXPECT_EQ(typed(sjis, "\x83\x41"), "\xe3\x82\xa2");
}

}  // namespace
