#include "platform/posix/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/interruptions.h"
#include "platform/posix/redirected_streams.h"
#include "platform/posix/write_all.h"

namespace kelvn::posix {
namespace {

// The signals the program takes, and what each one means to it.
enum class Meaning : unsigned char {
  break_request,
  stop_request,
  suspend,
  resize,
  resume,
  divide,
  fatal,
  ignore
};
struct TakenSignal {
  int number;
  Meaning meaning;
};
constexpr TakenSignal taken_signals[] = {
    {SIGINT, Meaning::break_request},  // kill -INT, or Ctrl-C where the keyboard is not ours
    {SIGTERM, Meaning::stop_request},  // asked to stop: files are closed as at a break
    {SIGHUP, Meaning::stop_request},   // the terminal went away
    {SIGTSTP, Meaning::suspend},       // kill -TSTP: the terminal is given back first
    {SIGTTIN, Meaning::suspend},       // the same, from kill or a read in the background
    {SIGTTOU, Meaning::suspend},       // the same, from kill or a terminal call in the background
    {SIGWINCH, Meaning::resize},       // the terminal changed size
    {SIGCONT, Meaning::resume},        // continued after a stop
    {SIGFPE, Meaning::divide},         // a divide fault
    {SIGPIPE, Meaning::ignore},        // a closed pipe is reported by the write that meets it
    {SIGXFSZ, Meaning::ignore},        // a file-size limit is a short write: a full disk
    // The rest end the process at once, by the same signal; the terminal is given back first,
    // so the shell is usable again.
    {SIGQUIT, Meaning::fatal},  // Ctrl-\ where the keyboard is not ours, or kill
    {SIGABRT, Meaning::fatal},  // abort
    {SIGSEGV, Meaning::fatal},  // crashes
    {SIGBUS, Meaning::fatal},
    {SIGILL, Meaning::fatal},
    {SIGTRAP, Meaning::fatal},
    {SIGSYS, Meaning::fatal},
    {SIGUSR1, Meaning::fatal},  // signals that mean nothing to the program
    {SIGUSR2, Meaning::fatal},
    {SIGALRM, Meaning::fatal},  // timers and limits set from outside (timeout, ulimit)
    {SIGVTALRM, Meaning::fatal},
    {SIGPROF, Meaning::fatal},
    {SIGXCPU, Meaning::fatal},
#ifdef SIGPWR
    {SIGPWR, Meaning::fatal},  // power failure (Linux)
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Meaning::fatal},  // coprocessor stack fault (Linux)
#endif
#ifdef SIGEMT
    {SIGEMT, Meaning::fatal},  // emulator trap (BSD, macOS)
#endif
#ifdef __linux__
    {SIGIO, Meaning::fatal},  // ends the process on Linux only; elsewhere ignored
#endif
};

// Signal handlers can reach only static state; this is the one place the host keeps it.
volatile std::sig_atomic_t pending_break = 0;
volatile std::sig_atomic_t pending_stop = 0;
volatile std::sig_atomic_t pending_suspend = 0;  // the number of the stop signal that waits
volatile std::sig_atomic_t pending_resize = 0;
volatile std::sig_atomic_t pending_continue = 0;
// SIGCONTs so far, and their count when the waiting stop came: a continue after it means the
// stop is over before it was taken, and it is not taken at all.
volatile std::sig_atomic_t continues = 0;
volatile std::sig_atomic_t continues_at_suspend = 0;
// A stop gave the terminal back and took it again: what it showed is to be drawn afresh.
volatile std::sig_atomic_t terminal_retaken = 0;
volatile std::sig_atomic_t taking_stop = 0;
// Made at the first wait, which is all it serves: a run that never waits (input from a file)
// goes without it, and a handler's wake-up before then finds no pipe and writes nothing.
int wake_pipe[2] = {-1, -1};
// The program's handlers are in place (one terminal at a time takes them).
bool handlers_in_place = false;
void (*divide_fault_handler)() = nullptr;
// The handlers from before the program, by signal number, for those the program took. NSIG is
// not a POSIX.1-2008 name; no system the host runs on numbers its signals beyond this.
constexpr int signal_slots = 129;
bool taken_before[signal_slots];
struct sigaction saved_actions[signal_slots];
// Whether the terminal's signals were taken: the real-time ones, whose end must give the
// terminal's mode back, and SIGWINCH, a resize of what is shown. Elsewhere the real-time ones
// keep their default action and end the process at once, and SIGWINCH, which means nothing
// where nothing is shown, keeps its own and is ignored.
bool terminal_signals_taken = false;
// The keyboard's mode from before the program, for a signal that ends the process or a stop,
// and the raw mode that the program runs in; `terminal_taken` while the raw mode is in force.
int fatal_restore_fd = -1;
termios fatal_restore_mode{};
termios raw_mode{};
volatile std::sig_atomic_t terminal_taken = 0;
// Bytes at the head of the keyboard's input that came while the shell's mode turned Enter into
// a line feed (ICRNL): in these, a line feed is Enter.
std::size_t line_feeds_are_enter = 0;
// The bytes that give the display's terminal its own settings back, for the same case.
int give_back_fd = -1;
char give_back_bytes[HostTerminal::max_give_back_bytes];
std::size_t give_back_size = 0;
// The bytes that then start the shell's next line on a clean row (for the end by a signal).
char clean_row_bytes[HostTerminal::max_give_back_bytes];
std::size_t clean_row_size = 0;

// Calls `visit` with each signal the program takes and its meaning: those of the table (less
// the resize where no terminal is taken), then the real-time signals (which end the process
// unless caught) where the terminal is taken.
template <class Visit>
void for_each_taken(bool with_terminal, Visit visit) {
  for (const TakenSignal& s : taken_signals)
    if (with_terminal || s.meaning != Meaning::resize) visit(s.number, s.meaning);
#ifdef SIGRTMIN
  if (!with_terminal) return;
  for (int n = SIGRTMIN; n <= SIGRTMAX && n < signal_slots; ++n) visit(n, Meaning::fatal);
#endif
}

void wake() {
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing is lost when this write fails.
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
}

void on_signal(int number) {
  const int saved_errno = errno;
  note_signal();
  for (const TakenSignal& s : taken_signals) {
    if (s.number != number) continue;
    switch (s.meaning) {
      case Meaning::break_request:
        pending_break = 1;
        note_ending_signal();
        break;
      case Meaning::stop_request:
        pending_break = 1;
        pending_stop = 1;
        note_ending_signal();
        break;
      case Meaning::suspend:
        continues_at_suspend = continues;
        pending_suspend = number;
        break;
      case Meaning::resize:
        pending_resize = 1;
        break;
      case Meaning::resume:
        continues = continues + 1;
        pending_continue = 1;
        break;
      case Meaning::divide:
      case Meaning::fatal:
      case Meaning::ignore:
        break;
    }
  }
  wake();
  errno = saved_errno;
}

void on_divide_fault(int) {
  // The handler ends the program; returning would run the faulting instruction again.
  if (divide_fault_handler) divide_fault_handler();
  ::signal(SIGFPE, SIG_DFL);
  ::raise(SIGFPE);
}

void on_fatal_signal(int number) {
  // The screen text written so far still reaches redirected output, and a script's next
  // command still finds its input where this program stopped reading.
  settle_redirected_streams();
  // write and tcsetattr are safe in a handler; the handler was reset, so the signal then takes
  // its course.
  // A terminal that a stop left to the shell is not touched.
  if (fatal_restore_fd < 0 || terminal_taken) {
    if (give_back_fd >= 0) write_all(give_back_fd, give_back_bytes, give_back_size);
    if (give_back_fd >= 0) write_all(give_back_fd, clean_row_bytes, clean_row_size);
  }
  if (fatal_restore_fd >= 0 && terminal_taken)
    ::tcsetattr(fatal_restore_fd, TCSANOW, &fatal_restore_mode);
  ::raise(number);
}

// A pipe whose ends are non-blocking and closed on exec: in one call where the system has
// pipe2, which POSIX.1-2008 lacks.
bool open_wake_pipe(int (&fds)[2]) {
#if defined(__linux__) && defined(_GNU_SOURCE)
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  fds[0] = fds[1] = -1;
  return false;
#else
  if (::pipe(fds) != 0) return false;
  for (const int fd : fds) {
    const bool set = ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
                     ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    if (!set) {
      ::close(fds[0]);
      ::close(fds[1]);
      fds[0] = fds[1] = -1;
      return false;
    }
  }
  return true;
#endif
}

// What a taken signal is to do: the handler for its meaning.
struct sigaction action_for(Meaning meaning) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal must end a wait for input.
  action.sa_flags = 0;
  switch (meaning) {
    case Meaning::divide:
      action.sa_handler = on_divide_fault;
      action.sa_flags = SA_NODEFER;
      break;
    case Meaning::ignore:
      action.sa_handler = SIG_IGN;
      break;
    case Meaning::fatal:
      action.sa_handler = on_fatal_signal;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      break;
    default:
      action.sa_handler = on_signal;
      // A stop's handler notes the continues counted so far; a continue's handler that ran
      // before it (the kernel stacks a continue that comes while the stop is being delivered
      // on top of it) would be counted as older than the stop, and the stop would stand with
      // its continue spent. With the job-control signals held during each other's handlers, a
      // continue is always counted after the stop it follows, and a stop after its continue.
      for (const int held : {SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&action.sa_mask, held);
  }
  return action;
}

// Whether a signal of `meaning` that the caller ignores stays ignored: every one that would
// end, break or stop the run (nohup, a trap '', a caller that lets its children use the
// terminal from the background). A divide fault is the program's own, and a continue
// continues the process whatever its action: those are always taken.
bool stays_ignored(Meaning meaning) {
  return meaning != Meaning::divide && meaning != Meaning::resume;
}

// One call per signal: each takes ours and reads the caller's action at once. Every signal is
// held meanwhile, so that one the caller ignores cannot come to our handler before its SIG_IGN
// is back; putting SIG_IGN back also discards one that came in that moment.
void install_handlers(bool with_terminal) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (bool& taken : taken_before) taken = false;
  terminal_signals_taken = with_terminal;
  for_each_taken(with_terminal, [](int number, Meaning meaning) {
    const struct sigaction action = action_for(meaning);
    struct sigaction& old = saved_actions[number];
    if (sigaction(number, &action, &old) != 0) return;
    taken_before[number] = true;
    if (stays_ignored(meaning) && old.sa_handler == SIG_IGN) sigaction(number, &old, nullptr);
  });
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Gives back the action of `number` from before the program.
void give_back_action(int number) {
  if (taken_before[number]) sigaction(number, &saved_actions[number], nullptr);
  taken_before[number] = false;
}

// Raw mode on the keyboard's terminal, from the shell's mode `before`. The bytes already
// waiting were typed in that mode: where it turned Enter into a line feed, they are read so.
void enter_raw_mode(const termios& before) {
  ::tcsetattr(fatal_restore_fd, TCSADRAIN, &raw_mode);
  terminal_taken = 1;
  int waiting = 0;
  const bool enter_was_line_feed = (before.c_iflag & ICRNL) && !(before.c_iflag & IGNCR);
  const bool counted = ::ioctl(fatal_restore_fd, FIONREAD, &waiting) == 0 && waiting > 0;
  line_feeds_are_enter = enter_was_line_feed && counted ? static_cast<std::size_t>(waiting) : 0;
}

// Gives the terminal its own settings and the shell's mode back; false when it was not taken.
bool give_terminal_back() {
  if (fatal_restore_fd < 0 || !terminal_taken) return false;
  if (give_back_fd >= 0) write_all(give_back_fd, give_back_bytes, give_back_size);
  ::tcsetattr(fatal_restore_fd, TCSADRAIN, &fatal_restore_mode);
  terminal_taken = 0;
  return true;
}

// Stops the process by stop signal `number`, unless a SIGCONT has come since `seen` continues.
// The stop is made pending while blocked first: a SIGCONT from then on discards it in the
// kernel, and one that came before is seen in the count, so no continue is ever missed.
void stop_unless_continued(int number, std::sig_atomic_t seen) {
  sigset_t one;
  sigset_t before;
  sigemptyset(&one);
  sigaddset(&one, number);
  sigprocmask(SIG_BLOCK, &one, &before);
  struct sigaction stop {};
  struct sigaction ours {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(number, &stop, &ours);
  ::raise(number);
  if (continues != seen) {
    // Ignoring a pending signal discards it.
    stop.sa_handler = SIG_IGN;
    sigaction(number, &stop, nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);  // the process stops here, if it does
  sigaction(number, &ours, nullptr);
}

// Takes the terminal again after a stop. A process continued in the background (bg, or a
// shell that saw the stop took the terminal) leaves it to the shell and stops again, as the
// kernel stops a background job that uses the terminal, until it is continued in the
// foreground; in an orphaned process group, where no stop takes, it goes on without it. A
// caller that ignores SIGTTOU lets it use the terminal from the background.
void take_terminal_again() {
  if (fatal_restore_fd < 0) return;
  struct sigaction ttou {};
  const bool ttou_ignored = sigaction(SIGTTOU, nullptr, &ttou) == 0 && ttou.sa_handler == SIG_IGN;
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(fatal_restore_fd);
    if (foreground < 0 || foreground == ::getpgrp() || ttou_ignored) {
      termios before{};
      if (::tcgetattr(fatal_restore_fd, &before) != 0) before = fatal_restore_mode;
      enter_raw_mode(before);
      return;
    }
    const std::sig_atomic_t seen = continues;
    stop_unless_continued(SIGTTOU, seen);
    if (continues == seen) return;
  }
}

// Takes a stop that waits, wherever the program is: the terminal is given back, the process
// stops, and on its continue the terminal is taken again.
void take_waiting_stop() {
  const int number = pending_suspend;
  if (number == 0 || taking_stop) return;
  taking_stop = 1;
  pending_suspend = 0;
  const std::sig_atomic_t seen = continues_at_suspend;
  if (continues == seen) {
    const bool given_back = give_terminal_back();
    stop_unless_continued(number, seen);
    if (given_back) {
      take_terminal_again();
      terminal_retaken = 1;
    }
    // This continue is taken here, not reported.
    pending_continue = 0;
  }
  taking_stop = 0;
}

}  // namespace

void HostTerminal::set_clean_row_output(std::string_view bytes) {
  // The handler may run at any moment: it sees no bytes while they change.
  clean_row_size = 0;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  const std::size_t n =
      bytes.size() < sizeof clean_row_bytes ? bytes.size() : sizeof clean_row_bytes;
  if (n > 0) std::memcpy(clean_row_bytes, bytes.data(), n);
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  clean_row_size = n;
}

void HostTerminal::set_give_back_output(int fd, std::string_view bytes) {
  // The handler may run at any moment: it sees no descriptor while the bytes change.
  give_back_fd = -1;
  give_back_size = bytes.size() < sizeof give_back_bytes ? bytes.size() : sizeof give_back_bytes;
  if (give_back_size > 0) std::memcpy(give_back_bytes, bytes.data(), give_back_size);
  if (give_back_size > 0) give_back_fd = fd;
}

HostTerminal::HostTerminal(int keyboard_fd, bool take_signals) : keyboard_fd_(keyboard_fd) {
  // A descriptor that is no terminal fails tcgetattr, which is all that isatty asks.
  const bool terminal = keyboard_fd_ >= 0 && ::tcgetattr(keyboard_fd_, &saved_mode_) == 0;
  if (take_signals && !handlers_in_place) {
    handlers_in_place = true;
    install_handlers(terminal);
    set_stop_taker(take_waiting_stop);
    signals_taken_ = true;
  }
  if (terminal) {
    raw_ = true;
    fatal_restore_mode = saved_mode_;
    fatal_restore_fd = keyboard_fd_;
    raw_mode = saved_mode_;
    raw_mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    raw_mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_mode.c_cflag |= CS8;
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    // A terminal that refuses the mode stays as it was; the dialogue still runs, line by line.
    enter_raw_mode(saved_mode_);
  }
}

HostTerminal::~HostTerminal() { restore(); }

void HostTerminal::reenter_raw_mode() {
  if (!raw_) return;
  termios before{};
  if (::tcgetattr(keyboard_fd_, &before) != 0) before = saved_mode_;
  enter_raw_mode(before);
}

void HostTerminal::stop_process() {
  take_waiting_stop();
  // The caller draws the screen again itself.
  terminal_retaken = 0;
}

void HostTerminal::read_as_typed(std::span<std::uint8_t> bytes) {
  for (std::uint8_t& b : bytes) {
    if (line_feeds_are_enter == 0) return;
    --line_feeds_are_enter;
    if (b == '\n') b = '\r';
  }
}

void HostTerminal::restore() { give_back(false); }

void HostTerminal::restore_before_exit() { give_back(true); }

void HostTerminal::give_back(bool process_ends) {
  if (restored_) return;
  restored_ = true;
  if (raw_ && terminal_taken) ::tcsetattr(keyboard_fd_, TCSADRAIN, &saved_mode_);
  fatal_restore_fd = -1;
  terminal_taken = 0;
  line_feeds_are_enter = 0;
  give_back_fd = -1;
  clean_row_size = 0;
  if (signals_taken_ && process_ends) {
    // The process is about to end: nothing of ours is left for a handler to give back, and
    // holding every signal to the end is one call where giving back each handler is one per
    // signal. The kernel closes the wake pipe.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    return;
  }
  if (signals_taken_) {
    for_each_taken(terminal_signals_taken, [](int number, Meaning) { give_back_action(number); });
    handlers_in_place = false;
    set_stop_taker(nullptr);
    clear_ending_signal();
    for (int& end : wake_pipe) {
      if (end >= 0) ::close(end);
      end = -1;
    }
    pending_break = 0;
    pending_stop = 0;
    pending_suspend = 0;
    pending_resize = 0;
    pending_continue = 0;
    terminal_retaken = 0;
    divide_fault_handler = nullptr;
  }
}

PendingSignals HostTerminal::take_pending() {
  PendingSignals p;
  p.break_requested = pending_break != 0;
  p.stop_requested = pending_stop != 0;
  p.resized = pending_resize != 0;
  p.continued = pending_continue != 0;
  // A stop stays waiting until stop_process() takes it; one already continued is over.
  p.suspend_requested = pending_suspend != 0 && continues == continues_at_suspend;
  p.retaken = terminal_retaken != 0;
  pending_break = 0;
  pending_stop = 0;
  pending_resize = 0;
  pending_continue = 0;
  terminal_retaken = 0;
  return p;
}

bool HostTerminal::break_pending() const { return pending_break != 0; }

Wait HostTerminal::wait_readable(int fd, int timeout_ms) {
  // A signal that came before the pipe was there woke nothing: the caller looks at what came
  // before it waits.
  if (signals_taken_ && wake_pipe[0] < 0 && open_wake_pipe(wake_pipe)) return Wait::signalled;
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const int count = wake_pipe[0] >= 0 ? 2 : 1;
  const int n = ::poll(fds, count, timeout_ms);
  if (n < 0) return errno == EINTR ? Wait::signalled : Wait::ready;  // let the read report it
  if (n == 0) return Wait::timed_out;
  if (count == 2 && (fds[1].revents & POLLIN)) {
    char drain[16];
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    return Wait::signalled;
  }
  return Wait::ready;
}

TerminalSize HostTerminal::size_of(int fd) {
  winsize ws{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
  return {ws.ws_row, ws.ws_col};
}

void HostTerminal::set_divide_fault_handler(void (*handler)()) { divide_fault_handler = handler; }

}  // namespace kelvn::posix
