#include "platform/windows/windows_console.h"

#include <atomic>

#include "platform/pc_glyphs.h"
#include "platform/pc_keyboard.h"

namespace kelvn::windows {
namespace {

// The handler runs on a thread of its own; it finds the console and leaves its events here.
std::atomic<WindowsConsole*> handler_console{nullptr};
std::atomic<bool> break_seen{false};
std::atomic<bool> stop_seen{false};
// Set while the program's thread blocks in a read of redirected input, the one call a break
// cancels (a cancelled console call could leave a row of the screen undrawn).
std::atomic<bool> reading_redirected{false};

// How long a closing console leaves the program to finish its end sequence before Windows
// ends the process (Windows allows about 5 seconds).
constexpr DWORD close_grace_ms = 4500;

// The console's control events, each with whether it is a break and whether it ends the session.
struct ControlRow {
  DWORD type;
  bool stops;
};
constexpr ControlRow control_rows[] = {
    {CTRL_C_EVENT, false},        // Ctrl-C where the console still sends it as a signal
    {CTRL_BREAK_EVENT, false},    // Ctrl-Break
    {CTRL_CLOSE_EVENT, true},     // the console window is closed
    {CTRL_LOGOFF_EVENT, true},    // the user logs off
    {CTRL_SHUTDOWN_EVENT, true},  // the system shuts down
};

BOOL WINAPI on_control(DWORD type) {
  for (const ControlRow& row : control_rows) {
    if (row.type != type) continue;
    break_seen = true;
    if (row.stops) stop_seen = true;
    if (WindowsConsole* c = handler_console.load()) c->wake();
    // The process ends when this returns: the end sequence gets its time first.
    if (row.stops) ::Sleep(close_grace_ms);
    return TRUE;
  }
  return FALSE;
}

constexpr int cell_lines = 8;  // scan lines of a colour text-mode character cell

// SetConsoleCursorInfo's size: the share of the cell that the shape's scan lines cover.
CONSOLE_CURSOR_INFO cursor_info_of(CursorShape shape) {
  if ((shape.start & CursorShape::hidden_bit) != 0) return {25, FALSE};
  const int start = shape.start & 0x1F;
  const int end = shape.end & 0x1F;
  const int lines = end >= start ? end - start + 1 : cell_lines;
  int percent = lines * 100 / cell_lines;
  if (percent < 1) percent = 1;
  if (percent > 100) percent = 100;
  return {static_cast<DWORD>(percent), TRUE};
}

}  // namespace

WindowsConsole::WindowsConsole(HANDLE input, HANDLE output)
    : input_(input), output_(output), wake_event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  input_code_page_ = ::GetConsoleCP();
  output_code_page_ = ::GetConsoleOutputCP();
  if (has_keyboard()) {
    (void)::GetConsoleMode(input_, &input_mode_);  // it succeeded when the handle was tested
    // Keys one by one, no echo, Ctrl-C as a key, no selection by mouse while the program runs.
    (void)::SetConsoleMode(input_, ENABLE_EXTENDED_FLAGS);  // a refusal leaves the mode as it was
  }
  if (has_display()) {
    (void)::GetConsoleMode(output_, &output_mode_);
    (void)::GetConsoleCursorInfo(output_, &cursor_info_);
  }
  // Without a handle of its own the handler can still wake key waits, though not a blocked read.
  (void)::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                          &main_thread_, THREAD_TERMINATE, FALSE, 0);
  handler_console = this;
  (void)::SetConsoleCtrlHandler(on_control, TRUE);  // without it the defaults apply
}

void WindowsConsole::wake() {
  ::SetEvent(wake_event_);
  // A read of a pipe or a file ends with ERROR_OPERATION_ABORTED; nothing pending is no fault.
  if (main_thread_ != nullptr && reading_redirected) (void)::CancelSynchronousIo(main_thread_);
}

void WindowsConsole::set_reading_redirected(bool reading) { reading_redirected = reading; }

WindowsConsole::~WindowsConsole() {
  restore(CursorPos{});
  if (wake_event_ != nullptr) ::CloseHandle(wake_event_);
  if (main_thread_ != nullptr) ::CloseHandle(main_thread_);
}

