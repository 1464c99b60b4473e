// The PC that a machine without DOS presents (the POSIX host, Windows), written once: the DOS of
// hosted_dos.h with its interrupt vectors, memory and break flag, the BIOS's answers and video
// state over the display buffer (the shared models of teletype.h keep the rules), the timer's
// busy wait, the hooks, and the DOS file services, which go to the host's file mapping.
//
// A host derives from it and adds what is its own: the console (device information, the reads
// and writes of the standard handles, direct console output, showing the display), the keys,
// the environment, the files themselves, the signals, and how the process ends.
//
// Contract:
// - terminate gives the host's console back (give_back), puts vectors 23h and 24h back as DOS
//   puts them back from the program segment prefix, and ends the process (leave).
// - The critical-error hook reaches the file mapping only while vector 24h holds it; a divide
//   fault reaches the program's handler only while vector 00h holds one of its divide hooks.
// - A busy wait of n rounds lasts n times busy_wait_round_us, after the display is shown.
//
// Free of OS calls: the host's own services are the pure members below.
#pragma once

#include <cstdint>
#include <span>

#include "platform/display_buffer.h"
#include "platform/hosted_dos.h"
#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn {

// The DOS file services of a host on its own files (PosixFiles, WindowsFiles).
class HostedFiles {
 public:
  // The program's critical-error handler, or nullptr while none is installed.
  virtual void set_critical_sink(HookSink* sink) = 0;
  // True for a handle that open or create gave and close has not taken back.
  virtual bool owns(Handle h) const = 0;
  virtual Result<Handle> open(const char* path, std::uint8_t access) = 0;                    // 3Dh
  virtual Result<Handle> create(const char* path, std::uint16_t attributes) = 0;             // 3Ch
  virtual Result<Unit> close(Handle h) = 0;                                                  // 3Eh
  virtual Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) = 0;            // 3Fh
  virtual Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) = 0;    // 40h
  virtual ExtendedError extended_error() const = 0;                                          // 59h
  virtual void reset_disks() = 0;                                                            // 0Dh
  virtual Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) = 0;  // 47h
  std::uint8_t current_drive() const { return hosted_dos::current_drive; }                   // 19h

  // The handle numbers every hosted DOS gives its files.
  static constexpr Handle first_handle = hosted_dos::first_file_handle;
  static constexpr int max_handles = hosted_dos::handle_count;

 protected:
  ~HostedFiles() = default;
};

class HostedPc : public WholeMachine {
 public:
  // The end prompt's busy wait: 200 rounds last about a tenth of a second on a host.
  static constexpr std::uint32_t busy_wait_round_us = 500;

  // ---- DOS ------------------------------------------------------------------------------
  DosVersion dos_version() override;
  Result<std::uint16_t> resize_memory(std::uint16_t paragraphs) override;
  FarPtr get_vector(std::uint8_t number) override;
  void set_vector(std::uint8_t number, FarPtr value) override;
  bool get_break() override;
  void set_break(bool on) override;
  std::uint8_t current_drive() override;
  Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) override;
  Result<Handle> open(const char* path, std::uint8_t access) override;
  Result<Handle> create(const char* path, std::uint16_t attributes) override;
  Result<Unit> close(Handle h) override;
  ExtendedError extended_error() override;
  void reset_disks() override;
  [[noreturn]] void terminate(std::uint8_t exit_code) override;
  [[noreturn]] void terminate_dos1() override;

  // ---- BIOS ------------------------------------------------------------------------------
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

  // ---- Hooks -----------------------------------------------------------------------------
  FarPtr hook_address(Hook hook) override;
  void set_hook_sink(HookSink* sink) override;
  std::uint16_t code_segment() override;
  void busy_wait(std::uint16_t rounds) override;

 protected:
  // `files` is the host's file mapping, a member of the host that outlives every call here.
  explicit HostedPc(HostedFiles& files);
  HostedPc(const HostedPc&) = delete;
  HostedPc& operator=(const HostedPc&) = delete;
  ~HostedPc() = default;

  // ---- What the host gives ------------------------------------------------------------------
  // Gives the host's console back as it was; each time after the first does nothing.
  virtual void give_back() = 0;
  // Ends the process with `exit_code`.
  [[noreturn]] virtual void leave(std::uint8_t exit_code) = 0;
  // Waits `microseconds`, after showing the display (the operator sees what the wait follows).
  virtual void pause(std::uint32_t microseconds) = 0;

  // A divide fault came: the program's handler gets it while vector 00h leads to one of its
  // divide hooks, and the console is given back either way (without a handler the fault ends
  // the process, as it would).
  void divide_fault_came();

  HostedFiles& files_;
  DisplayBuffer display_{};
  VideoMode mode_ = hosted_dos::video_mode;
  CursorPos cursor_{};
  CursorShape shape_ = hosted_dos::cursor_shape;
  hosted_dos::Vectors vectors_;
  HookSink* sink_ = nullptr;

 private:
  void connect_critical_handler();

  bool break_on_ = false;
  std::uint8_t equipment_ = hosted_dos::equipment_byte;
  std::uint8_t pic_mask_ = hosted_dos::interrupt_mask;
};

}  // namespace kelvn
