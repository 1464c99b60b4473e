// What the terminal shows, replayed in libvterm: the bytes sent for the display go into a
// libvterm terminal of 80x24, 80x25 and 100x30, whose screen text, cursor position, visibility
// and shape must then be those of the display buffer.
//
// A whole dialogue runs twice: on the simulated PC, presented through a Presenter at every key
// the editor waits for (so each state the user sees is checked, with the cursor shown), and on
// the host machine on a pseudo-terminal with every key typed ahead (so the machine's own output
// path, scrolls and the release included, is checked at the end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <csetjmp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lifetime/program.h"
#include "platform/posix/cp437.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/presenter.h"
#include "sim_pc.h"
#include "tapped_machine.h"

namespace {

using kelvn::CursorPos;
using kelvn::CursorShape;
using kelvn::DisplayBuffer;
using kelvn::Key;
using namespace kelvn::posix;

// ---- The terminal -------------------------------------------------------------------------------

class Vt {
 public:
  Vt(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Vt::on_prop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  void feed(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  char32_t glyph(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell.chars[0] == 0 ? U' ' : cell.chars[0];
  }
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < columns_; ++c) append_utf8(s, glyph(row, c));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  VTermPos cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int on_prop(VTermProp prop, VTermValue* value, void* user) {
    Vt* self = static_cast<Vt*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    return 1;
  }
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int rows_;
  int columns_;
};

struct Size {
  int rows;
  int columns;
};
constexpr Size sizes[] = {{24, 80}, {25, 80}, {30, 100}};

std::string where(const Vt& vt) {
  return std::to_string(vt.columns()) + "x" + std::to_string(vt.rows());
}

// The cell the PC shows the cursor on: the last column during a pending wrap.
CursorPos cursor_cell(const DisplayBuffer& d, CursorPos c) {
  if (c.column >= d.columns()) c.column = static_cast<std::uint8_t>(d.columns() - 1);
  return c;
}

// The terminal shows the display's rows from `top` (the display's columns all fit), the cursor
// at its cell, and blanks beyond the display.
void expect_shows(const Vt& vt, const DisplayBuffer& d, int top, CursorPos cursor,
                  const std::string& when) {
  const std::string at = where(vt) + ", " + when;
  for (int r = 0; r < vt.rows(); ++r) {
    for (int c = 0; c < vt.columns(); ++c) {
      const bool inside = top + r < d.rows() && c < d.columns();
      const char32_t want = inside ? cp437_glyph(d.at(top + r, c).ch) : U' ';
      if (vt.glyph(r, c) != want) {
        ADD_FAILURE() << at << ": row " << r + 1 << " shows '" << vt.row_text(r) << "'";
        return;
      }
    }
  }
  const CursorPos cell = cursor_cell(d, cursor);
  EXPECT_EQ(vt.cursor().row, cell.row - top) << at;
  EXPECT_EQ(vt.cursor().col, cell.column) << at;
}

// The shape a visible cursor has in libvterm for a PC cursor shape.
void expect_cursor(const Vt& vt, CursorShape shape, const std::string& when) {
  const CursorLook look = cursor_look(shape);
  EXPECT_EQ(vt.cursor_visible, look.visible) << where(vt) << ", " << when;
  if (look.visible) {
    const int want = look.style == CursorStyle::block ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                      : VTERM_PROP_CURSORSHAPE_UNDERLINE;
    EXPECT_EQ(vt.cursor_shape, want) << where(vt) << ", " << when;
  }
}

// ---- The keys of the dialogue --------------------------------------------------------------

constexpr Key enter{0x0D, 0x1C};
constexpr Key left{0xE0, 0x4B};
constexpr Key ins{0xE0, 0x52};
constexpr Key end{0xE0, 0x4F};
constexpr Key ctrl_t{0x14, 0x14};
constexpr Key esc{0x1B, 0x01};

void type(sim::SimPc& pc, const std::string& text) {
  for (char ch : text) pc.keys.push_back({static_cast<std::uint8_t>(ch), 0});
}

const std::string long_path = "D:\\" + std::string(150, 'P') + "\\";

// The dialogue: ac, Left, Ins, b (insert mode) for the BBS name; the function-key line shown
// and hidden again while the SysOp's name is typed, after a first try erased with Esc; three
// refused choices, whose "Redo from start" rows and the long path after them wrap and scroll
// the text area.
void script(sim::SimPc& pc) {
  type(pc, "ac");
  pc.keys.insert(pc.keys.end(), {left, ins});
  type(pc, "b");
  pc.keys.insert(pc.keys.end(), {end});
  type(pc, " BBS");
  pc.keys.push_back(enter);
  type(pc, "Nigth Oul");
  pc.keys.push_back(esc);
  type(pc, "Night");
  pc.keys.push_back(ctrl_t);
  type(pc, " Owl");
  pc.keys.push_back(ctrl_t);
  pc.keys.push_back(enter);
  type(pc, "D:\\DOORS\\KV");
  pc.keys.push_back(enter);
  for (const char* refused : {"x", "1e39", "y"}) {
    type(pc, refused);
    pc.keys.push_back(enter);
  }
  type(pc, "1");
  pc.keys.push_back(enter);
  type(pc, long_path);
  pc.keys.push_back(enter);
}

struct PresentedRun {
  explicit PresentedRun(Size size)
      : vt(size.rows, size.columns), presenter({size.rows, size.columns}) {}

