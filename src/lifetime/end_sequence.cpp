// The reports, the end prompt and the end sequence.
#include "lifetime/end_sequence.h"

#include "files/output_files.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/site.h"

namespace kelvn {

namespace {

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
  keyboard_.flush_keyboard();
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
    dos_hex4(process_.code_segment());
    dos_text(":");
    dos_hex4(site.offset);
  }
  dos_line_end();
}

void EndSequence::show_end_prompt() {
  dos_line_end();
  dos_text(message_text(msg::hit_any_key));
  process_.busy_wait(end_prompt_rounds);
  // Any key ends the wait; the key itself is of no interest.
  keyboard_.flush_and_read_key();
  dos_line_end();
}

void EndSequence::dos_text(std::string_view text) {
  for (const char c : text) video_.direct_console_output(static_cast<std::uint8_t>(c));
}

void EndSequence::dos_hex4(std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    video_.direct_console_output(static_cast<std::uint8_t>(hex_digit(value >> shift)));
}

void EndSequence::dos_line_end() {
  video_.direct_console_output(13);
  video_.direct_console_output(10);
  // Keeps the screen's position in step with the real cursor that DOS just moved.
  if (screen_) screen_->follow_report_line_end();
}

// ---- The end sequence -------------------------------------------------------------------------

void EndSequence::run() {
  close_files();                           // 1
  end_prompt_if_due();                     // 2
  give_back_screen();                      // 3
  ledger_.give_back_keyboard_and_timer();  // 4
  ledger_.give_back_break();               // 5
  ledger_.give_back_runtime_vectors();     // 6
  ledger_.shut_down_floating_point();      // 7
  ledger_.give_back_low_level_divide();    // 8
  process_.terminate(exit_code_);          // 9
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

}  // namespace kelvn
