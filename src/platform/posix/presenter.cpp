#include "platform/posix/presenter.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/screen_window.h"

namespace kelvn::posix {
namespace {

constexpr Cell blank{' ', 7};

// Unchanged cells shorter than a cursor move are written through rather than jumped over.
constexpr int longest_gap_written = 4;

// The fewest blanks at a row's end that are erased to the end of the line rather than written.
constexpr int erased_blanks_least = 2;

// The DEC private modes that the program changes while it runs, by their place in
// Presenter::reported_: asked for at start (DECRQM) and given back as the terminal reported
// them, else as a terminal has them by default.
struct ChangedMode {
  PrivateMode mode;
  bool by_default;
};
constexpr ChangedMode changed_modes[] = {
    {PrivateMode::keypad_application, false},  // numeric, for the shell's own keys
    {PrivateMode::autowrap, true},
    {PrivateMode::cursor_visible, true},
    {PrivateMode::meta_sends_escape, false},  // xterm's defaults: Alt-A is an "á"
    {PrivateMode::alt_sends_escape, false},
};
constexpr std::size_t keypad_mode = 0;
constexpr std::size_t wrap_mode = 1;
constexpr std::size_t cursor_mode = 2;
constexpr std::size_t meta_mode = 3;
constexpr std::size_t alt_mode = 4;
static_assert(std::size(changed_modes) == alt_mode + 1);
constexpr std::array<PrivateMode, std::size(changed_modes)> changed_mode_list = [] {
  std::array<PrivateMode, std::size(changed_modes)> modes{};
  for (std::size_t i = 0; i < modes.size(); ++i) modes[i] = changed_modes[i].mode;
  return modes;
}();

}  // namespace

CursorLook cursor_look(CursorShape shape) {
  if (shape.start & CursorShape::hidden_bit) return {false, CursorStyle::underline};
  // A shape covering the lower quarter of the cell or less reads as an underline; the insert
  // shapes (4 to 7, 4 to 12) cover half of it or more.
  const int start = shape.start & 0x1F;
  const int end = shape.end & 0x1F;
  const int height = end >= start ? end - start + 1 : 8;
  const int cell = end > 7 ? 14 : 8;
  return {true, height * 4 <= cell ? CursorStyle::underline : CursorStyle::block};
}

Presenter::Presenter(TerminalSize size) : size_(size) {}

void Presenter::claim(Ecma48& out) {
  out.attribute(7);
  attr_ = 7;
  out.move_to(std::max(size_.rows, 1), 1);
  for (int i = 0; i < size_.rows; ++i) out.line_feed();
  out.move_to(1, 1);
  at_row_ = 0;
  at_column_ = 0;
  out.cursor_visible(false);
  out.autowrap(false);
  // The keypad's Enter then comes as ESC O M, not as a line feed that reads as Ctrl-Enter.
  out.keypad_application(true);
  // Alt with a key then comes as Esc and the key, which the decoder reads as one key.
  out.private_mode(PrivateMode::meta_sends_escape, true);
  out.private_mode(PrivateMode::alt_sends_escape, true);
  look_ = {false, CursorStyle::terminal_default};
  // The screen is now blank in the terminal's colours, which is how attribute 7 is shown. The
  // cells are kept only from the first claim: a run without a terminal never needs them.
  shown_.assign(DisplayBuffer::max_rows * DisplayBuffer::max_columns, Shown{blank, true});
  claimed_ = true;
}

void Presenter::resize(TerminalSize size) {
  size_ = size;
  layout_rows_ = 0;  // forces a full redraw
  // A terminal moves its cursor as it resizes (and may rewrap its lines): where it stands now
  // is not known.
  at_row_ = -1;
  at_column_ = -1;
}

int Presenter::visible_rows(const DisplayBuffer& d) const { return std::min(d.rows(), size_.rows); }
int Presenter::visible_columns(const DisplayBuffer& d) const {
  return std::min(d.columns(), size_.columns);
}

void Presenter::place_window(const DisplayBuffer& d, CursorPos at, Ecma48& out) {
  const ScreenWindow window = screen_window(d, at, visible_rows(d), visible_columns(d));
  const int top = window.top;
  const int left = window.left;

  const bool new_layout = layout_rows_ != d.rows() || layout_columns_ != d.columns();
  const bool moved = top != top_ || left != left_;
  // A repaint (the window moving for the function-key line, a new size) hides the cursor first.
  if (new_layout || moved) hide_while_drawing(out);
  if (new_layout) {
    // A new geometry (or terminal size) leaves nothing of the old picture worth keeping.
    out.attribute(7);
    attr_ = 7;
    out.erase_display();
    for (Shown& s : shown_) s = {blank, true};
    layout_rows_ = d.rows();
    layout_columns_ = d.columns();
  } else if (moved) {
    for (Shown& s : shown_) s.known = false;
  }
  top_ = top;
  left_ = left;
}

void Presenter::hide_while_drawing(Ecma48& out) {
  // The cursor would run across the screen as the cells are drawn.
  if (!look_.visible) return;
  out.cursor_visible(false);
  look_.visible = false;
}

void Presenter::move_along_row(const DisplayBuffer& d, int row, int from, int to,
                               std::string& out) const {
  Ecma48 e(out);
  if (to < from) {
    // Backspaces while they are no longer than the count.
    if (from - to <= 4) {
      for (int i = to; i < from; ++i) e.backspace();
    } else {
      e.cursor_back(from - to);
    }
    return;
  }
  if (to == from) return;
  std::string forward;
  Ecma48(forward).cursor_forward(to - from);
  // The cells between, written again as shown, where they are known and in the colours set.
  std::string cells;
  Ecma48 c(cells);
  bool known = true;
  for (int col = from; col < to && known && cells.size() < forward.size(); ++col) {
    const Shown& s = shown_[(row + top_) * DisplayBuffer::max_columns + col + left_];
    known = s.known && s.cell == d.at(row + top_, col + left_) && s.cell.attr == attr_;
    if (known) c.glyph(s.cell.ch, charset_);
  }
  out += known && cells.size() < forward.size() ? cells : forward;
}

void Presenter::move_cursor(const DisplayBuffer& d, int to_row, int to_column, Ecma48& out) {
  if (at_row_ == to_row && at_column_ == to_column) return;
  std::string best, trial;
  Ecma48(best).move_to(to_row + 1, to_column + 1);
  const auto keep_if_shorter = [&] {
    if (trial.size() < best.size()) best.swap(trial);
    trial.clear();
  };
  if (at_row_ >= 0) {
    // Down by line feeds never reaches the bottom margin here, so it never scrolls.
    std::string vertical;
    Ecma48 v(vertical);
    if (to_row > at_row_ && to_row - at_row_ <= 2) {
      for (int i = at_row_; i < to_row; ++i) v.line_feed();
    } else if (to_row > at_row_) {
      v.cursor_down(to_row - at_row_);
    } else if (to_row < at_row_) {
      v.cursor_up(at_row_ - to_row);
    }
    if (at_column_ >= 0) {
      trial = vertical;
      move_along_row(d, to_row, at_column_, to_column, trial);
      keep_if_shorter();
    }
    // A carriage return reaches column 1 from anywhere, the unknown last column too.
    trial = vertical;
    Ecma48(trial).carriage_return();
    move_along_row(d, to_row, 0, to_column, trial);
    keep_if_shorter();
  }
  out.append(best);
  at_row_ = to_row;
  at_column_ = to_column;
}

void Presenter::put(const DisplayBuffer& d, int row, int column, Ecma48& out) {
  const Cell cell = d.at(row, column);
  const int trow = row - top_;
  const int tcol = column - left_;
  move_cursor(d, trow, tcol, out);
  if (attr_ != cell.attr) {
    out.attribute(cell.attr);
    attr_ = cell.attr;
  }
  out.glyph(cell.ch, charset_);
  shown(row, column) = {cell, true};
  at_row_ = trow;
  // Without automatic wrap the cursor stays in the last column; call the place unknown there.
  at_column_ = tcol + 1 < size_.columns ? tcol + 1 : -1;
}

void Presenter::draw_row(const DisplayBuffer& d, int row, bool hide_cursor, Ecma48& out) {
  const int end = left_ + visible_columns(d);
  const int blank_from = blank_end(d, row, end);
  int last_drawn = -100;
  for (int c = left_; c < end; ++c) {
    const Shown& s = shown(row, c);
    if (s.known && s.cell == d.at(row, c)) continue;
    // Fill a short run of unchanged cells since the last drawn one instead of moving there.
    const bool fill_gap = c - last_drawn > 1 && c - last_drawn <= longest_gap_written &&
                          at_row_ == row - top_ && at_column_ == last_drawn + 1 - left_;
    // Where the terminal's cursor already stands at the cell, it moves on with the cells drawn,
    // as in typing; any other row is drawn with the cursor hidden.
    const bool in_place = at_row_ == row - top_ && at_column_ == c - left_;
    if (hide_cursor && !fill_gap && !in_place) hide_while_drawing(out);
    if (c >= blank_from && erase_rest(d, row, c, end, out)) return;
    if (fill_gap)
      for (int g = last_drawn + 1; g < c; ++g) put(d, row, g, out);
    put(d, row, c, out);
    last_drawn = c;
  }
}

int Presenter::blank_end(const DisplayBuffer& d, int row, int end) const {
  int from = end;
  while (from > left_ && d.at(row, from - 1) == blank) --from;
  return from;
}

bool Presenter::erase_rest(const DisplayBuffer& d, int row, int column, int end, Ecma48& out) {
  // From two blanks to write on, the erase (three bytes) costs no more than writing them and
  // leaves the cursor where they begin, where an edited reply's cursor goes back to.
  int stale = 0;
  for (int c = column; c < end; ++c)
    if (const Shown& s = shown(row, c); !s.known || !(s.cell == blank)) ++stale;
  if (stale < erased_blanks_least) return false;
  move_cursor(d, row - top_, column - left_, out);
  if (attr_ != 7) {
    out.attribute(7);
    attr_ = 7;
  }
  // The terminal's own colours, which attribute 7 is shown in, fill the erased cells.
  out.erase_to_end_of_line();
  for (int c = column; c < end; ++c) shown(row, c) = {blank, true};
  return true;
}

void Presenter::draw_cells(const DisplayBuffer& d, int cursor_row, Ecma48& out) {
  const int end = top_ + visible_rows(d);
  // The cursor would run across the screen as other rows are drawn (a message): it is hidden
  // before the first of them. Typing changes only the cursor's own row.
  for (int r = top_; r < end; ++r) draw_row(d, r, r != cursor_row, out);
}

void Presenter::show_cursor(const DisplayBuffer& d, CursorPos cursor, CursorShape shape,
                            Ecma48& out) {
  // `cursor` is a display cell inside the window.
  const CursorLook want = cursor_look(shape);
  if (!want.visible) {
    if (look_.visible) out.cursor_visible(false);
    look_.visible = false;
    return;
  }
  move_cursor(d, cursor.row - top_, cursor.column - left_, out);
  if (look_.style != want.style) out.cursor_style(want.style);
  if (!look_.visible) out.cursor_visible(true);
  look_ = want;
}

void Presenter::present(const DisplayBuffer& d, CursorPos cursor, CursorShape shape, Ecma48& out) {
  if (!claimed_) claim(out);
  place_window(d, cursor, out);
  draw_cells(d, cursor_cell(d, cursor).row, out);
  show_cursor(d, cursor_cell(d, cursor), shape, out);
}

void Presenter::scrolled(const DisplayBuffer& d, int top, int bottom, int lines, Ecma48& out) {
  if (!claimed_ || lines <= 0 || lines > bottom - top) return;
  if (layout_rows_ != d.rows() || layout_columns_ != d.columns()) return;
  // Only rows that the window shows in full can move on the terminal.
  if (top < top_ || bottom >= top_ + visible_rows(d)) return;
  hide_while_drawing(out);
  if (attr_ != 7) {
    out.attribute(7);
    attr_ = 7;
  }
  out.scroll_region(top - top_ + 1, bottom - top_ + 1);
  out.move_to(bottom - top_ + 1, 1);
  for (int i = 0; i < lines; ++i) out.line_feed();
  out.reset_scroll_region();
  at_row_ = -1;
  at_column_ = -1;
  for (int r = top; r <= bottom; ++r)
    for (int c = 0; c < d.columns(); ++c)
      shown(r, c) = r + lines <= bottom ? shown(r + lines, c) : Shown{blank, true};
}

void Presenter::release(const DisplayBuffer& d, CursorPos cursor, Ecma48& out) {
  present(d, cursor, CursorShape{CursorShape::hidden_bit, 0}, out);
  out.attribute(7);
  out.autowrap(terminal_mode(wrap_mode));
  const CursorPos at = cursor_cell(d, cursor);
  out.move_to(at.row - top_ + 1, at.column - left_ + 1);
  write_cursor_settings(out);
  attr_ = 7;
  at_row_ = -1;
  look_ = {true, CursorStyle::terminal_default};
  claimed_ = false;
}

void Presenter::write_terminal_settings(Ecma48& out) const {
  out.attribute(7);
  out.autowrap(terminal_mode(wrap_mode));
  write_cursor_settings(out);
}

void Presenter::write_cursor_settings(Ecma48& out) const {
  // Parameter 0, where the terminal reported nothing, is its default style.
  out.reported_cursor_style(terminal_style_);
  out.cursor_visible(terminal_mode(cursor_mode));
  out.keypad_application(terminal_mode(keypad_mode));
  out.private_mode(PrivateMode::meta_sends_escape, terminal_mode(meta_mode));
  out.private_mode(PrivateMode::alt_sends_escape, terminal_mode(alt_mode));
}

void Presenter::ask_terminal_settings(Ecma48& out) { out.query_settings(changed_mode_list); }

void Presenter::keep_terminal_mode(int number, int state) {
  // DECRQM's states: 1 set, 2 reset, 3 permanently set, 4 permanently reset, 0 not known.
  if (state < 1 || state > 4) return;
  for (std::size_t i = 0; i < std::size(changed_modes); ++i)
    if (static_cast<int>(changed_modes[i].mode) == number)
      reported_[i] = state == 1 || state == 3 ? 1 : 0;
}

static_assert(std::size(changed_modes) == Presenter::changed_mode_count);

bool Presenter::terminal_mode(std::size_t index) const {
  return reported_[index] < 0 ? changed_modes[index].by_default : reported_[index] == 1;
}

bool Presenter::row_blank(const DisplayBuffer& d, int row) const {
  const int end = left_ + visible_columns(d);
  for (int c = left_; c < end; ++c) {
    const Cell cell = d.at(row, c);
    // 00h and FFh draw as blanks too; a coloured background shows.
    const bool blank_glyph = cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF;
    if (!blank_glyph || (cell.attr & 0x70) != 0) return false;
  }
  return true;
}

void Presenter::step_below(const DisplayBuffer& d, CursorPos cursor, Ecma48& out) {
  const int cursor_row = cursor_cell(d, cursor).row - top_;
  // A row the cursor has left unfinished counts as written.
  int row = cursor.column == 0 ? cursor_row : cursor_row + 1;
  for (int r = top_ + visible_rows(d) - 1; r - top_ >= row; --r) {
    if (row_blank(d, r)) continue;
    row = r - top_ + 1;
    break;
  }
  if (row == cursor_row) return;
  if (row == cursor_row + 1) {
    // The next row, where a line feed on the last one scrolls the terminal.
    out.carriage_return();
    out.line_feed();
    return;
  }
  const int last = size_.rows - 1;
  out.move_to(std::min(row, last) + 1, 1);
  for (int r = last; r < row; ++r) out.line_feed();
}

}  // namespace kelvn::posix
