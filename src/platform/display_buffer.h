// The PC text display buffer: a grid of cells, each a character byte and an attribute byte,
// stored row after row as the adapter holds them (segment B800h or B000h on a real PC).
// Every platform keeps one; the screen output of the core stores into it directly.
#pragma once

#include <cstdint>

namespace kelvn {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  constexpr bool operator==(const Cell&) const = default;
};

class DisplayBuffer {
 public:
  static constexpr int max_columns = 80;
  static constexpr int max_rows = 50;

  // Sets the geometry and fills every cell with a space in attribute 7.
  void reset(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    for (auto& c : cells_) c = Cell{};
    ++generation_;
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Cells are addressed from 0; row * columns + column, as in the adapter's memory.
  Cell at(int row, int column) const { return cells_[row * columns_ + column]; }
  void put(int row, int column, Cell c) {
    cells_[row * columns_ + column] = c;
    ++generation_;
  }
  // Scrolls the window rows [top, bottom], columns [left, right] up by `lines` rows, blanking
  // the rows that come in at the bottom with attr; 0 lines blanks the whole window (BIOS window
  // scroll).
  void scroll_up(int top, int bottom, int left, int right, std::uint8_t attr, int lines) {
    for (int n = 0; n < lines; ++n) {
      for (int r = top; r < bottom; ++r)
        for (int c = left; c <= right; ++c)
          cells_[r * columns_ + c] = cells_[(r + 1) * columns_ + c];
      for (int c = left; c <= right; ++c) cells_[bottom * columns_ + c] = Cell{' ', attr};
    }
    if (lines == 0)
      for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) cells_[r * columns_ + c] = Cell{' ', attr};
    ++generation_;
  }
  // Counts changes, so a presenter can tell whether anything needs drawing.
  std::uint32_t generation() const { return generation_; }

 private:
  int columns_ = 80;
  int rows_ = 25;
  std::uint32_t generation_ = 0;
  Cell cells_[max_columns * max_rows];
};

}  // namespace kelvn
