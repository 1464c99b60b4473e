// The program's lifetime: start-up, raising and reporting, the break, the end prompt and the end
// sequence.
#include "lifetime/program.h"

#include "dialogue/kelvncfg.h"
#include "runtime/messages.h"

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

// Bits of the master interrupt controller's mask register.
inline constexpr std::uint8_t irq0_timer = 0x01;
inline constexpr std::uint8_t irq2_cascade = 0x04;

// BIOS model bytes that decide the keyboard and the interrupt controller's treatment.
inline constexpr std::uint8_t model_at = 0xFC;
inline constexpr std::uint8_t model_xt = 0xFE;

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

Program::Program(Machine& machine, std::span<std::uint8_t> text_arena)
    : machine_(machine),
      text_arena_(text_arena),
      screen_(machine, *this),
      texts_(text_arena, *this),
      files_(machine, *this),
      editor_(machine, screen_, *this),
      entry_(screen_, editor_),
      operations_(screen_, entry_, files_, texts_, *this, sites_) {}

void Program::run() {
  machine_.set_hook_sink(this);
  check_dos_version();                               // 1
  const std::uint32_t text_bytes = set_up_memory();  // 2
  take_low_level_divide();                           // 3
  install_floating_point();                          // 4
  check_dos_2_10();                                  // 5
  take_runtime_vectors();                            // 6
  read_keyboard_kind();                              // 7
  copy_keyboard_and_timer();                         // 8
  test_redirection();                                // 9
  switch_break_off();                                // 10
  set_up_text_store(text_bytes);                     // 11
  run_dialogue(operations_);                         // 12
}

// ---- Start-up ---------------------------------------------------------------------------------

void Program::check_dos_version() {
  saved_.dos = machine_.dos_version();
  // DOS 1 has no exit code and no handle services; its own terminate is the only way back.
  if (saved_.dos.major < 2) machine_.terminate_dos1();
  files_.set_dos_version(saved_.dos);
}

std::uint32_t Program::set_up_memory() {
  using namespace memory;
  constexpr std::uint16_t image = psp_paragraphs + code_paragraphs;
  const Result<std::uint16_t> block =
      machine_.resize_memory(static_cast<std::uint16_t>(image + data_group_paragraphs));
  // A block that cannot be resized leaves no room that the program can count on; start-up step
  // 11 then fails with "Out of memory".
  if (!block || block.value() <= image) return 0;
  std::uint32_t data_group = static_cast<std::uint32_t>(block.value() - image) * 16;
  if (data_group > data_group_limit) data_group = data_group_limit;
  constexpr std::uint32_t below_texts = initial_data_bytes + stack_bytes;
  return data_group > below_texts ? data_group - below_texts : 0;
}

void Program::take_vector(std::uint8_t number, FarPtr& saved, Hook hook) {
  saved = machine_.get_vector(number);
  machine_.set_vector(number, machine_.hook_address(hook));
}

void Program::take_low_level_divide() {
  take_vector(vec::divide, saved_.vector_00_original, Hook::low_level_divide);
  taken_.low_level_divide = true;
}

