// The program's lifetime: start-up, and raising, the break and the hooks, which hand the end to
// the end sequence.
#include "lifetime/program.h"

#include "dialogue/kelvncfg.h"
#include "runtime/messages.h"

namespace kelvn {

namespace {

// Bits of the master interrupt controller's mask register.
inline constexpr std::uint8_t irq2_cascade = 0x04;

// BIOS model bytes that decide the keyboard and the interrupt controller's treatment.
inline constexpr std::uint8_t model_at = 0xFC;
inline constexpr std::uint8_t model_xt = 0xFE;

}  // namespace

Program::Program(const Machine& machine, std::span<std::uint8_t> text_arena)
    : machine_(machine),
      text_arena_(text_arena),
      screen_(machine.video, machine.files, *this),
      texts_(text_arena, *this),
      files_(machine.files, *this),
      editor_(machine.keyboard, machine.files, screen_, *this),
      entry_(screen_, editor_),
      operations_(screen_, entry_, files_, texts_, *this, sites_),
      end_(machine, &files_) {}

void Program::run() {
  machine_.process.set_hook_sink(this);
  check_dos_version();                               // 1
  const std::uint32_t text_bytes = set_up_memory();  // 2
  end_.ledger().take_low_level_divide();             // 3
  install_floating_point();                          // 4
  check_dos_2_10();                                  // 5
  end_.ledger().take_runtime_vectors();              // 6
  read_keyboard_kind();                              // 7
  start_screen();                                    // 8
  copy_keyboard_and_timer();                         // 8
  test_redirection();                                // 9
  end_.ledger().switch_break_off();                  // 10
  set_up_text_store(text_bytes);                     // 11
  run_dialogue(operations_);                         // 12
}

// ---- Start-up ---------------------------------------------------------------------------------

void Program::check_dos_version() {
  dos_ = machine_.process.dos_version();
  // DOS 1 has no exit code and no handle services; its own terminate is the only way back.
  if (dos_.major < 2) machine_.process.terminate_dos1();
  files_.set_dos_version(dos_);
}

std::uint32_t Program::set_up_memory() {
  using namespace memory;
  constexpr std::uint16_t image = psp_paragraphs + code_paragraphs;
  const Result<std::uint16_t> block =
      machine_.process.resize_memory(static_cast<std::uint16_t>(image + data_group_paragraphs));
  // A block that cannot be resized leaves no room that the program can count on; start-up step
  // 11 then fails with "Out of memory".
  if (!block || block.value() <= image) return 0;
  std::uint32_t data_group = static_cast<std::uint32_t>(block.value() - image) * 16;
  if (data_group > data_group_limit) data_group = data_group_limit;
  constexpr std::uint32_t below_texts = initial_data_bytes + stack_bytes;
  return data_group > below_texts ? data_group - below_texts : 0;
}

void Program::install_floating_point() {
  // A platform that gives the floating-point entry no address cannot host the support.
  if (machine_.process.hook_address(Hook::fp_entry) == FarPtr{})
    end_.report_low_level_failure(msg::floating_point_not_loaded);

  constexpr std::string_view prefix = "NO87=";
  const std::span<const char> entry = machine_.process.environment(prefix.data());
  bool use_coprocessor = false;
  if (!entry.empty()) {
    std::string_view value(entry.data(), entry.size());
    if (value.starts_with(prefix)) value.remove_prefix(prefix.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    if (!value.empty()) {
      // The text is a courtesy to the user; a failed write of it changes nothing.
      machine_.files.write(
          stdout_handle,
          std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
      constexpr std::uint8_t line_end[] = {13, 10};
      machine_.files.write(stdout_handle, line_end);
    }
  } else {
    use_coprocessor = machine_.process.coprocessor_installed();
  }
  end_.ledger().take_floating_point(use_coprocessor);
}

void Program::check_dos_2_10() {
  if (dos_.major == 2 && dos_.minor < 10) end_.report_startup_failure(err::requires_dos_2_10);
}

void Program::read_keyboard_kind() {
  const std::uint8_t model = machine_.process.model_byte();
  if (model <= model_at || model == model_xt)
    enhanced_keyboard_ = machine_.keyboard.enhanced_keyboard();
  editor_.set_enhanced_keyboard(enhanced_keyboard_);
}

// Inline: run() is its one caller, and the DOS executable has little room for another call.
inline void Program::start_screen() {
  screen_.start();
  end_.screen_started(screen_, editor_);
}

void Program::copy_keyboard_and_timer() {
  end_.ledger().take_keyboard_and_timer();
  if (machine_.process.model_byte() == model_at) {
    // The platform runs the read and the write of the mask with interrupts disabled.
    machine_.process.set_interrupt_mask(
        static_cast<std::uint8_t>(machine_.process.interrupt_mask() & ~irq2_cascade));
  }
}

void Program::test_redirection() { screen_.set_flags(Screen::read_console_flags(machine_.files)); }

void Program::set_up_text_store(std::uint32_t text_bytes) {
  const std::size_t usable = text_bytes < text_arena_.size() ? text_bytes : text_arena_.size();
  if (!texts_.set_up(text_arena_.first(usable)))
    end_.report_startup_failure(err::startup_out_of_memory);
}

// ---- Raising, the break and the hooks ---------------------------------------------------------

void Program::do_raise(std::uint16_t number) {
  // Conversion errors of a typed reply never come here: the parser hands them back to the reply
  // entry as values, so there is no catcher to consult. Abandon the statement: its temporaries
  // go (the end sequence lets the selected file go). The conversions keep no floating-point
  // state, so there is none to reset.
  const Site site = sites_.current();
  texts_.release_temporaries();
  end_.report(number, site);
}

void Program::do_report_break() { end_.report_break(); }

void Program::do_end_program() { end_.end_normally(); }

CriticalResponse Program::critical_error(const CriticalError& e) {
  return files_.critical_error(e);
}

void Program::divide_fault() {
  // Until start-up step 6 the vector holds the low-level handler.
  if (!end_.ledger().runtime_vectors_taken())
    end_.report_low_level_failure(msg::integer_divide_by_zero);
  raise(err::division_by_zero);
}

void Program::overflow_trap() {
  // The dialogue's own code cannot overflow, so a trap always comes from within an operation.
  raise(err::illegal_function_call);
}

}  // namespace kelvn
