// The way out of the program: the report line, the break report and the end prompt, and the end
// sequence that closes the files, gives the machine back and terminates.
//
// It is its own object so that a part of the program can be run on its own with the real end:
// it needs only the machine, and is told of the file table, the screen and each thing that
// start-up takes as they come. The program object builds one; a test rig may build one with
// just the parts it has.
//
// Contract:
// - Every entry ends in the machine's terminate, through the end sequence's steps in their
//   order; each step gives back only what it was told was taken, and each thing once.
// - A second error while the end sequence closes files is reported on its own line and the end
//   sequence starts again; the end prompt is shown at most once.
// - Exit code 0 for every end except a low-level start-up failure (255).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/reply_editor.h"
#include "console/screen.h"
#include "platform/machine.h"
#include "runtime/site.h"

namespace kelvn {

class OutputFiles;

class EndSequence {
 public:
  // `files` is the file table that the end closes; none for a part of the program without one.
  EndSequence(Machine& machine, OutputFiles* files) : machine_(machine), files_(files) {}
  EndSequence(const EndSequence&) = delete;
  EndSequence& operator=(const EndSequence&) = delete;

  // ---- The entries: each sets the current error, writes its report and ends the program ----
  // A run-time error (or the internal failure) raised by the statement at `site`: the selected
  // file is let go, the report line shows the message, the module and the address.
  [[noreturn]] void report(std::uint16_t number, Site site);
  // "*Break*" after the typed text; the keys typed ahead are discarded first.
  [[noreturn]] void report_break();
  // The dialogue's END: no report, no end prompt.
  [[noreturn]] void end_normally() {
    current_error_ = 0;
    run();
  }
  // A start-up failure: the message on a line of its own, no end prompt.
  [[noreturn]] void report_startup_failure(std::uint16_t number);
  // A low-level start-up failure: "run-time error " and the failure's text; exit code 255.
  [[noreturn]] void report_low_level_failure(std::uint16_t number);

  std::uint16_t current_error() const { return current_error_; }

  // ---- What start-up takes, each given back by its step of the end sequence -----------------
  // The divide-fault vector for the low-level handler (start-up step 3).
  void take_low_level_divide();
  // The floating-point vectors, and with a coprocessor the NMI and Ctrl-C ones (step 4).
  void take_floating_point(bool coprocessor);
  // The divide-fault, overflow and critical-error vectors for the run (step 6).
  void take_runtime_vectors();
  bool runtime_vectors_taken() const { return taken_.runtime_vectors; }
  // Starts the screen, which the end then puts back, with the editor's function-key line
  // (step 8). The screen's redirection flags decide the end prompt from then on.
  void take_screen(Screen& screen, const ReplyEditor& editor) {
    screen.start();
    screen_ = &screen;
    editor_ = &editor;
  }
  // The copies of the keyboard and timer vectors and the timer tick (step 8).
  void take_keyboard_and_timer();
  // DOS's Ctrl-C checking, switched off (step 10).
  void switch_break_off();

 private:
  // How far start-up got. Each flag is cleared when its step has given the thing back.
  struct Taken {
    bool low_level_divide = false;
    bool fp_vectors = false;
    bool fp_coprocessor = false;
    bool runtime_vectors = false;
    bool keyboard_timer = false;
    bool break_setting = false;
  };
  struct Saved {
    FarPtr vector_00_original{};
    FarPtr vector_00_before_runtime{};
    FarPtr vector_02{};
    FarPtr vector_04{};
    FarPtr vector_23{};
    FarPtr vector_24{};
    FarPtr fp[11]{};  // 34h to 3Eh
    FarPtr vector_1c{};
    FarPtr vector_ef{};
    FarPtr vector_f0{};
    bool break_on = false;
  };

  // The steps, in their order.
  [[noreturn]] void run();
  void close_files();
  void end_prompt_if_due();
  void give_back_screen();
  void give_back_keyboard_and_timer();
  void give_back_break();
  void give_back_runtime_vectors();
  void shut_down_floating_point();
  void give_back_low_level_divide();

  void write_report_line(std::uint16_t number, Site site);
  void show_end_prompt();
  void dos_text(std::string_view text);
  void dos_hex4(std::uint16_t value);
  void dos_line_end();
  void take_vector(std::uint8_t number, FarPtr& saved, Hook hook);

  Machine& machine_;
  OutputFiles* files_;
  Screen* screen_ = nullptr;  // set once start-up has started the screen
  const ReplyEditor* editor_ = nullptr;
  std::uint16_t current_error_ = 0;
  std::uint8_t exit_code_ = 0;
  std::uint8_t attempts_ = 0;
  bool end_prompt_shown_ = false;
  Taken taken_{};
  Saved saved_{};
};

}  // namespace kelvn
