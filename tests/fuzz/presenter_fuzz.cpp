// libFuzzer target: the presenter on arbitrary sequences of display changes, cursor moves and
// shapes, scrolls, geometries and terminal sizes, ending with the release of the terminal.
//
// Each step is an operation byte and its arguments (see `run`). Everything sent goes into a
// strict model of the terminal, which refuses any byte the ECMA-48 module does not write and any
// move off the screen. After every present the terminal must show the display's window cell by
// cell, the cursor where it stands (on the last column during a pending wrap) in its shape, and
// a second present must send nothing. After the release the cursor is visible at the display's
// cursor, in the terminal's own style, with wrap, colours, the keypad and the Alt keys given
// back; the step below then leaves it in column 1 of a row with nothing on it or below it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_terminal.h"
#include "platform/posix/cp437.h"
#include "platform/posix/presenter.h"

namespace {

using kelvn::Cell;
using kelvn::CursorPos;
using kelvn::CursorShape;
using kelvn::DisplayBuffer;
using kelvn::fuzz::ModelTerminal;
using namespace kelvn::posix;

bool tracing() {
  static const bool on = std::getenv("KELVN_FUZZ_TRACE") != nullptr;
  return on;
}

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "presenter invariant broken: %s\n", what.c_str());
  std::abort();
}

