// The way out of the program: the report line, the break report and the end prompt, and the end
// sequence that closes the files, gives the machine back and terminates.
//
// It is its own object so that a part of the program can be run on its own with the real end:
// it needs only the machine, and is told of the file table and the screen as they come; what
// start-up takes besides is in its ledger (startup_ledger.h), which the end gives back step by
// step. The program object builds one; a test rig may build one with just the parts it has.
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
#include "lifetime/startup_ledger.h"
#include "platform/machine.h"
#include "runtime/site.h"

namespace kelvn {

class OutputFiles;

class EndSequence {
 public:
  // `files` is the file table that the end closes; none for a part of the program without one.
  EndSequence(const Machine& machine, OutputFiles* files)
      : process_(machine.process),
        video_(machine.video),
        keyboard_(machine.keyboard),
        files_(files),
        ledger_(machine.process) {}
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

  // The ledger of what start-up takes, which the end gives back.
  StartupLedger& ledger() { return ledger_; }
  // Start-up has started the screen, which the end then puts back, with the editor's
  // function-key line (step 8). The screen's redirection flags decide the end prompt from then on.
  void screen_started(Screen& screen, const ReplyEditor& editor) {
    screen_ = &screen;
    editor_ = &editor;
  }

 private:
  // The steps, in their order.
  [[noreturn]] void run();
  void close_files();
  void end_prompt_if_due();
  void give_back_screen();

  void write_report_line(std::uint16_t number, Site site);
  void show_end_prompt();
  void dos_text(std::string_view text);
  void dos_hex4(std::uint16_t value);
  void dos_line_end();

  Process& process_;
  Video& video_;  // the reports go out through DOS console output
  Keyboard& keyboard_;
  OutputFiles* files_;
  Screen* screen_ = nullptr;  // set once start-up has started the screen
  const ReplyEditor* editor_ = nullptr;
  std::uint16_t current_error_ = 0;
  std::uint8_t exit_code_ = 0;
  std::uint8_t attempts_ = 0;
  bool end_prompt_shown_ = false;
  StartupLedger ledger_;
};

}  // namespace kelvn
