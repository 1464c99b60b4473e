// What start-up takes from the machine, kept until the end sequence gives it back.
#include "lifetime/startup_ledger.h"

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

}  // namespace

// ---- What start-up takes ------------------------------------------------------------------------

void StartupLedger::take_vector(std::uint8_t number, FarPtr& saved, Hook hook) {
  // The old vector has to be read before it is replaced. Taking one vector twice into the same
  // slot would save the program's own hook over the machine's value.
  saved = process_.get_vector(number);
  process_.set_vector(number, process_.hook_address(hook));
}

// Vector 00h is taken twice, here and again in take_runtime_vectors(). Each taking has its own
// slot, so the end can unwind them in reverse order.
void StartupLedger::take_low_level_divide() {
  take_vector(vec::divide, saved_.vector_00_original, Hook::low_level_divide);
  taken_.low_level_divide = true;
}

void StartupLedger::take_floating_point(bool coprocessor) {
  if (coprocessor) {
    take_vector(vec::nmi, saved_.vector_02, Hook::fp_nmi);
    take_vector(vec::ctrl_c, saved_.vector_23, Hook::fp_break);
    taken_.fp_coprocessor = true;
  }
  // Saving runs one vector further than taking: i = 10 reads 3Eh, while the second loop stops at
  // 3Dh. All eleven are read before the first is replaced.
  for (std::uint8_t i = 0; i < vec::fp_saved; ++i)
    saved_.fp[i] = process_.get_vector(static_cast<std::uint8_t>(vec::fp_first + i));
  const FarPtr entry_point = process_.hook_address(Hook::fp_entry);
  for (std::uint8_t i = 0; i < vec::fp_taken; ++i)
    process_.set_vector(static_cast<std::uint8_t>(vec::fp_first + i), entry_point);
  // Set only after every slot is filled, so shut_down_floating_point() cannot write back a vector
  // that was never saved.
  taken_.fp_vectors = true;
}

void StartupLedger::take_runtime_vectors() {
  take_vector(vec::divide, saved_.vector_00_before_runtime, Hook::divide_fault);
  take_vector(vec::overflow, saved_.vector_04, Hook::overflow_trap);
  take_vector(vec::critical, saved_.vector_24, Hook::critical_error);
  taken_.runtime_vectors = true;
}

void StartupLedger::take_keyboard_and_timer() {
  saved_.vector_ef = process_.get_vector(vec::keyboard_copy);
  saved_.vector_f0 = process_.get_vector(vec::timer_copy);
  // EFh and F0h now hold the keyboard and timer handlers found at this moment, so their own
  // earlier contents had to be saved first.
  process_.set_vector(vec::keyboard_copy, process_.get_vector(vec::keyboard));
  process_.set_vector(vec::timer_copy, process_.get_vector(vec::timer));
  saved_.vector_1c = process_.get_vector(vec::timer_tick);
  taken_.keyboard_timer = true;
}

void StartupLedger::switch_break_off() {
  saved_.break_on = process_.get_break();
  process_.set_break(false);
  taken_.break_setting = true;
}

// ---- What the end gives back --------------------------------------------------------------------

void StartupLedger::give_back_keyboard_and_timer() {
  // The flag makes this step harmless when start-up failed before taking anything, and when it is
  // called again: it is cleared before the work begins.
  if (!taken_.keyboard_timer) return;
  taken_.keyboard_timer = false;
  // The timer stays masked while its vectors are half given back.
  process_.set_interrupt_mask(static_cast<std::uint8_t>(process_.interrupt_mask() | irq0_timer));
  process_.set_vector(vec::timer_tick, saved_.vector_1c);
  // The keyboard handler is read back from its copy in EFh, so this must come before the next line
  // overwrites that copy.
  process_.set_vector(vec::keyboard, process_.get_vector(vec::keyboard_copy));
  process_.set_vector(vec::keyboard_copy, saved_.vector_ef);
  process_.set_vector(vec::timer_copy, saved_.vector_f0);
  // Only bit 0 changes: a mask of B8h became B9h above and returns to B8h here.
  process_.set_interrupt_mask(static_cast<std::uint8_t>(process_.interrupt_mask() & ~irq0_timer));
}

void StartupLedger::give_back_break() {
  if (!taken_.break_setting) return;
  taken_.break_setting = false;
  process_.set_break(saved_.break_on);
}

void StartupLedger::give_back_runtime_vectors() {
  if (!taken_.runtime_vectors) return;
  taken_.runtime_vectors = false;
  // This brings back the low-level divide hook, not the machine's own handler, which follows in
  // give_back_low_level_divide(). Swapping the two steps would leave the program's hook in the
  // vector after the end.
  process_.set_vector(vec::divide, saved_.vector_00_before_runtime);
  process_.set_vector(vec::overflow, saved_.vector_04);
  process_.set_vector(vec::critical, saved_.vector_24);
}

void StartupLedger::shut_down_floating_point() {
  if (taken_.fp_vectors) {
    taken_.fp_vectors = false;
    for (std::uint8_t i = 0; i < vec::fp_saved; ++i)
      process_.set_vector(static_cast<std::uint8_t>(vec::fp_first + i), saved_.fp[i]);
  }
  // Tested apart from the vectors above, because 02h is taken only when a coprocessor is used.
  if (taken_.fp_coprocessor) {
    // DOS itself puts 23h back when the program ends.
    taken_.fp_coprocessor = false;
    process_.set_vector(vec::nmi, saved_.vector_02);
  }
}

void StartupLedger::give_back_low_level_divide() {
  if (!taken_.low_level_divide) return;
  taken_.low_level_divide = false;
  process_.set_vector(vec::divide, saved_.vector_00_original);
}

}  // namespace kelvn
