// The PC character set (code page 437) on a Unicode terminal: the glyph of every byte, the
// UTF-8 bytes that draw it, its ASCII stand-in, and the byte that a typed Unicode character
// stands for. The glyphs and the typed bytes are the shared table's (platform/pc_glyphs.h);
// what is the terminal's own here is UTF-8 and the ASCII stand-ins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvn::posix {

// The Unicode code point drawn for a display byte; the 256 glyphs of the PC character set.
char32_t cp437_glyph(std::uint8_t byte);

// A plain ASCII character that stands for the glyph of `byte` on a terminal whose character
// set lacks it: the letter without its accent, + - | for box lines, # for blocks and shades.
char cp437_ascii_stand_in(std::uint8_t byte);

// Appends the UTF-8 form of the glyph of `byte` to `out`.
void append_glyph_utf8(std::string& out, std::uint8_t byte);

// The byte a typed character becomes, or nothing when the character set has no such character.
// The glyphs of the control codes 00h to 1Fh are display forms only: typed, they would act as
// editing keys, so they are not taken from input.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kelvn::posix
