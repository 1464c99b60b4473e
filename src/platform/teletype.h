// The BIOS video rules that change the display buffer: the teletype (int 10h function 0Eh),
// through which DOS writes the console, and the write of a character and attribute (function
// 09h). They are the one home of these rules: every machine that keeps a display buffer (the
// simulated PC, the host, the model that native DOS keeps of its screen) applies them here.
//
// Platform-neutral and free of OS calls. Carriage return goes to column 0, line feed to
// the next row, scrolling the whole display at its last row; backspace moves left without
// erasing; the bell moves nothing; every other byte is stored as a glyph at the cursor, keeping
// the cell's attribute, and the cursor wraps to the next row after the last column.
#pragma once

#include <cstdint>

#include "platform/display_buffer.h"
#include "platform/machine.h"

namespace kelvn {

// What writing one byte did besides moving the cursor, for a platform to act on.
enum class TeletypeEffect : std::uint8_t {
  none,      // the cursor moved or a glyph was stored
  bell,      // the byte was the bell; the platform sounds it
  scrolled,  // the whole display moved up one row
};

// Writes `ch` onto `display` at `cursor` by the teletype rules and moves `cursor`.
TeletypeEffect teletype(DisplayBuffer& display, CursorPos& cursor, std::uint8_t ch);

// Inline, so that a machine which does not use a rule does not carry it.

// True when writing `ch` at `cursor` by the teletype rules will scroll the whole display, so that
// a platform can bring its view up to date before the scroll.
inline bool teletype_scrolls(const DisplayBuffer& display, CursorPos cursor, std::uint8_t ch) {
  if (cursor.row + 1 < display.rows()) return false;
  switch (ch) {
    case 10:
      return true;
    case 7:
    case 8:
    case 13:
      return false;
    default:
      // A glyph in the last column wraps to the next row.
      return cursor.column + 1 >= display.columns();
  }
}

// Stores `count` copies of the character and attribute from `cursor` on, row after row, up to
// the end of the display (int 10h function 09h). The cursor does not move.
inline void write_char_attr(DisplayBuffer& display, CursorPos cursor, std::uint8_t ch,
                            std::uint8_t attr, std::uint16_t count) {
  int row = cursor.row;
  int column = cursor.column;
  for (; count > 0 && row < display.rows(); --count) {
    display.put(row, column, Cell{ch, attr});
    if (++column == display.columns()) {
      column = 0;
      ++row;
    }
  }
}

}  // namespace kelvn
