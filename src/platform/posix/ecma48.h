// The control functions sent to the terminal (ECMA-48 and the DEC private modes that common
// terminals share), written as bytes to an output it is given, so that tests can capture them.
// This is the only place that knows their byte forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/posix/terminal_charset.h"

namespace kelvn::posix {

enum class CursorStyle : std::uint8_t {
  terminal_default,  // the style the user's terminal is set to
  underline,         // blinking underline, as the PC shows the overwrite cursor
  block,             // blinking block, for insert mode
};

// DEC private modes by their numbers, as DECSET, DECRST and DECRQM name them.
enum class PrivateMode : int {
  autowrap = 7,              // DECAWM
  cursor_visible = 25,       // DECTCEM
  keypad_application = 66,   // DECNKM, the state that DECKPAM and DECKPNM set
  meta_sends_escape = 1036,  // xterm: the Meta key sends Esc before the key
  alt_sends_escape = 1039,   // xterm: the same for an Alt key that is not the Meta key
};

class Ecma48 {
 public:
  explicit Ecma48(std::string& out) : out_(out) {}

  // CUP: the cursor to a row and column counted from 1.
  void move_to(int row, int column);
  // CUU, CUD, CUF, CUB: the cursor up, down, right or left by n >= 1 (the count left out for 1).
  void cursor_up(int n);
  void cursor_down(int n);
  void cursor_forward(int n);
  void cursor_back(int n);
  // BS: one column left, not past the first.
  void backspace();
  // Bytes that an Ecma48 wrote into another string (a trial), sent as they are.
  void append(const std::string& written) { out_ += written; }
  // SGR for a PC attribute: attribute 7 is the terminal's own colours, others the 16 colours.
  void attribute(std::uint8_t pc_attr);
  // The PC glyph of a display byte in the terminal's character set (UTF-8 without one).
  void glyph(std::uint8_t byte, const TerminalCharset* set = nullptr);
  // DECTCEM: shows or hides the cursor.
  void cursor_visible(bool on);
  // DECSCUSR.
  void cursor_style(CursorStyle style);
  // DECSCUSR with a parameter the terminal reported as its own style (0 to 6).
  void reported_cursor_style(int parameter);
  // DECRQSS for DECSCUSR, the terminal's cursor style, then DA1, which every terminal
  // answers: the answer to the second one ends the wait for the first.
  void query_cursor_style();
  // The same, with a DECRQM for each of the DEC private `modes` between the two.
  void query_settings(std::span<const PrivateMode> modes);
  // DECSET / DECRST of a DEC private mode.
  void private_mode(PrivateMode mode, bool on);
  // DECKPAM / DECKPNM: the numeric keypad sends application sequences (ESC O M for Enter, ...)
  // rather than the characters on its keys.
  void keypad_application(bool on);
  // DECAWM: automatic wrap at the right margin.
  void autowrap(bool on);
  // DECSTBM with rows counted from 1; reset() gives the whole screen back (and homes the cursor).
  void scroll_region(int top, int bottom);
  void reset_scroll_region();
  // LF: down one row, scrolling the region at its bottom margin.
  void line_feed();
  // CR: to column 1.
  void carriage_return();
  // ED 2: erases the whole display.
  void erase_display();
  // EL 0: erases from the cursor to the end of its line, in the colours set; the cursor stays.
  void erase_to_end_of_line();
  // BEL.
  void bell();

 private:
  void csi(int n, char final);
  // CSI with the count left out where it is 1, the default.
  void csi_count(int n, char final);
  std::string& out_;
};

}  // namespace kelvn::posix
