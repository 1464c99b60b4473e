// Shows the PC display buffer on a terminal, in the terminal's normal screen (not the
// alternate one), so the dialogue stays readable after the program has ended.
//
// The presenter keeps what the terminal shows and, on each present, sends only the cells that
// changed since, then the cursor. On a terminal at least as large as the display, display row r
// is terminal row r + 1. A smaller terminal shows a window of the display that holds the
// cursor: the top rows while the cursor is among them, else the rows ending at the cursor's;
// while the bottom line holds text (the function-key line) the window ends with the bottom line
// as long as the cursor stays inside. Columns beyond a narrow terminal's width are shown the
// same way, by the columns around the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_buffer.h"
#include "platform/machine.h"
#include "platform/posix/ecma48.h"

namespace kelvn::posix {

struct TerminalSize {
  int rows = 24;
  int columns = 80;
};

// What the cursor looks like for a PC cursor shape: hidden, an underline or a block.
struct CursorLook {
  bool visible = false;
  CursorStyle style = CursorStyle::underline;
  constexpr bool operator==(const CursorLook&) const = default;
};
CursorLook cursor_look(CursorShape shape);

class Presenter {
 public:
  explicit Presenter(TerminalSize size);

  // Takes the terminal: the old screen contents scroll up into the terminal's history and the
  // screen is blank, with automatic wrap off so the last column can be written safely, the
  // numeric keypad in application mode, and Alt with a key sent as Esc and the key.
  void claim(Ecma48& out);
  bool claimed() const { return claimed_; }
  // A new terminal size: everything is drawn again at the next present.
  void resize(TerminalSize size);
  // Sends the changed cells and the cursor.
  void present(const DisplayBuffer& display, CursorPos cursor, CursorShape shape, Ecma48& out);
  // Rows [top, bottom] of the display (full width) just moved up by `lines`; the terminal does
  // the same with a scroll region, where the window shows those rows, instead of a redraw.
  // `display` is the display after the scroll; the presenter must have been current before it.
  void scrolled(const DisplayBuffer& display, int top, int bottom, int lines, Ecma48& out);
  // Leaves the terminal as a shell expects it: the cursor at the display's cursor, below the
  // dialogue's last line, in the terminal's own style and visible, colours, wrap, keypad and
  // Alt keys restored.
  // A terminal not claimed yet is claimed first, so the display's last state is seen. A later
  // present claims the terminal again (after the process was stopped and continued, say).
  void release(const DisplayBuffer& display, CursorPos cursor, Ecma48& out);
  // After the release at the end of the run: the cursor to column 1 of the first row below
  // both the cursor and every row the terminal shows with text, scrolling the terminal when
  // that row is below its last, so that the shell's next line starts on a clean row.
  void step_below(const DisplayBuffer& display, CursorPos cursor, Ecma48& out);
  // The terminal's own cursor style as it reported it (a DECSCUSR parameter, 0 to 6), which
  // the release gives back; 0, the terminal's default, unless told.
  void keep_terminal_cursor_style(int parameter) { terminal_style_ = parameter; }
  // Asks the terminal for its cursor style and for the modes the program changes (the answers
  // go to the two keep_ functions), then for its attributes, whose answer comes last.
  static void ask_terminal_settings(Ecma48& out);
  // A DEC private mode's state as the terminal reported it (DECRQM); the release gives back
  // those the program changes (the keypad, automatic wrap, the cursor's visibility and Alt as
  // an Esc prefix) as reported, and as a terminal's default where it did not say.
  void keep_terminal_mode(int number, int state);
  static constexpr std::size_t changed_mode_count = 5;
  // The terminal was given back without a release (a stop during a write): the next present
  // claims it afresh.
  void forget_claim() { claimed_ = false; }

  // The terminal's character set, which the glyphs are sent in; UTF-8 unless told.
  void use_charset(const TerminalCharset* set) { charset_ = set; }
  // The terminal's own settings as release gives them back (colours, automatic wrap, the
  // cursor's style and visibility, the keypad's mode) without drawing or moving: all that a
  // signal that ends the process can still send.
  void write_terminal_settings(Ecma48& out) const;

  // The window of the display that the terminal shows: its first row and column.
  int top() const { return top_; }
  int left() const { return left_; }

 private:
  // The cursor's style and visibility and the keypad's mode, as the terminal had them.
  void write_cursor_settings(Ecma48& out) const;
  bool terminal_mode(std::size_t index) const;
  struct Shown {
    Cell cell;
    bool known = false;
  };
  void place_window(const DisplayBuffer& display, CursorPos cursor, Ecma48& out);
  void hide_while_drawing(Ecma48& out);
  bool row_blank(const DisplayBuffer& display, int row) const;
  void draw_cells(const DisplayBuffer& display, int cursor_row, Ecma48& out);
  void draw_row(const DisplayBuffer& display, int row, bool hide_cursor, Ecma48& out);
  void put(const DisplayBuffer& display, int row, int column, Ecma48& out);
  // The first column from which the row holds only blanks in attribute 7 up to `end`.
  int blank_end(const DisplayBuffer& display, int row, int end) const;
  // The row from `column` to `end`, all blank, by an erase to the end of the line where that is
  // the cheaper way; false where the blanks are to be written instead.
  bool erase_rest(const DisplayBuffer& display, int row, int column, int end, Ecma48& out);
  // The cursor to row and column `to` of the terminal by the cheapest of the moves that lead
  // there from where it stands: absolute, relative, a carriage return, backspaces, or the
  // shown cells' own characters written again.
  void move_cursor(const DisplayBuffer& display, int to_row, int to_column, Ecma48& out);
  // Along the row from column `from` to `to`, into `out`.
  void move_along_row(const DisplayBuffer& display, int row, int from, int to,
                      std::string& out) const;
  void show_cursor(const DisplayBuffer& display, CursorPos cursor, CursorShape shape, Ecma48& out);
  Shown& shown(int row, int column) { return shown_[row * DisplayBuffer::max_columns + column]; }
  int visible_rows(const DisplayBuffer& display) const;
  int visible_columns(const DisplayBuffer& display) const;

  TerminalSize size_;
  bool claimed_ = false;
  int top_ = 0;
  int left_ = 0;
  int layout_rows_ = 0;  // the display geometry the shown cells belong to
  int layout_columns_ = 0;
  std::vector<Shown> shown_;  // indexed by display row and column
  // The terminal's state as sent: cursor place (-1 when not known), colours, cursor look.
  int at_row_ = -1;
  int at_column_ = -1;
  int attr_ = -1;
  CursorLook look_{true, CursorStyle::terminal_default};
  int terminal_style_ = 0;
  // The changed modes as the terminal reported them: 1 set, 0 reset, -1 not told.
  std::int8_t reported_[changed_mode_count] = {-1, -1, -1, -1, -1};
  const TerminalCharset* charset_ = nullptr;
};

}  // namespace kelvn::posix
