// The screen model of a PC text display and the output of text to it.
//
// One screen state lives for the whole run: width W (40 or 80), height H (25, 43 or 50), the text
// area (rows 1 to H-1) and the bottom line (row H), the cursor counted from 1 with column W+1 as
// the pending wrap, and attribute 7. Characters are stored straight into the display buffer; the
// visible cursor is hidden except while the reply editor waits for a key. When standard output is
// not the console, the same text goes to standard output as bytes, handed to the machine in runs
// that it writes one DOS write per byte, as DOS programs do; a host that gathers its output
// lends the free part of its buffer instead, and the text is stored there straight away.
//
// Contract:
// - Printing, wrapping and scrolling stay inside the text area; only clear, the character 12 and
//   write_bottom_line touch the bottom line.
// - The first screen operation (anything but clear mode 1 and the queries) finishes the start:
//   it sets a 25-row text mode when the mode found at start is not kept, hides the cursor and
//   scrolls once when the cursor started on the bottom line.
// - While the cursor is hidden only the BIOS data area's cursor word follows the writes; no
//   BIOS cursor call is made per character.
// - Writing never fails; a failed write to redirected standard output is ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/block_copy.h"
#include "runtime/errors.h"
#include "platform/code_paths.h"
#include "platform/machine.h"

namespace kelvn {

struct ConsoleFlags {
  bool stdin_redirected = false;
  bool stdout_redirected = false;
};

class Screen {
 public:
  // `video` shows the screen; `handles` takes its text when standard output is redirected.
  Screen(Video& video, DosHandles& handles, ErrorSink& errors);

  // Asks DOS for the device information of handle 1, then handle 0: a handle is the console
  // when it is a device that is the console input or output device.
  static ConsoleFlags read_console_flags(DosHandles& handles);
  // Reads the video state, cursor and shape at start.
  void start();
  // Takes the redirection flags found at start; they are fixed for the run.
  void set_flags(ConsoleFlags flags) { flags_ = flags; }
  ConsoleFlags flags() const { return flags_; }

  // clear_screen: modes -1, 0 and 2 clear, 1 does nothing, any other raises error 5.
  void clear(std::int16_t mode);
  // The screen branch of print_line: a text that does not fit in the rest of a started row
  // begins on a new one; then the characters and a carriage return.
  void print_line(std::string_view text);
  // print_line's shortcut on a host, inline where it is called: a plain text from column 1 of
  // redirected output stored with its line end in the room the machine lends. False, with
  // nothing written, where print_line must write it.
  bool store_plain_line(std::string_view text);
  // The same for output_text: a plain text stored in the room where it is called, wherever the
  // output column is.
  bool store_plain_text(std::string_view text);
  // The output_ functions write the program's output: to the display, or to standard output
  // when it is redirected, by the character rules. Characters at the cursor, without a line end:
  void output_text(std::string_view text);
  // The same, then output_line_feed.
  void output_line(std::string_view text);
  // One character:
  void output_char(std::uint8_t ch);
  // The line feed of the character rules: column 1 of the next row, scrolling at the bottom.
  // It is the character 10, whose rule it is on the display and redirected; redirected, it ends
  // the output line straight away.
  void output_line_feed();
  // The echo_ functions write to the display even when standard output is redirected: the echo
  // of a reply typed at the keyboard. One character and a line feed by the character rules:
  void echo_char(std::uint8_t ch);
  void echo_line_feed();
  // One character stored as its glyph, whatever its code, since a reply may hold any byte.
  void echo_glyph(std::uint8_t ch);
  // The bell: the byte 7 through DOS direct console output; the cursor does not move.
  void bell();
  // bell's shortcut on a host, inline where it is called: the bell stored in the room the
  // machine lends while standard output is redirected. False, with nothing written, where bell
  // must ring it.
  bool store_bell();
  // Sets the cursor (counted from 1); the visible cursor follows when it is shown.
  void place_cursor(int row, int column);
  // Shows the visible cursor at the cursor position in `shape`, or hides it.
  void show_cursor(CursorShape shape);
  void hide_cursor();
  // Writes at most W characters on the bottom line with attribute 7; the cursor stays.
  void write_bottom_line(std::string_view text);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  int column() const { return column_; }
  // The output column of redirected standard output, from 1.
  int output_column() const { return output_column_; }
  // True when the cursor stands at the pending wrap (column W + 1).
  bool wrap_pending() const { return column_ == width_ + 1; }
  // True for a monochrome display (mode 7), whose cursor cell has 14 scan lines.
  bool monochrome() const { return monochrome_; }
  // How many times the text area has scrolled, so that a writer can follow its own text up.
  std::uint16_t scrolls() const { return scrolls_; }

  // Bookkeeping after a CR LF that the report wrote through DOS: column 1 of the next row of
  // the text area, staying on its bottom row.
  void follow_report_line_end();
  // End of the program: the saved video set-up (mode, and the font that gave its rows) back if
  // it changed, the cursor where it was last placed, the bottom line erased if the function-key
  // line is shown, the saved cursor shape.
  void restore_at_end(bool function_key_line_shown);
  bool used() const { return used_; }

