// The PC as the host provides it: a POSIX process on a terminal (Linux, macOS).
//
// Standard input and output are the console when they are terminals, and redirected
// otherwise, as device_info reports. The display buffer is shown on the terminal by the
// presenter (on standard output, or on /dev/tty while standard output is redirected and the
// keyboard is a terminal); direct console output and console writes go through the BIOS
// teletype onto it, or as bytes to redirected standard output. Keys come from the terminal in
// raw mode through the key decoder. DOS file services are those of PosixFiles.
//
// The DOS, the BIOS's answers, the vectors and the busy wait are those of the hosted PC
// (hosted_pc.h): DOS 5.00, a VGA in text mode 3 with 80 columns and 25 rows, an enhanced
// keyboard, an AT model byte (FCh), a coprocessor, code at segment 0F3Ah.
//
// At start the display's terminal, when it is the keyboard's, is asked for its cursor style
// and the modes the program changes (a short, bounded wait). Glyphs and typed characters are
// in the character set the options name (the locale's), UTF-8 by default.
//
// Given back at terminate: the terminal mode, cursor visibility and shape (the style the
// terminal reported, else its default), automatic wrap, colours, the keypad's mode and Alt as
// an Esc prefix (each as the terminal reported it, else as a terminal's default), and the
// signal handlers; the shell's prompt starts in column 1 of a clean row below everything
// shown; vectors 23h and 24h go back to their values at start, as DOS puts them back from the
// program segment prefix. SIGINT, SIGTERM and SIGHUP take the break path: a pending
// break is delivered as the Ctrl-Break key (0, 0) at the next key read (or as byte 03h to a
// reply read from redirected input). After SIGTERM or SIGHUP the end prompt does not wait.
// SIGTSTP, SIGTTIN and SIGTTOU give the terminal back before the process stops, wherever it is
// (see host_terminal.h), and the screen is drawn again when it continues; a blocked call that
// SIGINT, SIGTERM or SIGHUP interrupts is not made again (see interruptions.h). A signal that
// ends the process at once leaves the shell's next line on a clean row below what is shown.
// A divide fault calls the installed divide hook. Where terminate ends the process, the
// signals are held from the give-back to the end rather than each handler given back.
//
// Redirected standard output is gathered and sent before every read of or wait for input, at
// terminate and when the gatherer is full; the gatherer's free room is lent to the program as
// its OutputRoom (machine.h), where the screen stores its text itself. Redirected input from a
// regular file or a pipe is read ahead and what the program did not take is left for the next
// reader at terminate (see redirected_streams.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosted_pc.h"
#include "platform/machine.h"
#include "platform/posix/ecma48.h"
#include "platform/posix/host_terminal.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/presenter.h"
#include "platform/posix/terminal_charset.h"
#include "platform/posix/redirected_streams.h"

#include "platform/posix/posix_files.h"

namespace kelvn::posix {

class PosixMachine final : public HostedPc {
 public:
  struct Options {
    int input_fd = 0;          // standard input (handle 0) and the keyboard
    int output_fd = 1;         // standard output (handle 1)
    bool take_signals = true;  // tests leave the process's signals alone
    // Opens /dev/tty to show the display when standard output is redirected but the
    // keyboard is a terminal.
    bool display_on_tty = true;
    // How terminate leaves the process; tests replace it.
    void (*exit)(int code) = nullptr;
    // The terminal's character set as the locale names it (nl_langinfo(CODESET)); null is
    // UTF-8.
    const char* codeset = nullptr;
    // Without a codeset: takes the character type from the environment's locale when there is
    // a terminal (LC_ALL, LC_CTYPE, LANG), and uses its character set.
    bool codeset_of_locale = false;
  };

  PosixMachine();
  explicit PosixMachine(const Options& options);
  ~PosixMachine();

  // ---- The host's own services, by role: the standard handles, the display, the keys and
  // the environment --------------------------------------------------------------------------
  Result<std::uint16_t> device_info(Handle h) override;
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;
  void write_run(Handle h, std::span<const std::uint8_t> bytes) override;
  std::uint16_t read_input_run(std::span<std::uint8_t> into) override;
  void direct_console_output(std::uint8_t ch) override;
  // The terminal scrolls with the display where it can.
  void scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                 std::uint8_t lines) override;
  bool key_waiting(bool enhanced) override;
  Key read_key(bool enhanced) override;
  void flush_keyboard() override;
  std::uint8_t flush_and_read_key() override;
  std::span<const char> environment(const char* prefix) override;
  // The end of the run: where it ends the process, the signal handlers are not given back one
  // by one (see HostTerminal::restore_before_exit).
  [[noreturn]] void terminate(std::uint8_t exit_code) override;
  [[noreturn]] void terminate_dos1() override;

