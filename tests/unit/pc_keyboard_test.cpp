// The BIOS keyboard rules for make codes and the PC glyph table, which the Windows machine reads
// its keys and draws its cells by.
#include <gtest/gtest.h>

#include <optional>

#include "platform/pc_glyphs.h"
#include "platform/pc_keyboard.h"
#include "system_cp437.h"

namespace kelvn {
namespace {

// Runs a table of keystrokes through bios_key and compares the results, then checks pc_glyph and
// pc_byte_of against the system's converter; the two tests share nothing. A row holds the
// keystroke, whether the enhanced keyboard functions are in use, and the expected key, with an
// empty one for strokes that must give no key. The small builders below keep the rows short.
struct KeyCase {
  const char* name;
  Keystroke stroke;
  bool enhanced;
  std::optional<Key> key;
};

// A key for which the layout supplies a character; the four flags are grey, Shift, Ctrl and Alt.
Keystroke ch(std::uint8_t make, std::uint8_t c) { return {make, c, false, false, false, false}; }
Keystroke plain(std::uint8_t make) { return {make, std::nullopt, false, false, false, false}; }
// A grey key shares its make code with a keypad key, and only the third member tells them apart.
Keystroke grey(std::uint8_t make) { return {make, std::nullopt, true, false, false, false}; }
// Works on its own copy and sets all three shift states, leaving the make code, the character and
// the grey mark alone.
Keystroke with(Keystroke k, bool shift, bool ctrl, bool alt) {
  k.shift = shift;
  k.ctrl = ctrl;
  k.alt = alt;
  return k;
}

// A key is its character byte and then its scan byte. Grey Home gives E0h 47h on the enhanced
// functions but 00h 47h on the standard ones. Alt alone drops the layout's character, so Alt-X
// gives 00h 2Dh, while Ctrl and Alt together, as AltGr sends them, keep it.
const KeyCase key_cases[] = {
    {"a letter", ch(0x1E, 'a'), true, Key{'a', 0x1E}},
    {"Ctrl-C as a key", with(ch(0x2E, 0x03), false, true, false), true, Key{0x03, 0x2E}},
    {"Enter", ch(0x1C, 0x0D), true, Key{0x0D, 0x1C}},
    {"grey Enter", {0x1C, 0x0D, true, false, false, false}, true, Key{0x0D, 0xE0}},
    {"grey Enter, standard functions",
     {0x1C, 0x0D, true, false, false, false},
     false,
     Key{0x0D, 0x1C}},
    {"Ctrl-Enter", with(ch(0x1C, 0x0A), false, true, false), true, Key{0x0A, 0x1C}},
    {"Esc without a character from the layout", plain(0x01), true, Key{0x1B, 0x01}},
    {"keypad Home", plain(0x47), true, Key{0x00, 0x47}},
    {"grey Home", grey(0x47), true, Key{0xE0, 0x47}},
    {"grey Home, standard functions", grey(0x47), false, Key{0x00, 0x47}},
    {"grey Del", grey(0x53), true, Key{0xE0, 0x53}},
    {"Ctrl-Left", with(grey(0x4B), false, true, false), true, Key{0xE0, 0x73}},
    {"Ctrl-Up only on the enhanced keyboard", with(grey(0x48), false, true, false), false,
     std::nullopt},
    {"Alt-Left", with(grey(0x4B), false, false, true), true, Key{0x00, 0x9B}},
    {"keypad digit with NumLock", ch(0x47, '7'), true, Key{'7', 0x47}},
    {"Alt with the keypad composes", with(plain(0x47), false, false, true), true, std::nullopt},
    {"F1", plain(0x3B), true, Key{0x00, 0x3B}},
    {"Shift-F1", with(plain(0x3B), true, false, false), true, Key{0x00, 0x54}},
    {"F12", plain(0x58), true, Key{0x00, 0x86}},
    {"F12 lacks on the standard functions", plain(0x58), false, std::nullopt},
    {"Shift-Tab", with(ch(0x0F, 0x09), true, false, false), true, Key{0x00, 0x0F}},
    {"Tab", ch(0x0F, 0x09), true, Key{0x09, 0x0F}},
    {"Ctrl-2", with(plain(0x03), false, true, false), true, Key{0x00, 0x03}},
    {"Shift-2 on a layout that gives a quote", with(ch(0x03, '"'), true, false, false), true,
     Key{'"', 0x03}},
    {"Alt-X", with(ch(0x2D, 'x'), false, false, true), true, Key{0x00, 0x2D}},
    {"Alt-1", with(ch(0x02, '1'), false, false, true), true, Key{0x00, 0x78}},
    {"Alt-=", with(ch(0x0D, '='), false, false, true), true, Key{0x00, 0x83}},
    {"AltGr gives the layout's character", with(ch(0x10, '@'), false, true, true), true,
     Key{'@', 0x10}},
    {"Shift alone", plain(0x2A), true, std::nullopt},
    {"Ctrl-Break's key", with(plain(0x46), false, true, false), true, std::nullopt},
    {"the Windows key", grey(0x5B), true, std::nullopt},
    {"a key without make code or character", plain(0x00), true, std::nullopt},
};

// The trace names the row, since the keys themselves would say little in a failure.
TEST(PcKeyboard, MakeCodesAndShiftStatesGiveTheBiosKeys) {
  for (const KeyCase& c : key_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bios_key(c.stroke, c.enhanced), c.key);
  }
}

// The shared glyph table against the C library's own CP437 converter, both ways, from 20h up:
// the converter gives 01h to 1Fh and 7Fh as control codes, not as the PC's picture glyphs.
TEST(PcGlyphs, FollowTheSystemsCp437Converter) {
  const iconv_t cd = system_cp437::open();
  ASSERT_TRUE(system_cp437::available(cd)) << "the C library has no CP437 converter";
  // An int counter, because a byte could never pass FFh and the loop would not end.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    const char32_t reference = system_cp437::code_point(cd, static_cast<std::uint8_t>(b));
    // A zero is no usable reference, so the test stops before comparing against it.
    ASSERT_NE(reference, 0u) << b;
    EXPECT_EQ(static_cast<char32_t>(pc_glyph(static_cast<std::uint8_t>(b))), reference) << b;
    // The way back must give the same byte, so no two bytes in this range may share a glyph.
    EXPECT_EQ(pc_byte_of(reference), b) << b;
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace kelvn
