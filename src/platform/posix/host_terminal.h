// What the program changes on the host, saved at start and given back at the end: the
// keyboard terminal's mode and the signal handlers.
//
// The keyboard terminal goes into raw mode: no echo, no line editing, Ctrl-C, Ctrl-Z and
// Ctrl-S as keys rather than signals and flow control, no output processing. Bytes already
// waiting when the program takes the terminal were typed in the shell's mode: where that mode
// turned Enter into a line feed, read_as_typed() turns it back. SIGINT, SIGTERM and SIGHUP
// become a pending break (SIGTERM and SIGHUP also a stop: the program is not to wait for a key
// any more), and from then on no interrupted call is made again (see interruptions.h).
// SIGTSTP, SIGTTIN and SIGTTOU become a pending stop, taken at the next key wait or at the
// interruption of a blocked call, whichever comes first: the terminal is given back (the bytes
// of set_give_back_output, then the mode), the process stops, and on its continue the terminal
// is taken again; a SIGCONT that comes before the stop is taken ends it before it begins, so the
// process is never left stopped (Ctrl-Z itself is a key in raw mode, so these come from kill,
// job control or the terminal's background rules). SIGWINCH becomes a pending resize, SIGCONT
// a pending redraw; each also wakes a wait through a pipe that wait_readable() watches. SIGPIPE
// is ignored, so a closed output pipe is an error value rather than the end of the program, and
// SIGXFSZ, so a file-size limit is a short write (a full disk). Every other signal that would
// end the process and can be caught (SIGQUIT, SIGUSR1, SIGALRM, a crash, ...) first gives the
// terminal back (the bytes of set_give_back_output and of set_clean_row_output, then the mode)
// and then ends the process by the same signal. The real-time signals are taken so only where
// the keyboard is a terminal; elsewhere there is no mode to give back, and they keep their
// default action. A signal that the caller ignores stays ignored for the whole run (SIGINT,
// SIGTERM and SIGHUP included; Ctrl-C on the terminal is a key, not a signal, and still
// breaks), except SIGCONT, which continues the process whatever its action, and SIGFPE.
// The signal state is the process's own, so one HostTerminal may hold it at a time.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <termios.h>

#include "platform/posix/presenter.h"

namespace kelvn::posix {

// Signals that arrived and have not been acted on yet.
struct PendingSignals {
  bool break_requested = false;
  bool stop_requested = false;  // SIGTERM or SIGHUP: nobody is to be waited for any more
  bool resized = false;
  bool continued = false;
  bool suspend_requested = false;  // a stop signal: stop once the terminal has been given back
  bool retaken = false;  // a stop gave the terminal back and took it again: draw it afresh
};

// What waiting for input gave.
enum class Wait : unsigned char {
  ready,      // the descriptor can be read
  signalled,  // a signal arrived first
  timed_out,
};

class HostTerminal {
 public:
  // Takes the signal handlers (when `take_signals`) and puts `keyboard_fd` in raw mode when it
  // is a terminal (-1: there is none).
  HostTerminal(int keyboard_fd, bool take_signals);
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  ~HostTerminal();

  // Gives back the terminal mode and the signal handlers; safe to call more than once and from
  // a signal handler.
  void restore();
  // The same where the process ends right after: the signals are then held to its end instead
  // of each handler going back.
  void restore_before_exit();
  // Raw mode again, after a stop and continue in which the shell may have changed it.
  void reenter_raw_mode();
  // Takes the pending stop: stops the process as its signal would, with the terminal's own mode
  // while it is stopped; returns once it has been continued, in raw mode again (or at once when
  // a continue came first). The SIGCONT that continued it is taken here, not reported.
  void stop_process();
  // Keyboard bytes just read, as they were typed (see above).
  void read_as_typed(std::span<std::uint8_t> bytes);
  bool keyboard_is_terminal() const { return raw_; }

  // Signals since the last call; each is reported once.
  PendingSignals take_pending();
  // Peeks whether a break signal is pending, without taking it.
  bool break_pending() const;
  // Waits until `fd` can be read, a signal arrives, or `timeout_ms` passes (-1: no limit).
  Wait wait_readable(int fd, int timeout_ms);

  // The size of the terminal on `fd`, or 80 by 24 when it cannot be told.
  static TerminalSize size_of(int fd);

  // Handles a divide fault with `handler` while installed (see PosixMachine).
  static void set_divide_fault_handler(void (*handler)());
  // The bytes that a signal which ends the process writes to `fd` before the terminal's mode
  // goes back (the display's own settings: colours, wrap, cursor); empty bytes write nothing.
  // Kept until restore(); at most max_give_back_bytes of them.
  static constexpr std::size_t max_give_back_bytes = 96;
  static void set_give_back_output(int fd, std::string_view bytes);
  // The bytes that a signal which ends the process writes after those, to the same descriptor,
  // so that the shell's next line starts on a clean row; a stop leaves them out.
  static void set_clean_row_output(std::string_view bytes);

 private:
  int keyboard_fd_;
  bool raw_ = false;
  bool signals_taken_ = false;
  bool restored_ = false;
  termios saved_mode_{};

  void give_back(bool process_ends);
};

}  // namespace kelvn::posix
