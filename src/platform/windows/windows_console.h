// The Windows console as the PC's screen and keyboard.
//
// The display buffer is drawn with WriteConsoleOutputW into the console's screen buffer, from
// the first row that the command interpreter has not used, and the window is moved to show it
// (older rows stay in the buffer above, as a terminal's history): each byte as its PC glyph in
// Unicode, the PC attribute as the cell's attribute (the two share their bit layout; the blink
// bit shows as a bright background), and only the cells that changed since the last drawing. The
// cursor follows the program's cursor; its shape becomes SetConsoleCursorInfo's visibility and size
// (the share of the 8-line cell that the shape covers).
//
// Keys come from ReadConsoleInputW: the make code from wVirtualScanCode, the grey keys from the
// enhanced-key flag, Shift, Ctrl and Alt from the control-key state, the character from the
// layout's Unicode character; the shared BIOS keyboard rules turn them into BIOS keys. Input is
// taken with processed input off, so Ctrl-C is a key. Ctrl-C and Ctrl-Break events, and the
// closing of the console, come through SetConsoleCtrlHandler and are kept as pending events for
// the machine, which takes the break path on them.
//
// A screen buffer with fewer rows or columns than the program's screen shows the part of it
// around the cursor, as a small terminal does (platform/screen_window.h): the prompt, the reply
// being typed and the last line written stay in sight.
//
// Given back by restore(): the input and output modes, both code pages, the cursor's shape and
// visibility, and the cursor position, placed below the program's screen. Cells outside the
// program's 80x25 screen are never written, nor is the buffer's size changed.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/display_buffer.h"
#include "platform/machine.h"
#include "platform/screen_window.h"

namespace kelvn::windows {

// What the console control handler has seen since it was last asked.
struct ControlEvents {
  bool break_requested = false;  // Ctrl-C, Ctrl-Break or a closing console
  bool stop_requested = false;   // the console closes, the user logs off, the system shuts down
};

class WindowsConsole {
 public:
  // `input` is the keyboard's console handle (or INVALID_HANDLE_VALUE), `output` the console
  // screen buffer to draw on (or INVALID_HANDLE_VALUE).
  WindowsConsole(HANDLE input, HANDLE output);
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  ~WindowsConsole();

  bool has_display() const { return output_ != INVALID_HANDLE_VALUE; }
  bool has_keyboard() const { return input_ != INVALID_HANDLE_VALUE; }

  // Draws the cells of `display` that changed, then the cursor.
  void present(const DisplayBuffer& display, CursorPos cursor, CursorShape shape);
  // True once anything was drawn.
  bool drawn() const { return drawn_; }

  // The next key already typed, without waiting; nothing when none is.
  std::optional<Key> poll_key(bool enhanced, bool any_key);
  // Waits until a console event or a control event arrives.
  void wait();
  // Drops every typed key.
  void flush();
  // The control events since the last call, cleared.
  ControlEvents take_events();
  // Wakes a wait, and a read of redirected input that blocks (the control handler uses it).
  void wake();
  // Marks the time the program's thread may block reading redirected input.
  static void set_reading_redirected(bool reading);

  // Gives the console back; `cursor` is the program's last cursor, below which the console's
  // cursor is put when its row is unfinished.
  void restore(CursorPos cursor);

 private:
  std::optional<Key> translate(const INPUT_RECORD& record, bool enhanced, bool any_key) const;
  void draw_row(const DisplayBuffer& display, int row, int first, int last);
  // Takes `rows` rows of the screen buffer for the program's screen at its first drawing.
  void claim(int rows);

  HANDLE input_;
  HANDLE output_;
  HANDLE wake_event_;
  HANDLE main_thread_ = nullptr;  // the thread that reads, whose blocking reads wake() cancels
  bool claimed_ = false;
  COORD origin_{0, 0};     // where the program's screen begins in the screen buffer
  ScreenWindow window_{};  // the part of the screen shown, in a buffer smaller than the screen
  SHORT buffer_rows_ = 25;
  SHORT buffer_columns_ = 80;
  DWORD input_mode_ = 0;
  DWORD output_mode_ = 0;
  UINT input_code_page_ = 0;
  UINT output_code_page_ = 0;
  CONSOLE_CURSOR_INFO cursor_info_{};
  bool restored_ = false;
  bool drawn_ = false;
  // What the console shows of the program's screen, by row and column of the buffer from the
  // origin, to draw only what changed.
  std::array<Cell, DisplayBuffer::max_columns * DisplayBuffer::max_rows> shown_{};
  bool shown_valid_ = false;
  CursorPos shown_cursor_{0xFF, 0xFF};
  CursorShape shown_shape_{0xFF, 0xFF};
  // Repeats of the last key that its event still holds.
  Key repeat_key_{};
  int repeats_left_ = 0;
};

}  // namespace kelvn::windows
