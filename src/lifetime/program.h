// The program object: the whole program with its state, built on one machine.
//
// It holds the screen state, the file table, the text store and the rest, runs the start-up
// sequence, the dialogue and the end sequence, and is the sink for run-time errors, the break
// and the machine's hooks. There is no global state: a test builds a whole program on the
// simulated PC.
#pragma once

#include <cstdint>
#include <span>

#include "console/operations.h"
#include "console/reply_editor.h"
#include "console/reply_entry.h"
#include "console/screen.h"
#include "files/output_files.h"
#include "lifetime/errors.h"
#include "lifetime/text_store.h"
#include "platform/machine.h"

namespace kelvn {

class Program final : public ErrorSink, public HookSink {
 public:
  // `text_arena` is the memory above the stack that holds text values.
  Program(Machine& machine, std::span<std::uint8_t> text_arena);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up, the dialogue, the end sequence; ends in the machine's terminate.
  [[noreturn]] void run();

  [[noreturn]] void raise(std::uint16_t number) override;
  [[noreturn]] void report_break() override;
  [[noreturn]] void end_program() override;

  CriticalResponse critical_error(const CriticalError& e) override;
  void divide_fault() override;
  void overflow_trap() override;

  std::uint16_t current_error() const { return current_error_; }
  Operations& operations() { return operations_; }

 private:
  // How far the start-up sequence got, so that the end gives back only what was taken.
  struct Taken {
    bool low_level_divide = false;
    bool fp_vectors = false;
    bool fp_coprocessor = false;
    bool runtime_vectors = false;
    bool keyboard_timer = false;
    bool break_setting = false;
    bool screen = false;
  };
  struct Saved {
    DosVersion dos{};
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

  void start_up();
  [[noreturn]] void run_end_sequence();
  [[noreturn]] void startup_failure(std::uint16_t number);
  [[noreturn]] void low_level_failure(std::string_view text);
  void write_report_line(std::uint16_t number);
  void show_end_prompt();
  void dos_text(std::string_view text);
  void dos_line_end();

  Machine& machine_;
  Screen screen_;
  TextStore texts_;
  OutputFiles files_;
  ReplyEditor editor_;
  ReplyEntry entry_;
  SiteTracker sites_;
  Operations operations_;
  std::uint16_t current_error_ = 0;
  bool ending_ = false;
  bool end_prompt_shown_ = false;
  bool enhanced_keyboard_ = false;
  Taken taken_{};
  Saved saved_{};
};

}  // namespace kelvn