  // Sends the display's changes to the terminal now (tests and the benchmark use it).
  void present();
  // True while the display is shown on a terminal.
  bool presenting() const { return display_fd_ >= 0; }
  // Bytes sent to the display's terminal so far.
  std::uint64_t bytes_presented() const { return bytes_presented_; }

 private:
  [[gnu::noinline]] Result<std::uint16_t> write_other(Handle h,
                                                      std::span<const std::uint8_t> bytes);
  void console_byte(std::uint8_t ch);
  void act_on_signals();
  // Gives the terminal back, stops the process (SIGTSTP) and takes the terminal again.
  void suspend();
  // Reads what the keyboard has without waiting (or waits `timeout_ms`); false on a timeout.
  bool fill_input(int timeout_ms);
  // The next key in the input, dropping ignored sequences (or, with `take_ignored`, giving one
  // as a key without character or scan code); `settled` once no more bytes came.
  std::optional<Key> decode_input(bool enhanced, bool settled, bool take_ignored);
  bool key_in_input(bool enhanced);
  // Waits for the next key; with `take_ignored`, whatever is typed counts as one.
  Key next_key(bool enhanced, bool take_ignored);
  std::uint16_t read_redirected(std::span<std::uint8_t> into);
  // Nothing when an ending signal cut the read short and waits to be delivered as the break.
  std::optional<std::uint16_t> read_ahead(std::span<std::uint8_t> into);
  std::uint16_t read_console(std::span<std::uint8_t> into);
  void send_output();
  // Asks the keyboard's terminal for its cursor style and the modes the program changes, which
  // the end gives back, and goes on without waiting: the answers are taken out of the input as
  // they come, and keys typed meanwhile stay.
  void ask_cursor_style();
  // Takes the answers that have come, while they are awaited; the settings that a signal
  // gives back then hold the reported style.
  void take_awaited_answers();
  // At the end, where the reported style is needed: waits for the answers as long as is left
  // of the time they may take from the query.
  void finish_answers();
  // What is left of the time the answers may take; 0 or less once it is over.
  long answer_time_left_ms() const;
  // How long an unfinished sequence at the start of the input waits for its rest, by how it
  // stands to the terminal's answers.
  int sequence_wait_ms(AnswerStart start) const;
  // Where the unfinished sequence at the end of the input begins; the input's size without one.
  std::size_t unfinished_from() const;
  // Gives the signal handlers the bytes that put the terminal's settings back.
  void hand_settings_to_signals();
  // Takes the terminal's answers out of the input; true once the last one has come.
  bool take_answers();
  void give_back() override;
  [[noreturn]] void leave(std::uint8_t exit_code) override;
  void pause(std::uint32_t microseconds) override;
  static void on_divide_fault();

  Options options_;
  // Told once, before the terminal is taken: each standard stream's file type and mode from one
  // status call (a descriptor keeps its kind for the run), and whether it is a terminal.
  unsigned input_mode_ = 0;
  unsigned output_mode_ = 0;
  bool stdin_console_ = false;
  bool stdout_console_ = false;
  HostTerminal terminal_;
  int display_fd_ = -1;  // where the display is shown, -1 when nowhere
  bool own_display_fd_ = false;
  TerminalCharset charset_;
  Presenter presenter_;
  std::string output_;  // bytes waiting for the display's terminal
  std::uint64_t bytes_presented_ = 0;
  std::vector<std::uint8_t> input_;  // keyboard bytes not yet decoded
  // Bytes a redirected pipe held at the last wait and not read since: these come without one.
  std::size_t waiting_input_ = 0;
  bool keyboard_lost_ = false;    // the keyboard's terminal hung up or ended
  bool answers_awaited_ = false;  // the start's queries sent, the last answer not yet come
  // The same after their time too: the last answer (device attributes) has not come at all.
  bool answers_outstanding_ = false;
  timespec asked_at_{};         // when they were sent
  bool break_pending_ = false;  // a break signal not yet delivered as a key
  bool stopping_ = false;       // SIGTERM or SIGHUP came: the end prompt does not wait
  bool given_back_ = false;
  bool process_ends_ = false;  // terminate was called, and its exit ends the process

  std::uint32_t untouched_generation_ = 0;  // the display's generation before any output
  PosixFiles posix_files_;
  RedirectedStreams streams_;  // redirected standard output gathered, input read ahead
};

}  // namespace kelvn::posix
