// The reports, the end prompt and the end sequence, with the start-up steps whose takings the end
// gives back.
#include "lifetime/end_sequence.h"

#include "files/output_files.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/site.h"

namespace kelvn {

namespace {

// The vectors the program takes over.
namespace vec {
inline constexpr std::uint8_t divide = 0x00;
inline constexpr std::uint8_t nmi = 0x02;
inline constexpr std::uint8_t overflow = 0x04;
inline constexpr std::uint8_t timer = 0x08;
inline constexpr std::uint8_t keyboard = 0x09;
inline constexpr std::uint8_t timer_tick = 0x1C;
inline constexpr std::uint8_t ctrl_c = 0x23;
inline constexpr std::uint8_t critical = 0x24;
inline constexpr std::uint8_t fp_first = 0x34;  // 34h to 3Dh are taken, 34h to 3Eh saved
inline constexpr std::uint8_t fp_taken = 10;
inline constexpr std::uint8_t fp_saved = 11;
inline constexpr std::uint8_t keyboard_copy = 0xEF;
inline constexpr std::uint8_t timer_copy = 0xF0;
}  // namespace vec

// The timer's bit of the master interrupt controller's mask register.
inline constexpr std::uint8_t irq0_timer = 0x01;

inline constexpr std::uint8_t low_level_exit_code = 255;
inline constexpr std::uint16_t end_prompt_rounds = 200;
// The end sequence starts again after each failed close; every failure releases its file, so
// this bound is only met by a file table that keeps failing, which must not stop the end.
inline constexpr std::uint8_t max_end_attempts = 8;

// The codes after which the end prompt is shown: run-time errors, the break and the internal
// failure, not a normal end nor a start-up failure of either kind.
constexpr bool prompts_at_end(std::uint16_t n) { return n != 0 && n < err::requires_dos_2_10; }

// The codes whose report carries the module name and the call-site address.
constexpr bool reported_with_address(std::uint16_t n) {
  return n < 0x100 || n == err::string_space_corrupt;
}

constexpr char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

}  // namespace

// ---- The entries ------------------------------------------------------------------------------

void EndSequence::report(std::uint16_t number, Site site) {
  current_error_ = number;
  // Abandon the statement: nothing more goes to the selected file.
  if (files_) files_->clear_selection();
  write_report_line(number, site);
  run();
}

void EndSequence::report_break() {
  machine_.flush_keyboard();
  current_error_ = err::break_key;
  dos_text(message_text(msg::break_report));
  run();
}

void EndSequence::report_startup_failure(std::uint16_t number) {
  current_error_ = number;
  write_report_line(number, Site{});
  run();
}

void EndSequence::report_low_level_failure(std::uint16_t number) {
  current_error_ = number;
  exit_code_ = low_level_exit_code;
  dos_line_end();
  dos_text(message_text(msg::low_level_head));
  dos_text(message_text(number));
  run();
}

// ---- Reports ----------------------------------------------------------------------------------

void EndSequence::write_report_line(std::uint16_t number, Site site) {
  dos_line_end();
  dos_text(message_text(number));
  if (reported_with_address(number)) {
    dos_text(message_text(msg::in));
    dos_text(message_text(msg::module));
    dos_text(module_name);
    dos_text(message_text(msg::at_address));
    dos_hex4(machine_.code_segment());
    dos_text(":");
    dos_hex4(site.offset);
  }
  dos_line_end();
}

void EndSequence::show_end_prompt() {
  dos_line_end();
  dos_text(message_text(msg::hit_any_key));
  machine_.busy_wait(end_prompt_rounds);
  // Any key ends the wait; the key itself is of no interest.
  machine_.flush_and_read_key();
  dos_line_end();
}

void EndSequence::dos_text(std::string_view text) {
  for (const char c : text) machine_.direct_console_output(static_cast<std::uint8_t>(c));
}

void EndSequence::dos_hex4(std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    machine_.direct_console_output(static_cast<std::uint8_t>(hex_digit(value >> shift)));
}

void EndSequence::dos_line_end() {
  machine_.direct_console_output(13);
  machine_.direct_console_output(10);
  // Keeps the screen's position in step with the real cursor that DOS just moved.
  if (screen_) screen_->follow_report_line_end();
}

// ---- What start-up takes ----------------------------------------------------------------------

void EndSequence::take_vector(std::uint8_t number, FarPtr& saved, Hook hook) {
  saved = machine_.get_vector(number);
  machine_.set_vector(number, machine_.hook_address(hook));
}

void EndSequence::take_low_level_divide() {
  take_vector(vec::divide, saved_.vector_00_original, Hook::low_level_divide);
  taken_.low_level_divide = true;
}

void EndSequence::take_floating_point(bool coprocessor) {
  if (coprocessor) {
    take_vector(vec::nmi, saved_.vector_02, Hook::fp_nmi);
    take_vector(vec::ctrl_c, saved_.vector_23, Hook::fp_break);
    taken_.fp_coprocessor = true;
  }
  for (std::uint8_t i = 0; i < vec::fp_saved; ++i)
    saved_.fp[i] = machine_.get_vector(static_cast<std::uint8_t>(vec::fp_first + i));
  const FarPtr entry_point = machine_.hook_address(Hook::fp_entry);
  for (std::uint8_t i = 0; i < vec::fp_taken; ++i)
    machine_.set_vector(static_cast<std::uint8_t>(vec::fp_first + i), entry_point);
  taken_.fp_vectors = true;
}

void EndSequence::take_runtime_vectors() {
  take_vector(vec::divide, saved_.vector_00_before_runtime, Hook::divide_fault);
  take_vector(vec::overflow, saved_.vector_04, Hook::overflow_trap);
  take_vector(vec::critical, saved_.vector_24, Hook::critical_error);
  taken_.runtime_vectors = true;
}

void EndSequence::take_keyboard_and_timer() {
  saved_.vector_ef = machine_.get_vector(vec::keyboard_copy);
  saved_.vector_f0 = machine_.get_vector(vec::timer_copy);
  machine_.set_vector(vec::keyboard_copy, machine_.get_vector(vec::keyboard));
  machine_.set_vector(vec::timer_copy, machine_.get_vector(vec::timer));
  saved_.vector_1c = machine_.get_vector(vec::timer_tick);
  taken_.keyboard_timer = true;
}

void EndSequence::switch_break_off() {
  saved_.break_on = machine_.get_break();
  machine_.set_break(false);
  taken_.break_setting = true;
}

// ---- The end sequence -------------------------------------------------------------------------

void EndSequence::run() {
  close_files();                   // 1
  end_prompt_if_due();             // 2
  give_back_screen();              // 3
  give_back_keyboard_and_timer();  // 4
  give_back_break();               // 5
  give_back_runtime_vectors();     // 6
  shut_down_floating_point();      // 7
  give_back_low_level_divide();    // 8
  machine_.terminate(exit_code_);  // 9
  __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

void EndSequence::close_files() {
  // A close that fails raises its error, whose report enters this sequence again from here.
  if (!files_ || attempts_ >= max_end_attempts) return;
  ++attempts_;
  files_->close_all();
}

void EndSequence::end_prompt_if_due() {
  if (!prompts_at_end(current_error_) || end_prompt_shown_) return;
  // Before start-up has read them, the console counts as not redirected.
  if (screen_) {
    const ConsoleFlags flags = screen_->flags();
    if (flags.stdin_redirected || flags.stdout_redirected) return;
  }
  end_prompt_shown_ = true;
  show_end_prompt();
}

void EndSequence::give_back_screen() {
  if (!screen_) return;
  Screen& screen = *screen_;
  // Nothing below may report through the screen again.
  screen_ = nullptr;
  screen.restore_at_end(editor_->function_key_line_shown());
}

void EndSequence::give_back_keyboard_and_timer() {
  if (!taken_.keyboard_timer) return;
  taken_.keyboard_timer = false;
  // The timer stays masked while its vectors are half given back.
  machine_.set_interrupt_mask(static_cast<std::uint8_t>(machine_.interrupt_mask() | irq0_timer));
  machine_.set_vector(vec::timer_tick, saved_.vector_1c);
  machine_.set_vector(vec::keyboard, machine_.get_vector(vec::keyboard_copy));
  machine_.set_vector(vec::keyboard_copy, saved_.vector_ef);
  machine_.set_vector(vec::timer_copy, saved_.vector_f0);
  machine_.set_interrupt_mask(static_cast<std::uint8_t>(machine_.interrupt_mask() & ~irq0_timer));
}

void EndSequence::give_back_break() {
  if (!taken_.break_setting) return;
  taken_.break_setting = false;
  machine_.set_break(saved_.break_on);
}

void EndSequence::give_back_runtime_vectors() {
  if (!taken_.runtime_vectors) return;
  taken_.runtime_vectors = false;
  machine_.set_vector(vec::divide, saved_.vector_00_before_runtime);
  machine_.set_vector(vec::overflow, saved_.vector_04);
  machine_.set_vector(vec::critical, saved_.vector_24);
}

void EndSequence::shut_down_floating_point() {
  if (taken_.fp_vectors) {
    taken_.fp_vectors = false;
    for (std::uint8_t i = 0; i < vec::fp_saved; ++i)
      machine_.set_vector(static_cast<std::uint8_t>(vec::fp_first + i), saved_.fp[i]);
  }
  if (taken_.fp_coprocessor) {
    // DOS itself puts 23h back when the program ends.
    taken_.fp_coprocessor = false;
    machine_.set_vector(vec::nmi, saved_.vector_02);
  }
}

void EndSequence::give_back_low_level_divide() {
  if (!taken_.low_level_divide) return;
  taken_.low_level_divide = false;
  machine_.set_vector(vec::divide, saved_.vector_00_original);
}

}  // namespace kelvn
