/*
 * Answers the program's DOS and BIOS calls from a few fields and the fixed values of hosted_dos,
 * and hands file calls on to files_. Vector 24h and the hook sink together decide whether the file
 * mapping can reach the program's critical-error handler, so a change to either one renews that
 * link. Vector 00h is instead looked up when a divide fault comes. Video calls share mode_,
 * cursor_ and display_, which a mode change resets together.
 */
#include "platform/hosted_pc.h"

#include "platform/teletype.h"

namespace kelvn {

// Only binds the reference: the file mapping is a member of the deriving host, so it is not yet
// constructed while this base constructor runs.
HostedPc::HostedPc(HostedFiles& files) : files_(files) {
  display_.reset(mode_.columns, hosted_dos::text_mode_rows);
}

void HostedPc::divide_fault_came() {
  // The program's handler ends the run; without one the fault ends the process as it would.
  if (vectors_.divide_fault_hooked() && sink_ != nullptr) sink_->divide_fault();
  // Reached only when no handler was called or the handler returned.
  give_back();
}

// ---- DOS ----------------------------------------------------------------------------------

DosVersion HostedPc::dos_version() { return hosted_dos::version; }

Result<std::uint16_t> HostedPc::resize_memory(std::uint16_t paragraphs) {
  // Never fails; a request that is too large is cut down. The limit is A000h - 0F2Ah = 90D6h
  // paragraphs, so asking for FFFFh gives 90D6h.
  return hosted_dos::granted_paragraphs(paragraphs);
}

FarPtr HostedPc::get_vector(std::uint8_t number) { return vectors_.get(number); }

void HostedPc::set_vector(std::uint8_t number, FarPtr value) {
  vectors_.set(number, value);
  if (number == 0x24) connect_critical_handler();
}

// Passes null if either the vector or the sink is missing, so the program may set the two in any
// order.
void HostedPc::connect_critical_handler() {
  files_.set_critical_sink(vectors_.critical_handler_installed() ? sink_ : nullptr);
}

bool HostedPc::get_break() { return break_on_; }
void HostedPc::set_break(bool on) { break_on_ = on; }

// The DOS file services are the host's file mapping.
std::uint8_t HostedPc::current_drive() { return hosted_dos::current_drive; }

Result<Unit> HostedPc::current_directory(std::uint8_t drive, std::span<char, 65> into) {
  return files_.current_directory(drive, into);
}
Result<Handle> HostedPc::open(const char* path, std::uint8_t access) {
  return files_.open(path, access);
}
Result<Handle> HostedPc::create(const char* path, std::uint16_t attributes) {
  return files_.create(path, attributes);
}
Result<Unit> HostedPc::close(Handle h) { return files_.close(h); }
ExtendedError HostedPc::extended_error() { return files_.extended_error(); }
void HostedPc::reset_disks() { files_.reset_disks(); }

// The console and the vectors come first, because nothing after leave runs.
void HostedPc::terminate(std::uint8_t exit_code) {
  give_back();
  vectors_.put_back_at_end();
  leave(exit_code);
  __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

// The qualified name bypasses virtual dispatch, so this is the terminate above with exit code 0
// even if a host overrides it.
void HostedPc::terminate_dos1() { HostedPc::terminate(0); }

// ---- BIOS --------------------------------------------------------------------------------------

VideoMode HostedPc::video_mode() { return mode_; }

// The mode number is kept as asked, even where the width is not its own: mode 1 gives 40 columns,
// mode 7 gives 80. The cursor goes home but keeps its shape.
void HostedPc::set_video_mode(std::uint8_t mode) {
  mode_ = hosted_dos::text_mode(mode);
  display_.reset(mode_.columns, hosted_dos::text_mode_rows);
  cursor_ = {};
}

std::uint8_t HostedPc::font_rows() { return hosted_dos::font_rows; }
std::uint8_t HostedPc::font_points() { return hosted_dos::font_points; }
// A host's screen has one font; loading another changes nothing on it.
void HostedPc::load_rom_font(std::uint8_t) {}
Adapter HostedPc::adapter() { return hosted_dos::adapter; }
CursorPos HostedPc::cursor_position() { return cursor_; }
CursorShape HostedPc::cursor_shape() { return shape_; }
void HostedPc::set_cursor_position(CursorPos p) { cursor_ = p; }
void HostedPc::set_cursor_shape(CursorShape s) { shape_ = s; }
// A host has one cursor: the data area's word and the BIOS position are the same.
void HostedPc::set_cursor_word(CursorPos p) { cursor_ = p; }

void HostedPc::scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                         std::uint8_t lines) {
  // The buffer takes both rows before both columns, not corner by corner.
  display_.scroll_up(top_left.row, bottom_right.row, top_left.column, bottom_right.column, attr,
                     lines);
}

void HostedPc::write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
  // Without the namespace the name would find this member, which hides the free function.
  kelvn::write_char_attr(display_, cursor_, ch, attr, count);
}

DisplayBuffer& HostedPc::display() { return display_; }
std::uint8_t HostedPc::equipment_byte() { return equipment_; }
// Only stored for later reads; the mode and the display stay as they are.
void HostedPc::set_equipment_byte(std::uint8_t value) { equipment_ = value; }
std::uint8_t HostedPc::model_byte() { return hosted_dos::model_byte; }
bool HostedPc::coprocessor_installed() { return hosted_dos::coprocessor_installed; }
bool HostedPc::enhanced_keyboard() { return hosted_dos::enhanced_keyboard; }
std::uint8_t HostedPc::interrupt_mask() { return pic_mask_; }
void HostedPc::set_interrupt_mask(std::uint8_t mask) { pic_mask_ = mask; }

// ---- Hooks ------------------------------------------------------------------------------------

FarPtr HostedPc::hook_address(Hook hook) { return hosted_dos::hook_address(hook); }

void HostedPc::set_hook_sink(HookSink* sink) {
  sink_ = sink;
  connect_critical_handler();
}

std::uint16_t HostedPc::code_segment() { return hosted_dos::code_segment; }

// 200 rounds make 100,000 microseconds. The product is 32-bit, and even 65,535 rounds (32,767,500)
// fit.
void HostedPc::busy_wait(std::uint16_t rounds) { pause(busy_wait_round_us * rounds); }

}  // namespace kelvn