void require(bool condition, const std::string& what) {
  if (!condition) broken(what);
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int below(int n) { return byte() % n; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Rig {
  Rig(TerminalSize size) : presenter(size), terminal(size.rows, size.columns), out(sent) {
    display.reset(80, 25);
  }

  void send() {
    if (tracing()) {
      std::fprintf(stderr, "sent ");
      for (const char ch : sent)
        std::fprintf(stderr, ch >= 0x20 && ch < 0x7F ? "%c" : "\\x%02x", ch & 0xFF);
      std::fprintf(stderr, "\n");
    }
    const std::string error = terminal.feed(sent);
    require(error.empty(), "malformed output: " + error);
    sent.clear();
  }

  CursorPos shown_cursor() const {
    // During a pending wrap the cursor stands on the last column.
    const int column = std::min<int>(cursor.column, display.columns() - 1);
    return {cursor.row, static_cast<std::uint8_t>(column)};
  }

  // The terminal shows the window of the display, and only blanks beyond it.
  void check_screen() {
    const int top = presenter.top();
    const int left = presenter.left();
    const int rows = std::min(display.rows(), terminal.rows());
    const int columns = std::min(display.columns(), terminal.columns());
    require(top >= 0 && top + rows <= display.rows(), "the window leaves the display's rows");
    require(left >= 0 && left + columns <= display.columns(),
            "the window leaves the display's columns");
    for (int r = 0; r < terminal.rows(); ++r) {
      for (int c = 0; c < terminal.columns(); ++c) {
        ModelTerminal::Cell want{U' ', 7};
        if (r < rows && c < columns) {
          const Cell cell = display.at(top + r, left + c);
          want = {cp437_glyph(cell.ch), cell.attr & 0x7F};
        }
        if (terminal.at(r, c) != want)
          broken("terminal cell " + std::to_string(r) + "," + std::to_string(c) + " shows " +
                 std::to_string(terminal.at(r, c).glyph) + "/" +
                 std::to_string(terminal.at(r, c).attr) + " not " + std::to_string(want.glyph) +
                 "/" + std::to_string(want.attr));
      }
    }
  }

  void present() {
    presenter.present(display, cursor, shape, out);
    send();
    check_screen();
    const CursorLook look = cursor_look(shape);
    require(terminal.cursor_visible() == look.visible, "cursor visibility");
    require(terminal.keypad_application(), "the keypad sends characters, not its sequences");
    require(terminal.alt_sends_escape(), "Alt with a key sends no Esc first");
    const CursorPos at = shown_cursor();
    require(at.row >= presenter.top() && at.row < presenter.top() + terminal.rows() &&
                at.column >= presenter.left() && at.column < presenter.left() + terminal.columns(),
            "the window does not hold the cursor");
    if (look.visible) {
      require(terminal.cursor_row() == at.row - presenter.top() &&
                  terminal.cursor_column() == at.column - presenter.left(),
              "the cursor stands elsewhere");
      const int style = look.style == CursorStyle::block ? 1 : 3;
      require(terminal.cursor_style() == style, "cursor style");
    }
    presenter.present(display, cursor, shape, out);
    require(sent.empty(), "a second present sends something");
  }

  void release() {
    presenter.release(display, cursor, out);
    send();
    check_screen();
    const CursorPos at = shown_cursor();
    require(terminal.cursor_visible() && terminal.cursor_style() == 0, "cursor not given back");
    require(terminal.autowrap() && terminal.attr() == 7, "wrap or colours not given back");
    require(terminal.cursor_row() == at.row - presenter.top() &&
                terminal.cursor_column() == at.column - presenter.left(),
            "the cursor is not left at the display's cursor");
    require(!terminal.keypad_application(), "the keypad not given back");
    require(terminal.alt_sends_escape_off(), "the Alt keys not given back");
  }

  // At the end of the run: the shell's line starts on a clean row below everything shown.
  void step_below() {
    presenter.step_below(display, cursor, out);
    send();
    require(terminal.cursor_column() == 0, "the shell's line does not start in column 1");
    for (int r = terminal.cursor_row(); r < terminal.rows(); ++r)
      for (int c = 0; c < terminal.columns(); ++c) {
        const ModelTerminal::Cell cell = terminal.at(r, c);
        const bool blank = cell.glyph == U' ' || cell.glyph == U'\u00A0';
        require(blank && (cell.attr & 0x70) == 0, "text on or below the shell's line");
      }
  }

  DisplayBuffer display;
  Presenter presenter;
  ModelTerminal terminal;
  std::string sent;
  Ecma48 out;
  CursorPos cursor{};
  CursorShape shape{CursorShape::hidden_bit, 0};
};

TerminalSize size_from(Input& in) { return {1 + in.below(70), 1 + in.below(140)}; }

void clamp_cursor(Rig& rig) {
  rig.cursor.row = static_cast<std::uint8_t>(std::min<int>(rig.cursor.row, rig.display.rows() - 1));
  rig.cursor.column =
      static_cast<std::uint8_t>(std::min<int>(rig.cursor.column, rig.display.columns()));
}

void put_text(Rig& rig, Input& in) {
  const int row = in.below(rig.display.rows());
  int column = in.below(rig.display.columns());
  const int length = in.below(32);
  const std::uint8_t attr = in.below(4) == 0 ? in.byte() : 7;
  for (int i = 0; i < length && column < rig.display.columns(); ++i, ++column)
    rig.display.put(row, column, Cell{in.byte(), attr});
}

void scroll(Rig& rig, Input& in) {
  const int top = in.below(rig.display.rows());
  const int bottom = top + in.below(rig.display.rows() - top);
  const int lines = in.below(4);
  // The machine brings the terminal up to date before a scroll it passes on; a scroll may also
  // come when it is not.
  if (in.below(2) == 0) rig.present();
  rig.display.scroll_up(top, bottom, 0, rig.display.columns() - 1, 7, lines);
  rig.presenter.scrolled(rig.display, top, bottom, lines, rig.out);
  rig.send();
}

void function_key_line(Rig& rig, Input& in) {
  const int bottom = rig.display.rows() - 1;
  const bool on = in.below(2) == 0;
  for (int c = 0; c < rig.display.columns(); ++c) {
    const char ch = on && c % 8 == 0 ? static_cast<char>('1' + c / 8 % 9) : ' ';
    rig.display.put(bottom, c, Cell{static_cast<std::uint8_t>(ch), 7});
  }
}

// With KELVN_FUZZ_TRACE set, each step is printed, to follow a failing input by hand.
void trace(const Rig& rig, int op) {
  if (!tracing()) return;
  std::fprintf(stderr, "op %d: display %dx%d cursor %d,%d shape %d-%d terminal %dx%d\n", op,
               rig.display.columns(), rig.display.rows(), rig.cursor.row, rig.cursor.column,
               rig.shape.start, rig.shape.end, rig.terminal.columns(), rig.terminal.rows());
}

void run(Rig& rig, Input& in) {
  while (!in.empty()) {
    const int op = in.below(9);
    trace(rig, op);
    switch (op) {
      case 0:
        put_text(rig, in);
        break;
      case 1:
        rig.cursor = {in.byte(), in.byte()};
        clamp_cursor(rig);
        break;
      case 2: {
        // The shapes the program uses, and now and then any other.
        static constexpr CursorShape shapes[] = {{7, 7}, {4, 7}, {12, 12}, {4, 12}, {0x20, 0}};
        rig.shape = in.below(8) == 0 ? CursorShape{in.byte(), in.byte()} : shapes[in.below(5)];
        break;
      }
      case 3:
        scroll(rig, in);
        break;
      case 4: {
        const TerminalSize size = size_from(in);
        rig.terminal.resize(size.rows, size.columns);
        rig.presenter.resize(size);
        break;
      }
      case 5: {
        static constexpr int heights[] = {25, 43, 50};
        rig.display.reset(in.below(2) == 0 ? 40 : 80, heights[in.below(3)]);
        clamp_cursor(rig);
        break;
      }
      case 6:
        function_key_line(rig, in);
        break;
      default:
        rig.present();
        break;
    }
  }
  rig.release();
  rig.step_below();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Rig rig(size_from(in));
  run(rig, in);
  return 0;
}