void WindowsConsole::draw_row(const DisplayBuffer& display, int row, int first, int last) {
  CHAR_INFO cells[DisplayBuffer::max_columns];
  for (int c = first; c <= last; ++c) {
    const Cell cell = display.at(window_.top + row, window_.left + c);
    cells[c - first].Char.UnicodeChar = static_cast<WCHAR>(pc_glyph(cell.ch));
    cells[c - first].Attributes = cell.attr;
  }
  const SHORT y = static_cast<SHORT>(origin_.Y + row);
  SMALL_RECT area{static_cast<SHORT>(origin_.X + first), y, static_cast<SHORT>(origin_.X + last),
                  y};
  const COORD size{static_cast<SHORT>(last - first + 1), 1};
  // A console that takes nothing (closed meanwhile) leaves nothing to draw on.
  (void)::WriteConsoleOutputW(output_, cells, size, COORD{0, 0}, &area);
}

void WindowsConsole::claim(int rows) {
  claimed_ = true;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return;  // then the buffer's corner is used
  buffer_rows_ = info.dwSize.Y;
  buffer_columns_ = info.dwSize.X;
  // The screen begins on the first row the command interpreter has not used.
  SHORT top = static_cast<SHORT>(info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0));
  const SHORT needed = static_cast<SHORT>(rows < buffer_rows_ ? rows : buffer_rows_);
  const SHORT excess = static_cast<SHORT>(top + needed - buffer_rows_);
  if (excess > 0) {
    // The buffer's oldest rows give way, as a terminal's history scrolls.
    const SMALL_RECT all{0, 0, static_cast<SHORT>(buffer_columns_ - 1),
                         static_cast<SHORT>(buffer_rows_ - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    (void)::ScrollConsoleScreenBuffer(output_, &all, &all, COORD{0, static_cast<SHORT>(-excess)},
                                      &blank);
    top = static_cast<SHORT>(top - excess);
  }
  origin_ = {0, top};
  // The window shows the screen from its first row (a console that cannot move it stays).
  const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  SHORT window_top = top;
  if (window_top + height > buffer_rows_) window_top = static_cast<SHORT>(buffer_rows_ - height);
  const SMALL_RECT window{info.srWindow.Left, window_top, info.srWindow.Right,
                          static_cast<SHORT>(window_top + height - 1)};
  (void)::SetConsoleWindowInfo(output_, TRUE, &window);
}

void WindowsConsole::present(const DisplayBuffer& display, CursorPos cursor, CursorShape shape) {
  if (!has_display()) return;
  if (!claimed_) claim(display.rows());
  // A screen buffer smaller than the screen shows the part of it around the cursor, as a small
  // terminal does; when that part moves, all of it is drawn again.
  const int room_rows = buffer_rows_ - origin_.Y;
  const int room_columns = buffer_columns_ - origin_.X;
  const int rows = display.rows() < room_rows ? display.rows() : room_rows;
  const int columns = display.columns() < room_columns ? display.columns() : room_columns;
  const ScreenWindow window = screen_window(display, cursor, rows, columns);
  if (window.top != window_.top || window.left != window_.left) shown_valid_ = false;
  window_ = window;
  for (int r = 0; r < rows; ++r) {
    int first = -1;
    int last = -1;
    for (int c = 0; c < columns; ++c) {
      const Cell cell = display.at(window_.top + r, window_.left + c);
      Cell& seen = shown_[r * DisplayBuffer::max_columns + c];
      if (shown_valid_ && seen == cell) continue;
      seen = cell;
      if (first < 0) first = c;
      last = c;
    }
    if (first >= 0) draw_row(display, r, first, last);
  }
  shown_valid_ = true;
  drawn_ = true;
  const CursorPos cell = cursor_cell(display, cursor);
  const CursorPos at{static_cast<std::uint8_t>(cell.row - window_.top),
                     static_cast<std::uint8_t>(cell.column - window_.left)};
  if (!(at.row == shown_cursor_.row && at.column == shown_cursor_.column)) {
    (void)::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_.X + at.column),
                                                    static_cast<SHORT>(origin_.Y + at.row)});
    shown_cursor_ = at;
  }
  if (!(shape == shown_shape_)) {
    const CONSOLE_CURSOR_INFO info = cursor_info_of(shape);
    (void)::SetConsoleCursorInfo(output_, &info);  // a console without a cursor shape keeps its own
    shown_shape_ = shape;
  }
}

