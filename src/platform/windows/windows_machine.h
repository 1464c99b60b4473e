// The PC as 64-bit Windows provides it: a console process.
//
// A standard handle is the console when GetConsoleMode succeeds on it, and redirected otherwise
// (a file, a pipe, NUL); a handle that is missing counts as NUL. The display buffer is shown on
// the console by WindowsConsole (on standard output, or on CONOUT$ while standard output is
// redirected and the keyboard is the console); direct console output and console writes go
// through the BIOS teletype onto it, or as bytes to redirected standard output. Keys come from
// the console input. DOS file services are those of WindowsFiles.
//
// The machine's own answers are those of the host: DOS 5.00, a VGA in text mode 3 with 80
// columns and 25 rows, an enhanced keyboard, an AT model byte (FCh), a coprocessor, code at
// segment 0F3Ah.
//
// Given back at terminate: the console's modes, code pages and cursor, and the control handler;
// vectors 23h and 24h go back to their values at start, as DOS puts them back from the program
// segment prefix. Ctrl-C and Ctrl-Break events and the closing of the console take the break
// path: a pending break is delivered as the Ctrl-Break key (0, 0) at the next key read (or as
// byte 03h to a reply read from redirected input); after the console closes, the end prompt does
// not wait. A divide fault calls the installed divide hook; any other fault that ends the
// process gives the console back first.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/hosted_dos.h"
#include "platform/machine.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"

namespace kelvn::windows {

class WindowsMachine final : public WholeMachine {
 public:
  WindowsMachine();
  WindowsMachine(const WindowsMachine&) = delete;
  WindowsMachine& operator=(const WindowsMachine&) = delete;
  ~WindowsMachine();

  // ---- DOS ------------------------------------------------------------------------------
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
  bool key_waiting(bool enhanced) override;
  Key read_key(bool enhanced) override;

  // ---- Hooks -----------------------------------------------------------------------------
  FarPtr hook_address(Hook hook) override;
  void set_hook_sink(HookSink* sink) override;
  std::uint16_t code_segment() override;
  void busy_wait(std::uint16_t rounds) override;

 private:
  struct Standard {
    HANDLE handle = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE when the process has none
    bool console = false;
    bool char_device = false;  // NUL and other devices that are not the console
  };
  static Standard standard(DWORD which);
  void console_byte(std::uint8_t ch);
  void act_on_events();
  // Waits for the next key; with `any_key`, whatever is typed counts as one.
  Key next_key(bool enhanced, bool any_key);
  std::uint16_t read_redirected(std::span<std::uint8_t> into);
  std::uint16_t read_console(std::span<std::uint8_t> into);
  void present();
  void give_back();
  void connect_critical_handler();
  static LONG WINAPI on_exception(EXCEPTION_POINTERS* info);
  static LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info);

  Standard in_;
  Standard out_;
  HANDLE own_display_ =
      INVALID_HANDLE_VALUE;  // CONOUT$, opened while standard output is redirected
  WindowsConsole console_;
  std::optional<Key> pushed_back_;  // a key that key_waiting took from the console
  bool break_pending_ = false;      // a break event not yet delivered as a key
  bool stopping_ = false;           // the console closes: the end prompt does not wait
  bool given_back_ = false;
  const char* environment_ = nullptr;  // the process's environment block, kept for the run
  void* exception_handler_ = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter_ = nullptr;

  DisplayBuffer display_{};
  VideoMode mode_ = hosted_dos::video_mode;
  CursorPos cursor_{};
  CursorShape shape_ = hosted_dos::cursor_shape;
  hosted_dos::Vectors vectors_;
  bool break_on_ = false;
  std::uint8_t equipment_ = hosted_dos::equipment_byte;
  std::uint8_t pic_mask_ = hosted_dos::interrupt_mask;
  HookSink* sink_ = nullptr;
  WindowsFiles files_;
};

}  // namespace kelvn::windows
