// The PC as 64-bit Windows provides it: a console process.
//
// A standard handle is the console when GetConsoleMode succeeds on it, and redirected otherwise
// (a file, a pipe, NUL); a handle that is missing counts as NUL. The display buffer is shown on
// the console by WindowsConsole (on standard output, or on CONOUT$ while standard output is
// redirected and the keyboard is the console); direct console output and console writes go
// through the BIOS teletype onto it, or as bytes to redirected standard output. Keys come from
// the console input. DOS file services are those of WindowsFiles.
//
// The DOS, the BIOS's answers, the vectors and the busy wait are those of the hosted PC
// (hosted_pc.h), as on the POSIX host: DOS 5.00, a VGA in text mode 3 with 80 columns and 25
// rows, an enhanced keyboard, an AT model byte (FCh), a coprocessor, code at segment 0F3Ah.
//
// Given back at terminate: the console's modes, code pages and cursor, and the control handler;
// vectors 23h and 24h go back to their values at start, as DOS puts them back from the program
// segment prefix. Ctrl-C and Ctrl-Break events and the closing of the console take the break
// path: a pending break is delivered as the Ctrl-Break key (0, 0) at the next key read (or as
// byte 03h to a reply read from redirected input); after the console closes, the end prompt does
// not wait. A divide fault calls the installed divide hook; any other fault that ends the
// process gives the console back first.
//
// Redirected standard output is gathered and sent before every read of or wait for input, at
// terminate and when the gatherer is full; the gatherer's free room is lent to the program as
// its OutputRoom (machine.h), where the screen stores its text itself. Redirected input from a
// disk file or a pipe is read ahead and what the program did not take is left for the next
// reader at terminate (see windows_streams.h).
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/hosted_pc.h"
#include "platform/machine.h"
#include "platform/redirected_buffers.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_streams.h"

namespace kelvn::windows {

class WindowsMachine final : public HostedPc {
 public:
  WindowsMachine();
  ~WindowsMachine();

  // ---- The host's own services, by role: the standard handles, the display, the keys and
  // the environment --------------------------------------------------------------------------
  Result<std::uint16_t> device_info(Handle h) override;
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;
  void write_run(Handle h, std::span<const std::uint8_t> bytes) override;
  std::uint16_t read_input_run(std::span<std::uint8_t> into) override;
  void direct_console_output(std::uint8_t ch) override;
  bool key_waiting(bool enhanced) override;
  Key read_key(bool enhanced) override;
  void flush_keyboard() override;
  std::uint8_t flush_and_read_key() override;
  std::span<const char> environment(const char* prefix) override;

 private:
  struct Standard {
    HANDLE handle = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE when the process has none
    bool console = false;
    bool char_device = false;  // NUL and other devices that are not the console
  };
  static Standard standard(DWORD which);
  [[gnu::noinline]] Result<std::uint16_t> write_other(Handle h,
                                                      std::span<const std::uint8_t> bytes);
  void console_byte(std::uint8_t ch);
  void act_on_events();
  // Waits for the next key; with `any_key`, whatever is typed counts as one.
  Key next_key(bool enhanced, bool any_key);
  std::uint16_t read_redirected(std::span<std::uint8_t> into);
  std::uint16_t read_console(std::span<std::uint8_t> into);
  void present();
  void give_back() override;
  [[noreturn]] void leave(std::uint8_t exit_code) override;
  void pause(std::uint32_t microseconds) override;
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
  WindowsFiles windows_files_;
  WindowsStreams streams_;   // the standard handles' system calls under the two below
  GatheredOutput gathered_;  // redirected standard output not yet sent
  ReadAhead read_ahead_;     // redirected input from a disk file or a pipe, read ahead
};

}  // namespace kelvn::windows
