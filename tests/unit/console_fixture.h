// A console on the simulated PC for the screen, reply editor and reply entry tests: the screen,
// the editor and the entry over one SimPc, with an error sink that records how the run ended
// before the program's end sequence ends it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/reply_editor.h"
#include "console/reply_entry.h"
#include "console/screen.h"
#include "lifetime/end_sequence.h"
#include "runtime/errors.h"
#include "sim_pc.h"

namespace console_test {

using kelvn::Key;

// PC keys without a character, by scan code.
namespace keys {
inline constexpr Key enter{0x0D, 0x1C};
inline constexpr Key backspace{0x08, 0x0E};
inline constexpr Key tab{0x09, 0x0F};
inline constexpr Key esc{0x1B, 0x01};
inline constexpr Key ctrl_enter{0x0A, 0x1C};
inline constexpr Key ctrl_backspace{0x7F, 0x0E};
inline constexpr Key ctrl_a{0x01, 0x1E};
inline constexpr Key ctrl_c{0x03, 0x2E};
inline constexpr Key ctrl_r{0x12, 0x13};
inline constexpr Key ctrl_t{0x14, 0x14};
inline constexpr Key ctrl_break{0x00, 0x00};
inline constexpr Key home{0x00, 0x47};
inline constexpr Key up{0x00, 0x48};
inline constexpr Key pg_up{0x00, 0x49};
inline constexpr Key left{0x00, 0x4B};
inline constexpr Key right{0xE0, 0x4D};  // the grey key of an enhanced keyboard
inline constexpr Key end{0x00, 0x4F};
inline constexpr Key ins{0x00, 0x52};
inline constexpr Key del{0xE0, 0x53};
inline constexpr Key ctrl_left{0x00, 0x73};
inline constexpr Key ctrl_right{0x00, 0x74};
inline constexpr Key ctrl_end{0x00, 0x75};
inline constexpr Key f1{0x00, 0x3B};
inline constexpr Key alt_x{0x00, 0x2D};
inline constexpr Key shift_f1{0x00, 0x54};
}  // namespace keys

// Records the way the run ended, then ends it through the program's end sequence.
class RecordingSink final : public kelvn::ErrorSink {
 public:
  RecordingSink(sim::SimPc& pc, kelvn::EndSequence& end) : pc_(pc), end_(end) {}
  [[noreturn]] void do_raise(std::uint16_t number) override {
    if (errors.empty()) screen_at_first_error = pc_.screen_text();
    errors.push_back(number);
    end_.report(number, kelvn::Site{});
  }
  [[noreturn]] void do_report_break() override {
    broke = true;
    end_.report_break();
  }
  [[noreturn]] void do_end_program() override { end_.end_normally(); }

  std::vector<std::uint16_t> errors;
  std::string screen_at_first_error;  // the display when the first error came, before its report
  bool broke = false;

 private:
  sim::SimPc& pc_;
  kelvn::EndSequence& end_;
};

// One console as the program builds it: the screen, the reply editor and reply entry over a
// simulated PC, with a sink that records how the run ended and the program's end sequence
// (without a file table). `machine` is what the console talks to: the simulated PC itself, or a
// tap on it.
class ConsoleRig {
 public:
  explicit ConsoleRig(sim::SimPc& pc) : ConsoleRig(pc, pc) {}
  ConsoleRig(sim::SimPc& pc, const kelvn::Machine& machine)
      : end(machine, nullptr),
        sink(pc, end),
        screen(machine.video, machine.files, sink),
        editor(machine.keyboard, machine.files, screen, sink),
        entry(screen, editor),
        pc_(pc),
        machine_(machine) {}

  kelvn::EndSequence end;
  RecordingSink sink;
  kelvn::Screen screen;
  kelvn::ReplyEditor editor;
  kelvn::ReplyEntry entry;

  // Starts the console as start-up does (the video state, the redirection flags, the kind of
  // keyboard) and runs `body`; returns the exit code of the run.
  int run(const std::function<void()>& body) {
    return pc_.run([&] {
      screen.start();
      end.screen_started(screen, editor);
      screen.set_flags(kelvn::Screen::read_console_flags(machine_.files));
      editor.set_enhanced_keyboard(pc_.enhanced);
      body();
    });
  }
  // Reads one reply after writing `prompt`; the reply text, or "<ended>" when the run ended.
  std::string reply_after(const std::string& prompt) {
    return read_reply([&] { screen.output_text(prompt); });
  }
  // The same with nothing written before the reply.
  std::string reply() {
    return read_reply([] {});
  }

 private:
  std::string read_reply(const std::function<void()>& before) {
    std::string got = "<ended>";
    run([&] {
      before();
      kelvn::ReplyLine line;
      editor.edit_reply(line);
      got = std::string(line.view());
    });
    return got;
  }

  sim::SimPc& pc_;
  kelvn::Machine machine_;
};

// The console rig over the fixture's own simulated PC.
class Console : public ::testing::Test {
 protected:
  sim::SimPc pc;
  ConsoleRig rig{pc};
  RecordingSink& sink = rig.sink;
  kelvn::Screen& screen = rig.screen;
  kelvn::ReplyEditor& editor = rig.editor;
  kelvn::ReplyEntry& entry = rig.entry;

  int run(const std::function<void()>& body) { return rig.run(body); }
  std::string reply_after(const std::string& prompt) { return rig.reply_after(prompt); }
  // The cursor as the BIOS holds it, counted from 1.
  std::pair<int, int> cursor() const { return {pc.cursor.row + 1, pc.cursor.column + 1}; }
  int calls_named(const std::string& name) const { return static_cast<int>(pc.calls(name).size()); }
};

}  // namespace console_test
