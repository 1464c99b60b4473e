#include "platform/teletype.h"

namespace kelvn {
namespace {

// Column 0 of the next row; on the last row the whole display scrolls up, and the new row takes
// the attribute of the cell under the cursor, as the BIOS fills it.
TeletypeEffect next_row(DisplayBuffer& display, CursorPos& cursor) {
  const std::uint8_t attr = display.at(cursor.row, cursor.column).attr;
  cursor.column = 0;
  const int last_row = display.rows() - 1;
  if (cursor.row < last_row) {
    ++cursor.row;
    return TeletypeEffect::none;
  }
  display.scroll_up(0, last_row, 0, display.columns() - 1, attr, 1);
  return TeletypeEffect::scrolled;
}

}  // namespace

TeletypeEffect teletype(DisplayBuffer& display, CursorPos& cursor, std::uint8_t ch) {
  switch (ch) {
    case 7:
      return TeletypeEffect::bell;
    case 8:
      if (cursor.column > 0) --cursor.column;
      return TeletypeEffect::none;
    case 10: {
      // A line feed keeps the column; only the row moves.
      const std::uint8_t column = cursor.column;
      const TeletypeEffect effect = next_row(display, cursor);
      cursor.column = column;
      return effect;
    }
    case 13:
      cursor.column = 0;
      return TeletypeEffect::none;
    default:
      break;
  }
  const std::uint8_t attr = display.at(cursor.row, cursor.column).attr;
  display.put(cursor.row, cursor.column, Cell{ch, attr});
  if (cursor.column + 1 < display.columns()) {
    ++cursor.column;
    return TeletypeEffect::none;
  }
  return next_row(display, cursor);
}

}  // namespace kelvn