void Program::install_floating_point() {
  // A platform that gives the floating-point entry no address cannot host the support.
  if (machine_.hook_address(Hook::fp_entry) == FarPtr{})
    low_level_failure(msg::floating_point_not_loaded);

  constexpr std::string_view prefix = "NO87=";
  const std::span<const char> entry = machine_.environment(prefix.data());
  bool use_coprocessor = false;
  if (!entry.empty()) {
    std::string_view value(entry.data(), entry.size());
    if (value.starts_with(prefix)) value.remove_prefix(prefix.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    if (!value.empty()) {
      // The text is a courtesy to the user; a failed write of it changes nothing.
      machine_.write(stdout_handle,
                     std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
      constexpr std::uint8_t line_end[] = {13, 10};
      machine_.write(stdout_handle, line_end);
    }
  } else {
    use_coprocessor = machine_.coprocessor_installed();
  }
  if (use_coprocessor) {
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

void Program::check_dos_2_10() {
  if (saved_.dos.major == 2 && saved_.dos.minor < 10) startup_failure(err::requires_dos_2_10);
}

void Program::take_runtime_vectors() {
  take_vector(vec::divide, saved_.vector_00_before_runtime, Hook::divide_fault);
  take_vector(vec::overflow, saved_.vector_04, Hook::overflow_trap);
  take_vector(vec::critical, saved_.vector_24, Hook::critical_error);
  taken_.runtime_vectors = true;
}

void Program::read_keyboard_kind() {
  const std::uint8_t model = machine_.model_byte();
  if (model <= model_at || model == model_xt) enhanced_keyboard_ = machine_.enhanced_keyboard();
  editor_.set_enhanced_keyboard(enhanced_keyboard_);
}

void Program::copy_keyboard_and_timer() {
  screen_.start();
  taken_.screen = true;
  saved_.vector_ef = machine_.get_vector(vec::keyboard_copy);
  saved_.vector_f0 = machine_.get_vector(vec::timer_copy);
  machine_.set_vector(vec::keyboard_copy, machine_.get_vector(vec::keyboard));
  machine_.set_vector(vec::timer_copy, machine_.get_vector(vec::timer));
  saved_.vector_1c = machine_.get_vector(vec::timer_tick);
  taken_.keyboard_timer = true;
  if (machine_.model_byte() == model_at) {
    // The platform runs the read and the write of the mask with interrupts disabled.
    machine_.set_interrupt_mask(
        static_cast<std::uint8_t>(machine_.interrupt_mask() & ~irq2_cascade));
  }
}

void Program::test_redirection() {
  flags_ = Screen::read_console_flags(machine_);
  screen_.set_flags(flags_);
}

void Program::switch_break_off() {
  saved_.break_on = machine_.get_break();
  machine_.set_break(false);
  taken_.break_setting = true;
}

void Program::set_up_text_store(std::uint32_t text_bytes) {
  const std::size_t usable = text_bytes < text_arena_.size() ? text_bytes : text_arena_.size();
  if (!texts_.set_up(text_arena_.first(usable))) startup_failure(err::startup_out_of_memory);
}

// ---- Raising, the break and the hooks ---------------------------------------------------------

void Program::do_raise(std::uint16_t number) {
  // Conversion errors of a typed reply never come here: the parser hands them back to the reply
  // entry as values, so there is no catcher to consult.
  const Site site = sites_.current();
  current_error_ = number;
  // Abandon the statement: nothing more goes to the selected file and its temporaries go. The
  // conversions keep no floating-point state, so there is none to reset.
  files_.clear_selection();
  texts_.release_temporaries();
  write_report_line(number, site);
  run_end_sequence();
}

void Program::do_report_break() {
  machine_.flush_keyboard();
  current_error_ = err::break_key;
  dos_text(message_text(msg::break_report));
  run_end_sequence();
}

void Program::do_end_program() {
  current_error_ = 0;
  run_end_sequence();
}

CriticalResponse Program::critical_error(const CriticalError& e) {
  return files_.critical_error(e);
}

void Program::divide_fault() {
  // Until start-up step 6 the vector holds the low-level handler.
  if (!taken_.runtime_vectors) low_level_failure(msg::integer_divide_by_zero);
  raise(err::division_by_zero);
}

void Program::overflow_trap() {
  // The dialogue's own code cannot overflow, so a trap always comes from within an operation.
  raise(err::illegal_function_call);
}

void Program::startup_failure(std::uint16_t number) {
  current_error_ = number;
  write_report_line(number, Site{});
  run_end_sequence();
}

void Program::low_level_failure(std::uint16_t number) {
  current_error_ = number;
  exit_code_ = low_level_exit_code;
  dos_line_end();
  dos_text(message_text(msg::low_level_head));
  dos_text(message_text(number));
  run_end_sequence();
}

// ---- Reports ----------------------------------------------------------------------------------

void Program::write_report_line(std::uint16_t number, Site site) {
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

void Program::show_end_prompt() {
  dos_line_end();
  dos_text(message_text(msg::hit_any_key));
  machine_.busy_wait(end_prompt_rounds);
  // Any key ends the wait; the key itself is of no interest.
  machine_.flush_and_read_key();
  dos_line_end();
}

void Program::dos_text(std::string_view text) {
  for (const char c : text) machine_.direct_console_output(static_cast<std::uint8_t>(c));
}

void Program::dos_hex4(std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    machine_.direct_console_output(static_cast<std::uint8_t>(hex_digit(value >> shift)));
}

void Program::dos_line_end() {
  machine_.direct_console_output(13);
  machine_.direct_console_output(10);
  // Keeps the screen's position in step with the real cursor that DOS just moved.
  if (taken_.screen) screen_.follow_report_line_end();
}

// ---- The end sequence -------------------------------------------------------------------------

void Program::run_end_sequence() {
  close_files_at_end();            // 1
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

void Program::close_files_at_end() {
  // A close that fails raises its error, whose report enters this sequence again from here.
  if (end_attempts_ >= max_end_attempts) return;
  ++end_attempts_;
  files_.close_all();
}

void Program::end_prompt_if_due() {
  if (!prompts_at_end(current_error_) || end_prompt_shown_) return;
  if (flags_.stdin_redirected || flags_.stdout_redirected) return;
  end_prompt_shown_ = true;
  show_end_prompt();
}

void Program::give_back_screen() {
  if (!taken_.screen) return;
  taken_.screen = false;
  screen_.restore_at_end(editor_.function_key_line_shown());
}

void Program::give_back_keyboard_and_timer() {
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

void Program::give_back_break() {
  if (!taken_.break_setting) return;
  taken_.break_setting = false;
  machine_.set_break(saved_.break_on);
}

void Program::give_back_runtime_vectors() {
  if (!taken_.runtime_vectors) return;
  taken_.runtime_vectors = false;
  machine_.set_vector(vec::divide, saved_.vector_00_before_runtime);
  machine_.set_vector(vec::overflow, saved_.vector_04);
  machine_.set_vector(vec::critical, saved_.vector_24);
}

void Program::shut_down_floating_point() {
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

void Program::give_back_low_level_divide() {
  if (!taken_.low_level_divide) return;
  taken_.low_level_divide = false;
  machine_.set_vector(vec::divide, saved_.vector_00_original);
}

}  // namespace kelvn
