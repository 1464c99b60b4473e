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

// Each role is an object of its own, a part of DosMachine: roles that shared one object would
// reach most services through a forwarding stub each, which costs the executable more than it
// has room for. A part holds the others it needs; its services are final, so that the calls
// among them are direct.

class DosProcess;

// The display: the BIOS video services and the model of the display buffer.
class DosVideo final : public Video {
 public:
  DosVideo();
  DosVideo(const DosVideo&) = delete;
  DosVideo& operator=(const DosVideo&) = delete;

  void direct_console_output(std::uint8_t ch) final;
  VideoMode video_mode() final;
  void set_video_mode(std::uint8_t mode) final;
  std::uint8_t font_rows() final;
  std::uint8_t font_points() final;
  void load_rom_font(std::uint8_t points) final;
  Adapter adapter() final;
  CursorPos cursor_position() final;
  CursorShape cursor_shape() final;
  void set_cursor_position(CursorPos p) final;
  void set_cursor_shape(CursorShape s) final;
  void set_cursor_word(CursorPos p) final;
  void scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                 std::uint8_t lines) final;
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) final;
  DisplayBuffer& display() final;
  std::uint8_t equipment_byte() final;
  void set_equipment_byte(std::uint8_t value) final;

  // Copies the cells in which the model and video memory differ into video memory.
  void present();

 private:
  // Marks the model as equal to video memory after a BIOS call changed both.
  void presented() { presented_generation_ = model_.generation(); }
  // Loads the model's geometry and cells from the BIOS state and video memory.
  void load_display();
  // The font's figures by int 10h function 1130h, checked against the BIOS data area.
  dos::FontInfo checked_font() const;
  // Stores one cell into video memory, waiting for the horizontal retrace on a CGA.
  void store_cell(std::uint16_t index, Cell c);

  Adapter adapter_ = Adapter::vga;
  std::uint16_t video_segment_ = 0xB800;
  DisplayBuffer model_;
  std::uint32_t presented_generation_ = 0;
};

// The keyboard: the BIOS keyboard services and DOS's keyboard buffer.
class DosKeyboard final : public Keyboard {
 public:
  explicit DosKeyboard(DosVideo& video) : video_(video) {}
  bool key_waiting(bool enhanced) final;
  Key read_key(bool enhanced) final;
  bool enhanced_keyboard() final;
  void flush_keyboard() final;
  std::uint8_t flush_and_read_key() final;

 private:
  DosVideo& video_;
};

// The DOS file and handle services, which hand a critical error that DOS met to the hook sink.
class DosFileServices final : public DosFiles {
 public:
  DosFileServices(DosVideo& video, DosProcess& process) : video_(video), process_(process) {}
  Result<std::uint16_t> device_info(Handle h) final;
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) final;
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) final;
  // The runs of the program's text, one DOS call per byte as the program makes them, with
  // counts of 16 bits.
  void write_run(Handle h, std::span<const std::uint8_t> bytes) final;
  std::uint16_t read_input_run(std::span<std::uint8_t> into) final;
  std::uint8_t current_drive() final;
  Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) final;
  Result<Handle> open(const char* path, std::uint8_t access) final;
  Result<Handle> create(const char* path, std::uint16_t attributes) final;
  Result<Unit> close(Handle h) final;
  ExtendedError extended_error() final;
  void reset_disks() final;

 private:
  // Hands a critical error recorded during the last DOS call to the hook sink.
  void after_file_call();
  // The same after an open or a create: a handle that DOS gave after the answer ignore is
  // closed, and the call fails as it would have with the answer fail.
  Result<Handle> after_handle_call(Result<Handle> r);

  DosVideo& video_;
  DosProcess& process_;
};

// The process: memory, the environment, the vectors, the PC's own bytes and the hooks.
class DosProcess final : public Process {
 public:
  // Reads the PSP and the environment's segment.
  explicit DosProcess(DosVideo& video);
  DosProcess(const DosProcess&) = delete;
  DosProcess& operator=(const DosProcess&) = delete;

  DosVersion dos_version() final;
  Result<std::uint16_t> resize_memory(std::uint16_t paragraphs) final;
  std::span<const char> environment(const char* prefix) final;
  [[noreturn]] void terminate(std::uint8_t exit_code) final;
  [[noreturn]] void terminate_dos1() final;
  FarPtr get_vector(std::uint8_t number) final;
  void set_vector(std::uint8_t number, FarPtr value) final;
  bool get_break() final;
  void set_break(bool on) final;
  std::uint8_t interrupt_mask() final;
  void set_interrupt_mask(std::uint8_t mask) final;
  std::uint8_t model_byte() final;
  bool coprocessor_installed() final;
  FarPtr hook_address(Hook hook) final;
  void set_hook_sink(HookSink* sink) final;
  std::uint16_t code_segment() final;
  void busy_wait(std::uint16_t rounds) final;

  // The memory for text values: from the top of the stack, less the room kept there for a copy
  // of the longest environment string, to the end of the data group (64 KB or the end of the
  // block DOS gave, whichever comes first).
  std::span<std::uint8_t> text_arena();
  // What the interrupt thunks report, with the hook that fired.
  void hook_fired(Hook hook);
  // Where the hooks' events go; null until the program sets it.
  HookSink* sink() const { return sink_; }

 private:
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
  HookSink* sink_ = nullptr;
  std::uint16_t environment_room_ = 0;  // bytes kept above the stack for an environment string
  DosVideo& video_;
};

// The whole machine: its four parts, which reach the PC from the program segment prefix on.
class DosMachine {
 public:
  // Reads the PSP, the environment's segment and the display, and loads the display model.
  DosMachine();
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;

  // The roles, as the program takes them; of a machine in static storage, a constant.
  constexpr Machine machine() { return {process_, video_, keyboard_, files_}; }
  constexpr DosVideo& video() { return video_; }
  constexpr DosProcess& process() { return process_; }
  constexpr DosKeyboard& keyboard() { return keyboard_; }
  constexpr DosFileServices& files() { return files_; }

  // Called by the interrupt thunks (hooks.cpp) with the hook that fired.
  void hook_fired(Hook hook) { process_.hook_fired(hook); }

 private:
  // The small parts first, so that the program reaches them at short offsets; they only hold on
  // to the display, which is built after them.
  DosProcess process_{video_};
  DosKeyboard keyboard_{video_};
  DosFileServices files_{video_, process_};
  DosVideo video_;
};

}  // namespace kelvn::dos
