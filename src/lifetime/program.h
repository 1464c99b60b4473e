// The program object: the whole program with its state, built on one machine.
//
// It holds the screen state, the file table, the text store and the rest, runs the start-up
// sequence, the dialogue and the end sequence, and is the sink for run-time errors, the break
// and the machine's hooks; the reports and the end sequence are its EndSequence. There is no
// global state: a test builds a whole program on the simulated PC.
//
// Contract:
// - run() performs the start-up steps in their fixed order, then the dialogue, which ends in
//   end_program; every way out goes through the end sequence and the machine's terminate.
// - The end sequence gives back only what start-up had taken, each thing once, in the order of
//   its steps; a second error while it closes files is reported on its own line and the end
//   sequence starts again, with the end prompt shown at most once.
// - Exit code 0 for every end except a low-level start-up failure (255); DOS 1 gets its own
//   terminate call.
#pragma once

#include <cstdint>
#include <span>

#include "dialogue/operations.h"
#include "console/reply_editor.h"
#include "console/reply_entry.h"
#include "console/screen.h"
#include "files/output_files.h"
#include "lifetime/end_sequence.h"
#include "runtime/errors.h"
#include "runtime/text_store.h"
#include "platform/machine.h"

namespace kelvn {

// The memory the program keeps, in the figures of its DOS image.
namespace memory {
inline constexpr std::uint16_t psp_paragraphs = 0x10;
inline constexpr std::uint16_t code_paragraphs = 0x0240;  // the program's code
inline constexpr std::uint32_t initial_data_bytes = 2464;
inline constexpr std::uint32_t stack_bytes = 2048;
inline constexpr std::uint32_t data_group_limit = 0x10000;  // 64 KB
inline constexpr std::uint16_t data_group_paragraphs = 0x1000;
}  // namespace memory

class Program final : public ErrorSink, public HookSink {
 public:
  // `text_arena` is the memory above the stack that holds text values. The store has all of it
  // from construction (so a test may call operations without start-up); start-up step 11 then
  // keeps as much of it as the memory block that DOS gives the program leaves.
  Program(const Machine& machine, std::span<std::uint8_t> text_arena);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up, the dialogue, the end sequence; ends in the machine's terminate.
  [[noreturn]] void run();

  CriticalResponse critical_error(const CriticalError& e) override;
  void divide_fault() override;
  void overflow_trap() override;

  std::uint16_t current_error() const { return end_.current_error(); }
  Operations& operations() { return operations_; }
  TextStore& texts() { return texts_; }

 private:
  // The sink's side of raise, report_break and end_program.
  [[noreturn]] void do_raise(std::uint16_t number) override;
  [[noreturn]] void do_report_break() override;
  [[noreturn]] void do_end_program() override;

  // The start-up steps, in the order run() takes them; the end sequence's ledger records what
  // they take.
  void check_dos_version();
  std::uint32_t set_up_memory();
  void install_floating_point();
  void check_dos_2_10();
  void read_keyboard_kind();
  void start_screen();
  void copy_keyboard_and_timer();
  void test_redirection();
  void set_up_text_store(std::uint32_t text_bytes);

  Machine machine_;
  std::span<std::uint8_t> text_arena_;
  Screen screen_;
  TextStore texts_;
  OutputFiles files_;
  ReplyEditor editor_;
  ReplyEntry entry_;
  SiteTracker sites_;
  Operations operations_;
  EndSequence end_;
  DosVersion dos_{};
  bool enhanced_keyboard_ = false;
};

}  // namespace kelvn
