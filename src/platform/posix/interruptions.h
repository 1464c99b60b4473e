// What a call that a signal interrupted does next.
//
// A call cut short by a signal (EINTR) is made again, since it has done nothing that a retry
// repeats, but only while no signal that ends the run waits (SIGINT, SIGTERM, SIGHUP): a reader
// who stopped reading, or a file system that keeps interrupting, must not hold the program for
// ever. A stop (SIGTSTP, SIGTTIN, SIGTTOU) that waits is taken before the call goes on, so
// that the process stops wherever it is blocked, with the terminal given back, and goes on when
// it is continued. Once an ending signal came, a write waits only a moment for room, so that the
// end's own output cannot hang either. Everything here is async-signal-safe.
#pragma once

namespace kelvn::posix {

// Called by the handlers of the signals that end the run; taken back by clear_ending_signal().
void note_ending_signal();
bool ending_signal_came();
void clear_ending_signal();

// The host terminal's way of taking a waiting stop; nothing while none is installed.
void set_stop_taker(void (*take_stop)());

// After a call failed with EINTR: takes a waiting stop, then tells whether the call may be made
// again (no ending signal waits).
bool retry_after_interruption();

// After a call on `fd` failed: whether to make it again. An interrupted call is made again as
// retry_after_interruption() says; one that found `fd` not ready (EAGAIN: a descriptor that
// whoever shares it made non-blocking, which the program leaves as it is) first waits until
// poll finds it ready for `events`, or hung up, which the call then reports. False for any
// other failure, and when an ending signal cuts the wait short, with errno telling why.
bool call_again(int fd, short events);

// Called by the program's handlers of the signals that do not end it, so that an interruption
// can be told from one that no signal caused.
void note_signal();

// The interruptions of one call. An interruption that no signal caused (a file system that
// fails calls with EINTR by itself) is made again only so many times in a row: after that the
// call fails, as it would otherwise spin for ever.
class InterruptedCall {
 public:
  static constexpr int max_unsignalled = 64;
  InterruptedCall();
  // After the call failed with EINTR: whether to make it again (see retry_after_interruption).
  bool retry();

 private:
  unsigned long signals_seen_;
  int unsignalled_ = 0;
};

// While an ending signal waits: whether `fd` takes a write within what is left of a short grace
// time after the signal; true at once otherwise.
bool room_to_write(int fd);

}  // namespace kelvn::posix
