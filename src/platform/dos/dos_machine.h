// The machine interface over the real services of a PC under DOS.
//
// Contract:
// - Every member reaches the service it names through one wrapper of services.h.
// - The display: the core stores into a DisplayBuffer model that this machine keeps, and the
//   machine copies every cell that differs from video memory (B800h, or B000h for monochrome)
//   before any service that can make the screen matter: a key test or read, a BIOS video call, a
//   DOS call, a busy wait and the end. BIOS scrolls and writes are applied to both, so the two
//   stay equal. At start the model is loaded from video memory.
// - Critical errors: the vector 24h thunk only records what DOS reported and answers by the
//   allowed-answer bits (platform/critical_answer.h: fail, else ignore, else straight back to
//   the program), so the DOS call returns; the wrapper of that call then hands the record to the
//   hook sink, whose handler raises the run-time error. An open or a create that DOS reports as
//   done after the answer ignore has its handle closed first and fails, as it would have with
//   the answer fail.
// - Divide faults (under either handler) and overflow traps reach the hook sink on the program's
//   own stack; the program reports them and gives the vectors back itself.
// - The hooks of the floating-point support chain to the vectors they replaced.
#pragma once

#include <cstdint>
#include <span>

#include "platform/display_buffer.h"
#include "platform/dos/services.h"
#include "platform/machine.h"

namespace kelvn::dos {

class DosMachine final : public Machine {
 public:
  // Reads the PSP, the environment's segment and the display, and loads the display model.
  DosMachine();
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  // The memory for text values: from the top of the stack, less the room kept there for a copy
  // of the longest environment string, to the end of the data group (64 KB or the end of the
  // block DOS gave, whichever comes first).
  std::span<std::uint8_t> text_arena();

  DosVersion dos_version() override;
  Result<std::uint16_t> resize_memory(std::uint16_t paragraphs) override;
  FarPtr get_vector(std::uint8_t number) override;
  void set_vector(std::uint8_t number, FarPtr value) override;
  bool get_break() override;
  void set_break(bool on) override;
  Result<std::uint16_t> device_info(Handle h) override;
  void direct_console_output(std::uint8_t ch) override;
  void flush_keyboard() override;
  std::uint8_t flush_and_read_key() override;
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;
  std::uint8_t current_drive() override;
  Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) override;
  Result<Handle> open(const char* path, std::uint8_t access) override;
  Result<Handle> create(const char* path, std::uint16_t attributes) override;
  Result<Unit> close(Handle h) override;
  ExtendedError extended_error() override;
  void reset_disks() override;
  std::span<const char> environment(const char* prefix) override;
  [[noreturn]] void terminate(std::uint8_t exit_code) override;
  [[noreturn]] void terminate_dos1() override;

  VideoMode video_mode() override;
  void set_video_mode(std::uint8_t mode) override;
  std::uint8_t font_rows() override;
  std::uint8_t font_points() override;
  void load_rom_font(std::uint8_t points) override;
  Adapter adapter() override;
  CursorPos cursor_position() override;
  CursorShape cursor_shape() override;
  void set_cursor_position(CursorPos p) override;
  void set_cursor_shape(CursorShape s) override;
  void set_cursor_word(CursorPos p) override;
  void scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                 std::uint8_t lines) override;
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override;
  DisplayBuffer& display() override;
  std::uint8_t equipment_byte() override;
  void set_equipment_byte(std::uint8_t value) override;
  std::uint8_t model_byte() override;
  bool coprocessor_installed() override;
  bool enhanced_keyboard() override;
  std::uint8_t interrupt_mask() override;
  void set_interrupt_mask(std::uint8_t mask) override;
  bool key_waiting(bool enhanced) override;
  Key read_key(bool enhanced) override;

  FarPtr hook_address(Hook hook) override;
  void set_hook_sink(HookSink* sink) override;
  std::uint16_t code_segment() override;
  void busy_wait(std::uint16_t rounds) override;

  // Called by the interrupt thunks (hooks.cpp) with the hook that fired.
  void hook_fired(Hook hook);

 private:
  // Copies the cells in which the model and video memory differ into video memory.
  void present();
  // Marks the model as equal to video memory after a BIOS call changed both.
  void presented() { presented_generation_ = model_.generation(); }
  // Loads the model's geometry and cells from the BIOS state and video memory.
  void load_display();
  // The font's figures by int 10h function 1130h, checked against the BIOS data area.
  dos::FontInfo checked_font() const;
  // Stores one cell into video memory, waiting for the horizontal retrace on a CGA.
  void store_cell(std::uint16_t index, Cell c);
  // Hands a critical error recorded during the last DOS call to the hook sink.
  void after_file_call();
  // The same after an open or a create: a handle that DOS gave after the answer ignore is
  // closed, and the call fails as it would have with the answer fail.
  Result<Handle> after_handle_call(Result<Handle> r);
  // The end of the data group and the start of the text values in it, as offsets.
  std::uint32_t memory_end() const;
  std::uint32_t text_arena_start() const;
  // The length of the environment string at `at`, and of the longest one.
  std::uint16_t environment_length(std::uint16_t at) const;
  std::uint16_t longest_environment_string() const;
  // Stores a vector's old value where a chaining thunk jumps to it.
  void set_chain(std::uint8_t number, FarPtr before);

  std::uint16_t psp_ = 0;
  std::uint16_t data_segment_ = 0;
  std::uint16_t code_segment_ = 0;
  std::uint16_t environment_segment_ = 0;
  std::uint16_t memory_top_ = 0;  // first paragraph beyond the block DOS gave
  Adapter adapter_ = Adapter::vga;
  std::uint16_t video_segment_ = 0xB800;
  HookSink* sink_ = nullptr;
  DisplayBuffer model_;
  std::uint32_t presented_generation_ = 0;
  std::uint16_t environment_room_ = 0;  // bytes kept above the stack for an environment string
};

}  // namespace kelvn::dos
