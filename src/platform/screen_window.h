// Which part of the PC's screen a view smaller than it shows (a small terminal, a small console
// screen buffer), so that the cursor and what is typed at it stay in sight.
//
// Rows: the top rows while the cursor is among them, else the rows ending at the cursor's row;
// while the bottom line holds text (the function-key line) the view ends with the bottom line
// as long as the cursor stays inside. Columns: the first ones while the cursor is among them,
// else the columns ending at the cursor's. A view at least as large as the screen shows it from
// its top-left corner.
//
// Header-only and free of machine calls.
#pragma once

#include <cstdint>

#include "platform/display_buffer.h"
#include "platform/machine.h"

namespace kelvn {

// The cell the cursor stands on: during a pending wrap (the column after the last) it is the
// last column, as the PC shows it.
inline CursorPos cursor_cell(const DisplayBuffer& d, CursorPos cursor) {
  const int last = d.columns() - 1;
  if (cursor.column > last) cursor.column = static_cast<std::uint8_t>(last);
  return cursor;
}

// The first screen row and column that a view of `rows` by `columns` cells shows.
struct ScreenWindow {
  int top = 0;
  int left = 0;
};

inline ScreenWindow screen_window(const DisplayBuffer& d, CursorPos at, int rows, int columns) {
  const CursorPos cursor = cursor_cell(d, at);
  ScreenWindow w;
  if (rows < d.rows()) {
    bool bottom_used = false;
    for (int c = 0; c < d.columns(); ++c) bottom_used |= d.at(d.rows() - 1, c).ch != ' ';
    if (bottom_used) {
      w.top = d.rows() - rows < cursor.row ? d.rows() - rows : cursor.row;
    } else if (cursor.row >= rows) {
      w.top = cursor.row - rows + 1;
    }
  }
  if (columns < d.columns() && cursor.column >= columns) w.left = cursor.column - columns + 1;
  return w;
}

}  // namespace kelvn