  void present(CursorPos cursor, CursorShape shape) {
    std::string sent;
    Ecma48 out(sent);
    presenter.present(pc.buffer, cursor, shape, out);
    vt.feed(sent);
  }

  sim::SimPc pc;
  std::array<std::uint8_t, 60000> arena{};
  Vt vt;
  Presenter presenter;
};

TEST(VtermReplay, EveryStateOfADialogueOnTheSimulatedPcIsWhatTheTerminalShows) {
  for (const Size size : sizes) {
    PresentedRun run(size);
    script(run.pc);
    sim::TappedMachine tap(run.pc);
    int waits = 0;
    bool insert_seen = false;
    bool function_keys_seen = false;
    tap.before = [&](std::string_view service) {
      if (service != "read_key") return;
      // The editor waits for a key: the operator sees the screen with the cursor.
      run.present(run.pc.cursor, run.pc.shape);
      const std::string when = "wait " + std::to_string(++waits);
      expect_shows(run.vt, run.pc.buffer, run.presenter.top(), run.pc.cursor, when);
      expect_cursor(run.vt, run.pc.shape, when);
      insert_seen |= run.vt.cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK;
      if (run.pc.buffer.at(24, 0).ch == '1') {
        // The function-key line is the terminal's last row, also on 24 rows.
        function_keys_seen = true;
        EXPECT_EQ(run.vt.row_text(24 - run.presenter.top()),
                  "1       2       3       4       5       6       7       8       9       10")
            << where(run.vt);
      }
    };
    auto program = std::make_unique<kelvn::Program>(tap, run.arena);
    EXPECT_EQ(run.pc.run([&] { program->run(); }), 0) << where(run.vt);
    EXPECT_GT(waits, 40);
    EXPECT_TRUE(insert_seen) << where(run.vt);
    EXPECT_TRUE(function_keys_seen) << where(run.vt);
    // The long path scrolled the first rows away.
    EXPECT_NE(run.pc.row_text(1), "Kelvane Easy Configuration v1.00");
    EXPECT_NE(run.pc.screen_text().find("KELVN.BAT written to current directory."),
              std::string::npos);
    // The release: the last state, with the cursor below the last line, visible.
    std::string sent;
    Ecma48 out(sent);
    run.presenter.release(run.pc.buffer, run.pc.cursor, out);
    run.vt.feed(sent);
    expect_shows(run.vt, run.pc.buffer, run.presenter.top(), run.pc.cursor, "released");
    EXPECT_TRUE(run.vt.cursor_visible) << where(run.vt);
    EXPECT_EQ(run.vt.row_text(run.vt.cursor().row - 1), "KELVN.BAT written to current directory.")
        << where(run.vt);
  }
}

// ---- The host machine on a pseudo-terminal ------------------------------------------------------

std::jmp_buf exit_jump;
void exit_by_jump(int) { std::longjmp(exit_jump, 1); }

// Runs `part` until the machine's terminate; a frame of its own, so that the jump back clobbers
// no caller's variables.
[[gnu::noinline]] void until_terminate(const std::function<void()>& part) {
  if (setjmp(exit_jump) == 0) part();
}

struct PtyRun {
  explicit PtyRun(Size size) : vt(size.rows, size.columns) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ws.ws_col = static_cast<unsigned short>(size.columns);
    EXPECT_EQ(::openpty(&user, &program, nullptr, nullptr, &ws), 0);
    PosixMachine::Options o;
    o.input_fd = program;
    o.output_fd = program;
    o.take_signals = false;
    o.exit = exit_by_jump;
    machine = std::make_unique<PosixMachine>(o);
  }
  ~PtyRun() {
    machine.reset();
    ::close(user);
    ::close(program);
  }
  // Everything the machine has sent so far, into the terminal.
  void replay() {
    char buf[4096];
    pollfd p{user, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(user, buf, sizeof buf);
      if (n <= 0) break;
      vt.feed(std::string(buf, static_cast<std::size_t>(n)));
    }
  }
  void type(const std::string& s) {
    ASSERT_EQ(::write(user, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  int user = -1;
  int program = -1;
  Vt vt;
  std::unique_ptr<PosixMachine> machine;
};

// The window of a terminal with fewer rows than the display, once the function-key line is off:
// the top rows, or the rows ending at the cursor's.
int window_top(const Vt& vt, CursorPos cursor) {
  return cursor.row < vt.rows() ? 0 : cursor.row - vt.rows() + 1;
}

TEST(VtermReplay, ARunOnTheHostMachineEndsWithTheDialogueShownAndTheCursorBelowIt) {
  char dir_template[] = "/tmp/kelvn-vterm-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  std::array<char, 4096> old_dir{};
  ASSERT_NE(::getcwd(old_dir.data(), old_dir.size()), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  for (const Size size : sizes) {
    PtyRun run(size);
    // Every key typed ahead, as the terminal sends them: ac, Left, Ins, b, End; Ctrl-T twice.
    run.type("ac\x1b[D\x1b[2~b\x1b[F BBS\r");
    run.type("Night\x14 Owl\x14\r");
    run.type("D:\\DOORS\\KV\rx\r1e39\ry\r1\r" + long_path + "\r");
    std::array<std::uint8_t, 60000> arena{};
    auto program = std::make_unique<kelvn::Program>(*run.machine, arena);
    until_terminate([&] { program->run(); });
    run.replay();
    const DisplayBuffer& d = run.machine->display();
    const CursorPos cursor = run.machine->cursor_position();
    expect_shows(run.vt, d, window_top(run.vt, cursor), cursor, "released");
    EXPECT_TRUE(run.vt.cursor_visible) << where(run.vt);
    // The terminal's own style: libvterm's default block.
    EXPECT_EQ(run.vt.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK) << where(run.vt);
    EXPECT_EQ(run.vt.row_text(run.vt.cursor().row - 1), "KELVN.BAT written to current directory.")
        << where(run.vt);
    ::unlink((dir + "/KELVN.CFG").c_str());
    ::unlink((dir + "/KELVN.BAT").c_str());
  }
  ASSERT_EQ(::chdir(old_dir.data()), 0);
  ::rmdir(dir.c_str());
}

TEST(VtermReplay, ScrollsOfTheHostMachineMoveTheTerminalsRowsWithTheDisplay) {
  for (const Size size : sizes) {
    PtyRun run(size);
    PosixMachine& m = *run.machine;
    const auto line = [&](const std::string& text) {
      const std::string s = text + "\r\n";
      m.write(kelvn::stdout_handle, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    };
    // Console writes past the last row scroll the whole display (the teletype's rule).
    for (int i = 1; i <= 30; ++i) line("line " + std::to_string(i));
    m.set_cursor_shape({7, 7});
    m.present();
    run.replay();
    CursorPos cursor = m.cursor_position();
    expect_shows(run.vt, m.display(), window_top(run.vt, cursor), cursor, "after console lines");
    expect_cursor(run.vt, {7, 7}, "overwrite");
    // The text area scrolls by itself, as a line feed on its last row does: the bottom line
    // stays.
    const std::string bottom = "bottom line";
    for (std::size_t c = 0; c < bottom.size(); ++c)
      m.display().put(24, static_cast<int>(c),
                      kelvn::Cell{static_cast<std::uint8_t>(bottom[c]), 7});
    m.set_cursor_position({23, 0});
    m.present();
    for (int i = 0; i < 3; ++i) {
      m.scroll_up({0, 0}, {23, 79}, 7, 1);
      line("text " + std::to_string(i));
      m.set_cursor_position({23, 0});
    }
    m.set_cursor_shape({4, 7});
    m.present();
    run.replay();
    cursor = m.cursor_position();
    const int top = size.rows < 25 ? 1 : 0;  // the bottom line holds text: the window ends with it
    expect_shows(run.vt, m.display(), top, cursor, "after text area scrolls");
    expect_cursor(run.vt, {4, 7}, "insert");
    EXPECT_EQ(run.vt.row_text(24 - top), "bottom line") << where(run.vt);
    // The end leaves the cursor visible in the terminal's style, at the start of a clean row
    // below everything shown (here the bottom line), where the shell goes on: on the smaller
    // terminals the terminal scrolls one row for it.
    until_terminate([&] { m.terminate(0); });
    run.replay();
    EXPECT_TRUE(run.vt.cursor_visible) << where(run.vt);
    EXPECT_EQ(run.vt.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK) << where(run.vt);
    const int below = size.rows <= 25 ? size.rows - 1 : 25;
    EXPECT_EQ(run.vt.cursor().row, below) << where(run.vt);
    EXPECT_EQ(run.vt.cursor().col, 0) << where(run.vt);
    EXPECT_EQ(run.vt.row_text(below - 1), "bottom line") << where(run.vt);
    EXPECT_EQ(run.vt.row_text(below), "") << where(run.vt);
  }
}

}  // namespace
