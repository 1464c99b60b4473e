/*
 * Turns terminal operations into escape sequences and appends them to a string the caller owns, so
 * nothing here writes to a descriptor or reads an answer. The string must outlive the object,
 * which holds only a reference to it. No cursor position or colour is remembered, so the bytes
 * take effect in call order.
 */
#include "platform/posix/ecma48.h"

#include <array>

#include "platform/posix/cp437.h"

namespace kelvn::posix {
namespace {

// PC colour numbers (blue in bit 0, red in bit 2) to the ANSI ones (red in bit 0, blue in 2).
constexpr std::array<char, 8> ansi_colour = {'0', '4', '2', '6', '1', '5', '3', '7'};

// DECSCUSR parameters of the styles.
constexpr std::array<char, 3> style_parameter = {'0', '3', '1'};

// Collects the digits lowest first, then appends them in reverse: 25 is stored as 5, 2 and written
// as "25". The do loop makes 0 come out as "0"; n must not be negative.
void number(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

}  // namespace

void Ecma48::csi(int n, char final) {
  out_ += "\x1b[";
  number(out_, n);
  out_ += final;
}

void Ecma48::move_to(int row, int column) {
  out_ += "\x1b[";
  number(out_, row);
  out_ += ';';
  number(out_, column);
  out_ += 'H';
}

void Ecma48::csi_count(int n, char final) {
  out_ += "\x1b[";
  if (n != 1) number(out_, n);
  out_ += final;
}

void Ecma48::cursor_up(int n) { csi_count(n, 'A'); }
void Ecma48::cursor_down(int n) { csi_count(n, 'B'); }
void Ecma48::cursor_forward(int n) { csi_count(n, 'C'); }
void Ecma48::cursor_back(int n) { csi_count(n, 'D'); }
void Ecma48::backspace() { out_ += '\b'; }

void Ecma48::attribute(std::uint8_t a) {
  if (a == 7) {
    out_ += "\x1b[0m";
    return;
  }
  // The leading 0 resets earlier renditions, so each attribute stands alone. For 1Eh, bit 3 picks
  // 9, colour 6 maps to 3 and background 1 to 4, giving ESC [0;93;44m.
  out_ += "\x1b[0;";
  // Bright foreground colours are the 90s; the background's top bit (blink on the PC) is left.
  out_ += (a & 0x08) ? '9' : '3';
  out_ += ansi_colour[a & 7];
  out_ += ";4";
  out_ += ansi_colour[(a >> 4) & 7];
  out_ += 'm';
}

void Ecma48::glyph(std::uint8_t byte, const TerminalCharset* set) {
  if (set) {
    set->append_glyph(out_, byte);
    return;
  }
  append_glyph_utf8(out_, byte);
}

void Ecma48::cursor_visible(bool on) { out_ += on ? "\x1b[?25h" : "\x1b[?25l"; }

void Ecma48::cursor_style(CursorStyle style) {
  out_ += "\x1b[";
  // Indexed by the enumerator's value, so the table must keep the order of CursorStyle.
  out_ += style_parameter[static_cast<int>(style)];
  out_ += " q";
}

void Ecma48::reported_cursor_style(int parameter) {
  out_ += "\x1b[";
  number(out_, parameter);
  out_ += " q";
}

// With no modes the loop is skipped, leaving just the style request and DA1.
void Ecma48::query_cursor_style() { query_settings({}); }

void Ecma48::query_settings(std::span<const PrivateMode> modes) {
  out_ += "\x1bP$q q\x1b\\";
  for (const PrivateMode mode : modes) {
    out_ += "\x1b[?";
    number(out_, static_cast<int>(mode));
    out_ += "$p";
  }
  // Must stay last, since its answer marks the end of the replies.
  out_ += "\x1b[c";
}

void Ecma48::private_mode(PrivateMode mode, bool on) {
  out_ += "\x1b[?";
  number(out_, static_cast<int>(mode));
  out_ += on ? 'h' : 'l';
}

void Ecma48::keypad_application(bool on) { out_ += on ? "\x1b=" : "\x1b>"; }

void Ecma48::autowrap(bool on) { out_ += on ? "\x1b[?7h" : "\x1b[?7l"; }

void Ecma48::scroll_region(int top, int bottom) {
  out_ += "\x1b[";
  number(out_, top);
  out_ += ';';
  number(out_, bottom);
  out_ += 'r';
}

void Ecma48::reset_scroll_region() { out_ += "\x1b[r"; }

void Ecma48::line_feed() { out_ += '\n'; }

void Ecma48::carriage_return() { out_ += '\r'; }

void Ecma48::erase_display() { csi(2, 'J'); }

void Ecma48::erase_to_end_of_line() { out_ += "\x1b[K"; }

void Ecma48::bell() { out_ += '\a'; }

}  // namespace kelvn::posix
