#include "platform/posix/cp437.h"

#include <array>
#include <string_view>

#include "platform/pc_glyphs.h"

namespace kelvn::posix {
namespace {

// The ASCII stand-ins of the glyphs that are not ASCII (pc_glyphs.h), eight to a row.
constexpr std::array<std::string_view, 4> stand_ins_low = {
    " oo****.",  // 00h: blank, faces, card suits, bullet
    ".oomfdd*",  // 08h: bullets, circles, male, female, notes, sun
    "><|!PS-|",  // 10h: pointers, arrows, pilcrow, section, bar
    "^v><L-^v",  // 18h: arrows, right angle, pointers
};
constexpr char stand_in_house = '^';  // 7Fh
constexpr std::array<std::string_view, 16> stand_ins_high = {
    "Cueaaaac",   // 80h: accented letters without their accents
    "eeeiiiAA",   // 88h
    "EaAooouu",   // 90h
    "yOUcLYPf",   // 98h: ... cent, pound, yen, peseta, florin
    "aiounNao",   // A0h: ... ordinal indicators
    "?--?\?!<>",  // A8h: inverted marks, not signs, fractions, guillemets
    "###|++++",   // B0h: shades, then box lines: | and - for lines, + for corners and joints
    "++|+++++",   // B8h
    "++++-+++",   // C0h
    "+++++=++",   // C8h
    "++++++++",   // D0h
    "+++#####",   // D8h: corners, then blocks
    "aBGpSsut",   // E0h: Greek letters and mu by the Latin letters they look like
    "FOOd8fen",   // E8h: ... infinity, intersection
    "=+><()/~",   // F0h: identical, plus-minus, comparisons, integral halves, divide, almost
    "o..vn2# ",   // F8h: degree, dots, root, superscripts, square, no-break space
};

}  // namespace

char32_t cp437_glyph(std::uint8_t byte) { return pc_glyph(byte); }

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char cp437_ascii_stand_in(std::uint8_t byte) {
  if (byte < 0x20) return stand_ins_low[byte / 8][byte % 8];
  if (byte == 0x7F) return stand_in_house;
  if (byte < 0x80) return static_cast<char>(byte);
  return stand_ins_high[(byte - 0x80) / 8][byte % 8];
}

void append_glyph_utf8(std::string& out, std::uint8_t byte) { append_utf8(out, pc_glyph(byte)); }

std::optional<std::uint8_t> cp437_from_unicode(char32_t cp) { return pc_byte_of(cp); }

}  // namespace kelvn::posix