 private:
  // What a character does to redirected standard output.
  enum class RedirectedRule : std::uint8_t {
    byte,        // written; the output column moves on one
    dropped,     // not written
    line_end,    // written as CR LF; the output column is 1
    tab,         // written; the output column goes to the next 8k + 1
    column_one,  // written; the output column is 1
  };
  // One control character: its rule on the display (none: shown as its glyph) and its rule for
  // redirected output.
  struct ControlRule {
    std::uint8_t code;
    RedirectedRule redirected;
    void (Screen::*on_display)();
  };
  static const ControlRule control_rules_[11];
  friend constexpr bool rules_are_controls(std::span<const ControlRule> rules);
  // The row of `ch`, or none for a character that has no rule of its own.
  static const ControlRule* control_rule(std::uint8_t ch);

  // print_line and output_text past their shortcut for plain redirected text; apart from them,
  // so that the shortcut saves no registers.
  [[gnu::noinline]] void print_line_by_rules(std::string_view text);
  [[gnu::noinline]] void output_text_by_rules(std::string_view text);
  void first_use();
  // One character on the display by the character rules, without bringing the cursor up to
  // date.
  void display_by_rules(std::uint8_t ch);
  // One glyph into the display buffer at the cursor, after the pending wrap; the cursor moves on.
  void store_glyph(std::uint8_t ch);
  void line_feed_rule();
  void scroll_text_area();
  void clear_text_area();
  void redraw_bottom_line();
  void sync_cursor();
  // The redirected output from here to put_redirected_line: in redirected_output.cpp, and the
  // shortcuts, which are inline, below the class.
  // The end of a line of redirected output, as DOS programs write it.
  static constexpr std::string_view redirected_line_end = "\r\n";
  // The bell, which direct console output rings.
  static constexpr std::uint8_t bell_code = 7;
  // Text as the bytes that the machine's output takes.
  static std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
  // The shortcut for redirected output: the whole text, and CR LF after it with
  // `then_line_end`, stored in the room the machine lends (see OutputRoom) when the room holds
  // them and the text has no control (console/control_bytes.h), which is then written as it is.
  // False, with nothing written, otherwise.
  // Inline where it is called, since the length of the text or the line end is often known
  // there.
  [[gnu::always_inline]] bool store_plain(std::string_view text, bool then_line_end);
  // Text by the character rules to redirected output: runs of bytes that are written as they
  // are go to the machine whole; `then_line_end` ends the line after it, as a carriage return
  // does.
  void write_by_rules(std::string_view text, bool then_line_end);
  // A run of bytes as they are; the column moves on by its length.
  void put_redirected_run(const char* bytes, std::size_t count);
  // The last run of a line, then its CR LF; the column is 1.
  void put_redirected_line(const char* bytes, std::size_t count);
  bool fits_rest_of_row(std::string_view text, int column) const;
  CursorPos visible_position() const;

  // The control characters' rules.
  void control_bell();
  void control_tab();
  void control_home();
  void control_form_feed();
  void control_right();
  void control_left();
  void control_up();
  void control_down();

  Video& video_;
  DosHandles& handles_;
  ErrorSink& errors_;
  ConsoleFlags flags_{};
  int width_ = 80;
  int height_ = 25;
  int row_ = 1;
  int column_ = 1;
  int output_column_ = 1;
  std::uint16_t scrolls_ = 0;
  bool monochrome_ = false;
  bool used_ = false;
  bool set_mode_on_first_use_ = false;
  bool mode_was_set_ = false;
  bool scroll_on_first_use_ = false;
  bool cursor_shown_ = false;
  std::uint8_t first_use_mode_ = 3;
  VideoMode saved_mode_{};
  int saved_rows_ = 25;
  std::uint8_t saved_points_ = 0;  // the font's height; 0 where the adapter has no font to load
  std::uint8_t saved_equipment_ = 0;
  CursorShape saved_shape_{};
};

inline bool Screen::store_plain_line(std::string_view text) {
  return flags_.stdout_redirected && output_column_ == 1 && store_plain(text, true);
}

inline bool Screen::store_plain_text(std::string_view text) {
  return flags_.stdout_redirected && store_plain(text, false);
}

inline bool Screen::store_bell() {
  // Direct console output writes the bell to redirected standard output as a byte, which moves
  // no column.
  OutputRoom& room = handles_.output_room();
  if (!(flags_.stdout_redirected && room.holds(1))) return false;
  room.store(&bell_code, 1);
  return true;
}

inline bool Screen::store_plain(std::string_view text, bool then_line_end) {
  OutputRoom& room = handles_.output_room();
  const std::size_t count = text.size();
  if (!room.holds(count + redirected_line_end.size())) return false;
  // A text with a control is refused by the copy, and the rules write it instead.
  const std::string_view then = then_line_end ? redirected_line_end : std::string_view();
  if (!room.store(as_bytes(text).data(), count, as_bytes(then), CopyPlain{})) return false;
  output_column_ = then_line_end ? 1 : output_column_ + static_cast<int>(count);
  return true;
}

}  // namespace kelvn