std::optional<Key> WindowsConsole::translate(const INPUT_RECORD& record, bool enhanced,
                                             bool any_key) const {
  if (record.EventType != KEY_EVENT) return std::nullopt;
  const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
  const DWORD state = k.dwControlKeyState;
  const char16_t unicode = k.uChar.UnicodeChar;
  // Alt with the keypad: the composed character comes when Alt is let go.
  if (!k.bKeyDown) {
    if (k.wVirtualKeyCode == VK_MENU && unicode != 0)
      if (const auto byte = pc_byte_of(unicode)) return Key{*byte, 0};
    return std::nullopt;
  }
  Keystroke stroke;
  stroke.make = static_cast<std::uint8_t>(k.wVirtualScanCode <= 0x58 ? k.wVirtualScanCode : 0);
  if (unicode != 0) {
    // The control codes come as themselves; other characters by their PC glyph.
    stroke.character = unicode < 0x20 || unicode == 0x7F ? std::optional<std::uint8_t>(unicode)
                                                         : pc_byte_of(unicode);
  }
  stroke.grey = (state & ENHANCED_KEY) != 0;
  stroke.shift = (state & SHIFT_PRESSED) != 0;
  stroke.ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  stroke.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  if (const std::optional<Key> key = bios_key(stroke, enhanced)) return key;
  // "Hit any key": a key the PC keyboard lacks answers too, though not Shift, Ctrl or Alt alone.
  const bool modifier = k.wVirtualKeyCode == VK_SHIFT || k.wVirtualKeyCode == VK_CONTROL ||
                        k.wVirtualKeyCode == VK_MENU || k.wVirtualKeyCode == VK_CAPITAL ||
                        k.wVirtualKeyCode == VK_NUMLOCK || k.wVirtualKeyCode == VK_SCROLL;
  if (any_key && !modifier) return Key{};
  return std::nullopt;
}

std::optional<Key> WindowsConsole::poll_key(bool enhanced, bool any_key) {
  if (repeats_left_ > 0) {
    --repeats_left_;
    return repeat_key_;
  }
  if (!has_keyboard()) return std::nullopt;
  for (;;) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return std::nullopt;
    INPUT_RECORD record{};
    DWORD n = 0;
    if (!::ReadConsoleInputW(input_, &record, 1, &n) || n == 0) return std::nullopt;
    const std::optional<Key> key = translate(record, enhanced, any_key);
    if (!key) continue;
    const WORD count = record.Event.KeyEvent.bKeyDown ? record.Event.KeyEvent.wRepeatCount : 1;
    if (count > 1) {
      repeat_key_ = *key;
      repeats_left_ = count - 1;
    }
    return key;
  }
}

void WindowsConsole::wait() {
  HANDLE handles[2] = {wake_event_, input_};
  const DWORD count = has_keyboard() ? 2 : 1;
  (void)::WaitForMultipleObjects(count, handles, FALSE, INFINITE);  // either wakes the caller
}

void WindowsConsole::flush() {
  repeats_left_ = 0;
  if (has_keyboard()) (void)::FlushConsoleInputBuffer(input_);  // nothing to drop otherwise
}

ControlEvents WindowsConsole::take_events() {
  ControlEvents e;
  e.break_requested = break_seen.exchange(false);
  e.stop_requested = stop_seen.exchange(false);
  return e;
}

void WindowsConsole::restore(CursorPos cursor) {
  if (restored_) return;
  restored_ = true;
  if (has_display() && drawn_) {
    // The command interpreter writes its prompt at the cursor: an unfinished row is ended.
    int row = origin_.Y + cursor.row - window_.top + (cursor.column != 0 ? 1 : 0);
    if (row >= buffer_rows_) row = buffer_rows_ - 1;
    (void)::SetConsoleCursorPosition(output_, COORD{origin_.X, static_cast<SHORT>(row)});
  }
  if (has_display()) {
    (void)::SetConsoleCursorInfo(output_, &cursor_info_);
    (void)::SetConsoleMode(output_, output_mode_);
  }
  if (has_keyboard()) (void)::SetConsoleMode(input_, input_mode_);
  // The program never changes the code pages; they are set back in case anything did.
  if (input_code_page_ != 0) (void)::SetConsoleCP(input_code_page_);
  if (output_code_page_ != 0) (void)::SetConsoleOutputCP(output_code_page_);
  WindowsConsole* self = this;
  if (handler_console.compare_exchange_strong(self, nullptr))
    (void)::SetConsoleCtrlHandler(on_control, FALSE);  // the defaults are back either way
}

}  // namespace kelvn::windows
