// The PC character set on a Unicode terminal: the glyph table against the system's own CP437
// converter, and the way back from typed characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/cp437.h"
#include "system_cp437.h"

namespace {

using kelvn::posix::cp437_from_unicode;
using kelvn::posix::cp437_glyph;

TEST(Cp437, GlyphsFrom20hToFFhAreThoseOfTheSystemConverter) {
  const iconv_t cd = system_cp437::open();
  ASSERT_TRUE(system_cp437::available(cd)) << "the C library has no CP437 converter";
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;  // the converter has the control code; the PC shows a house
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(b)),
              system_cp437::code_point(cd, static_cast<std::uint8_t>(b)))
        << std::hex << b << "h";
  }
  iconv_close(cd);
}

TEST(Cp437, ControlCodesShowThePcPictureGlyphs) {
  const std::u32string pictures = U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  ASSERT_EQ(pictures.size(), 31u);
  for (int b = 1; b < 0x20; ++b)
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(b)), pictures[b - 1]) << b;
  EXPECT_EQ(cp437_glyph(0x7F), U'⌂');
  EXPECT_EQ(cp437_glyph(0x00), U' ');
}

TEST(Cp437, TypedCharactersFindTheirByte) {
  // Every glyph from 20h up is typed back as its own byte.
  for (int b = 0x20; b <= 0xFF; ++b)
    EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(b))), b) << b;
  EXPECT_FALSE(cp437_from_unicode(U'€'));
  EXPECT_FALSE(cp437_from_unicode(U'☺'));  // a display form of Ctrl-A, not a typed character
  EXPECT_FALSE(cp437_from_unicode(0x1F600));
}

TEST(Cp437, AsciiStandInsArePrintableAndAsciiStandsForItself) {
  for (int b = 0; b < 256; ++b) {
    const char c = kelvn::posix::cp437_ascii_stand_in(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << std::hex << b << "h";
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(c, static_cast<char>(b));
    }
  }
  // Spot checks across the table's rows, where an off-by-one row would show.
  const std::string some = {kelvn::posix::cp437_ascii_stand_in(0x82),   // é
                            kelvn::posix::cp437_ascii_stand_in(0x9A),   // Ü
                            kelvn::posix::cp437_ascii_stand_in(0xA4),   // ñ
                            kelvn::posix::cp437_ascii_stand_in(0xB3),   // │
                            kelvn::posix::cp437_ascii_stand_in(0xC4),   // ─
                            kelvn::posix::cp437_ascii_stand_in(0xDA),   // ┌
                            kelvn::posix::cp437_ascii_stand_in(0xDB),   // █
                            kelvn::posix::cp437_ascii_stand_in(0xE1),   // ß
                            kelvn::posix::cp437_ascii_stand_in(0xF8),   // °
                            kelvn::posix::cp437_ascii_stand_in(0x1A)};  // →
  EXPECT_EQ(some, "eUn|-+#Bo>");
}

TEST(Cp437, Utf8Forms) {
  std::string out;
  kelvn::posix::append_glyph_utf8(out, 'A');
  kelvn::posix::append_glyph_utf8(out, 0x82);  // é
  kelvn::posix::append_glyph_utf8(out, 0xDA);  // ┌
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x94\x8c");
}

}  // namespace
