// The POSIX machine: the teletype rules, redirection, the keyboard from a terminal, the break
// from signals, the divide fault, and the terminal given back at terminate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "lifetime/program.h"
#include "platform/posix/posix_machine.h"
#include "platform/teletype.h"

namespace {

using kelvn::Cell;
using kelvn::CursorPos;
using kelvn::DisplayBuffer;
using kelvn::Key;
using kelvn::TeletypeEffect;
using kelvn::posix::PosixMachine;

std::string row_text(const DisplayBuffer& d, int row) {
  std::string s;
  for (int c = 0; c < d.columns(); ++c) s += static_cast<char>(d.at(row, c).ch);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// ---- The teletype ------------------------------------------------------------------------------

struct TeletypeCase {
  const char* what;
  CursorPos from;
  std::string bytes;
  CursorPos to;
  TeletypeEffect last;
};

TEST(Teletype, MovesTheCursorByTheBiosRules) {
  for (const TeletypeCase& c : {
           TeletypeCase{"glyph", {3, 5}, "A", {3, 6}, TeletypeEffect::none},
           TeletypeCase{"carriage return", {3, 5}, "\r", {3, 0}, TeletypeEffect::none},
           TeletypeCase{"line feed keeps the column", {3, 5}, "\n", {4, 5}, TeletypeEffect::none},
           TeletypeCase{"backspace", {3, 5}, "\b", {3, 4}, TeletypeEffect::none},
           TeletypeCase{"backspace at column 0", {3, 0}, "\b", {3, 0}, TeletypeEffect::none},
           TeletypeCase{"bell", {3, 5}, "\a", {3, 5}, TeletypeEffect::bell},
           TeletypeCase{"wrap after the last column", {3, 79}, "Z", {4, 0}, TeletypeEffect::none},
           TeletypeCase{
               "line feed on the last row", {24, 7}, "\n", {24, 7}, TeletypeEffect::scrolled},
           TeletypeCase{"wrap on the last row", {24, 79}, "Z", {24, 0}, TeletypeEffect::scrolled},
           TeletypeCase{"tab is a glyph", {3, 5}, "\t", {3, 6}, TeletypeEffect::none},
       }) {
    DisplayBuffer d;
    d.reset(80, 25);
    CursorPos at = c.from;
    TeletypeEffect last = TeletypeEffect::none;
    for (char b : c.bytes) last = kelvn::teletype(d, at, static_cast<std::uint8_t>(b));
    EXPECT_EQ(at.row, c.to.row) << c.what;
    EXPECT_EQ(at.column, c.to.column) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
}

TEST(Teletype, ScrollsTheWholeDisplayAndKeepsAttributes) {
  DisplayBuffer d;
  d.reset(80, 25);
  d.put(0, 0, Cell{'t', 7});
  d.put(24, 0, Cell{'b', 7});
  d.put(24, 10, Cell{' ', 0x1F});
  CursorPos at{24, 10};
  kelvn::teletype(d, at, 'x');
  EXPECT_EQ(d.at(24, 10), (Cell{'x', 0x1F}));  // the cell keeps its attribute
  kelvn::teletype(d, at, '\n');
  EXPECT_EQ(row_text(d, 0), "");  // the old top row is gone
  EXPECT_EQ(row_text(d, 23), "b         x");
  EXPECT_EQ(row_text(d, 24), "");
}

// ---- Redirected standard input and output ------------------------------------------------

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close_write() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  std::string drain() {
    std::string s;
    char buf[4096];
    pollfd p{fd[0], POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fd[0], buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }
  int fd[2] = {-1, -1};
};

PosixMachine::Options quiet(int in, int out) {
  PosixMachine::Options o;
  o.input_fd = in;
  o.output_fd = out;
  o.take_signals = false;
  o.display_on_tty = false;
  return o;
}

// Input whose descriptor the caller made non-blocking, from a pipe or a socket, and output to
// one: a read or write that meets EAGAIN waits for the descriptor and goes on. The replies come
// in two writes with a gap between them, and the output fills the reader's room first.
TEST(PosixMachine, NonBlockingInputAndOutputWaitAndGoOn) {
  for (const bool socket : {false, true}) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (socket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
    } else {
      ASSERT_EQ(::pipe(in), 0);
      ASSERT_EQ(::pipe(out), 0);
    }
    for (const int fd : {in[0], out[1]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const pid_t feeder = ::fork();
    if (feeder == 0) {
      ::close(in[0]);
      ::close(out[1]);
      [[maybe_unused]] ssize_t n = ::write(in[1], "ab", 2);
      ::usleep(100000);
      n = ::write(in[1], "cd", 2);
      // The output's reader starts late, and then takes everything.
      char buf[65536];
      while (::read(out[0], buf, sizeof buf) > 0) {
      }
      ::_exit(0);
    }
    std::string got;
    {
      PosixMachine m(quiet(in[0], out[1]));
      const std::string block(60000, 'x');
      const auto bytes =
          std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
      for (int i = 0; i < 4; ++i) {
        std::uint8_t byte[1] = {0};
        EXPECT_EQ(m.read(kelvn::stdin_handle, byte).value(), 1) << socket;
        got += static_cast<char>(byte[0]);
      }
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(m.write(kelvn::stdout_handle, bytes).value(), block.size()) << socket;
    }
    EXPECT_EQ(got, "abcd") << socket;
    for (const int fd : {in[0], in[1], out[1]}) ::close(fd);
    int status = 0;
    ::waitpid(feeder, &status, 0);
    ::close(out[0]);
  }
}

TEST(PosixMachine, RedirectedHandlesAreNotTheConsole) {
  Pipe in, out;
  const int null = ::open("/dev/null", O_WRONLY);
  {
    PosixMachine m(quiet(in.fd[0], out.fd[1]));
    const auto info = m.device_info(kelvn::stdin_handle);
    ASSERT_TRUE(info.ok());
    EXPECT_FALSE(info.value() & kelvn::device_info::is_device);  // a pipe counts as a file
    EXPECT_FALSE(m.presenting());
  }
  {
    // /dev/null is a device, but neither console input nor output.
    PosixMachine m(quiet(in.fd[0], null));
    const std::uint16_t info = m.device_info(kelvn::stdout_handle).value();
    EXPECT_TRUE(info & kelvn::device_info::is_device);
    EXPECT_FALSE(info & (kelvn::device_info::console_input | kelvn::device_info::console_output));
  }
  ::close(null);
}

// The output is gathered, and all of it is sent before the machine reads input, whose feeder
// may be waiting for it.
TEST(PosixMachine, RedirectedOutputGetsEveryByteAndInputEndsWithZero) {
  Pipe in, out;
  PosixMachine m(quiet(in.fd[0], out.fd[1]));
  m.direct_console_output('A');
  m.direct_console_output(7);
  const std::uint8_t line[] = {'b', '\r', '\n'};
  EXPECT_EQ(m.write(kelvn::stdout_handle, line).value(), 3);
  EXPECT_EQ(out.drain(), "");               // still gathered
  EXPECT_EQ(row_text(m.display(), 0), "");  // the display is not touched

  ASSERT_EQ(::write(in.fd[1], "1\r\n", 3), 3);
  in.close_write();
  std::uint8_t byte[1];
  std::string got;
  while (m.read(kelvn::stdin_handle, byte).value() == 1) got += static_cast<char>(byte[0]);
  EXPECT_EQ(got, "1\r\n");
  EXPECT_EQ(out.drain(), "A\ab\r\n");
}

// Input from a regular file is read a block at a time, yet the next reader of the same open
// file starts right after the last byte the program took, also after a terminate.
TEST(PosixMachine, RedirectedFileInputIsGivenBackAfterTheLastByteTaken) {
  char path[] = "/tmp/kelvn-read-ahead-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  const std::string text(100000, 'x');
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  Pipe out;
  for (const int taken : {1, 70000}) {
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    {
      PosixMachine m(quiet(fd, out.fd[1]));
      std::uint8_t byte[1];
      for (int i = 0; i < taken; ++i) ASSERT_EQ(m.read(kelvn::stdin_handle, byte).value(), 1);
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), taken);
  }
  // Terminate ends the process, so it runs in a child that shares the open file.
  const pid_t child = ::fork();
  if (child == 0) {
    ::lseek(fd, 0, SEEK_SET);
    PosixMachine::Options exiting = quiet(fd, out.fd[1]);
    exiting.exit = ::_exit;
    PosixMachine m(exiting);
    std::uint8_t bytes[3];
    m.read(kelvn::stdin_handle, bytes);
    m.terminate(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3);
  ::close(fd);
}

// A run of redirected input ends after Enter or the break byte, the bytes after which the
// program may not take, and at the room given; from a file and from a pipe the next reader
// starts right after the last run.
TEST(PosixMachine, RedirectedInputRunsEndAtEnterOrTheBreak) {
  const std::string text = std::string("ab\ncd\r\nef") + '\x03' + "gh\r";
  const auto runs = [](PosixMachine& m) {
    // The first read fills the block and takes one byte; the runs come from what it holds.
    std::vector<std::string> got;
    std::uint8_t room[256];
    for (const std::size_t size : {sizeof room, std::size_t{3}, sizeof room, sizeof room}) {
      const std::uint16_t n = m.read_input_run(std::span(room, size));
      got.emplace_back(reinterpret_cast<const char*>(room), n);
    }
    return got;
  };
  const std::vector<std::string> want = {"a", "b\nc", "d\r", std::string("\nef") + '\x03'};
  char path[] = "/tmp/kelvn-runs-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  Pipe in, out;
  {
    PosixMachine m(quiet(fd, out.fd[1]));
    EXPECT_EQ(runs(m), want);
  }
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(text.size() - 3));
  ::close(fd);
  ASSERT_EQ(::write(in.fd[1], text.data(), text.size()), ssize_t(text.size()));
  in.close_write();
  {
    PosixMachine m(quiet(in.fd[0], out.fd[1]));
    EXPECT_EQ(runs(m), want);
  }
  EXPECT_EQ(in.drain(), "gh\r");
}

TEST(PosixMachine, EnvironmentEntriesAreFoundByTheirPrefix) {
  Pipe in, out;
  PosixMachine m(quiet(in.fd[0], out.fd[1]));
  ::setenv("NO87", "  no chip", 1);
  const auto e = m.environment("NO87=");
  EXPECT_EQ(std::string(e.data(), e.size()), "NO87=  no chip");
  ::unsetenv("NO87");
  EXPECT_TRUE(m.environment("NO87=").empty());
}

// ---- A terminal ----------------------------------------------------------------------------

// A pseudo-terminal: the machine gets the terminal side, the test plays the user.
struct Pty {
  Pty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    EXPECT_EQ(::openpty(&user, &program, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    ::close(user);
    ::close(program);
  }
  void type(const std::string& s) {
    ASSERT_EQ(::write(user, s.data(), s.size()), ssize_t(s.size()));
  }
  // For a terminal played by a child process: what the program sent, up to and including its
  // device-attributes query, the last of its start-up queries. The child ends if the program
  // goes away first.
  std::string queries() {
    std::string seen;
    char buf[256];
    while (seen.find("\x1b[c") == std::string::npos) {
      const ssize_t n = ::read(user, buf, sizeof buf);
      if (n <= 0) ::_exit(1);
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen;
  }
  std::string screen_bytes() {
    std::string s;
    char buf[4096];
    pollfd p{user, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(user, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }
  int user = -1;
  int program = -1;
};

std::jmp_buf exit_jump;
int exit_code = -1;
void exit_by_jump(int code) {
  exit_code = code;
  std::longjmp(exit_jump, 1);
}

PosixMachine::Options on_terminal(const Pty& pty, bool signals = false) {
  PosixMachine::Options o;
  o.input_fd = pty.program;
  o.output_fd = pty.program;
  o.take_signals = signals;
  o.exit = exit_by_jump;
  return o;
}

TEST(PosixMachine, KeysFromTheTerminalArePcKeysAndEscWaitsForItsSequence) {
  Pty pty;
  PosixMachine m(on_terminal(pty));
  const std::uint16_t info = m.device_info(kelvn::stdin_handle).value();
  EXPECT_TRUE(info & kelvn::device_info::is_device);
  EXPECT_TRUE(info & kelvn::device_info::console_input);
  EXPECT_FALSE(m.key_waiting(true));
  pty.type("x\x1b[1;5D\x1b[3~");
  ::usleep(20000);
  EXPECT_TRUE(m.key_waiting(true));
  EXPECT_EQ(m.read_key(true), (Key{'x', 0x2D}));
  EXPECT_EQ(m.read_key(true), (Key{0xE0, 0x73}));
  EXPECT_EQ(m.read_key(false), (Key{0x00, 0x53}));
  // A lone Esc is a key once nothing has followed it for a moment.
  pty.type("\x1b");
  EXPECT_EQ(m.read_key(true), (Key{0x1B, 0x01}));
  // Ctrl-C is a key, not a signal.
  pty.type("\x03");
  EXPECT_EQ(m.read_key(true), (Key{0x03, 0x2E}));
}

TEST(PosixMachine, FlushDiscardsTypedKeys) {
  Pty pty;
  PosixMachine m(on_terminal(pty));
  pty.type("abc");
  ::usleep(20000);
  m.flush_keyboard();
  EXPECT_FALSE(m.key_waiting(true));
  // A key typed after the flush ends the wait.
  if (::fork() == 0) {
    ::usleep(50000);
    pty.type("q");
    ::_exit(0);
  }
  EXPECT_EQ(m.flush_and_read_key(), 'q');
}

TEST(PosixMachine, ABreakSignalIsTheCtrlBreakKeyAtTheNextRead) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    Pty pty;
    PosixMachine m(on_terminal(pty, true));
    // Outside a key wait the break is remembered...
    ::raise(SIGTERM);
    EXPECT_TRUE(m.key_waiting(true));
    EXPECT_EQ(m.read_key(true), (Key{0, 0}));
    // ... and during one it ends the wait.
    if (::fork() == 0) {
      ::usleep(50000);
      ::kill(::getppid(), SIGHUP);
      ::_exit(0);
    }
    EXPECT_EQ(m.read_key(true), (Key{0, 0}));
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // given back
}

TEST(PosixMachine, ABreakSignalWhileReadingRedirectedInputIsTheBreakByte) {
  Pipe in, out;
  PosixMachine::Options o = quiet(in.fd[0], out.fd[1]);
  o.take_signals = true;
  PosixMachine m(o);
  ::raise(SIGINT);
  std::uint8_t byte[1] = {0};
  EXPECT_EQ(m.read(kelvn::stdin_handle, byte).value(), 1);
  EXPECT_EQ(byte[0], 0x03);
}

// Each signal's action from before the machine comes back as it was, whether it was the
// default, ignored (which an ending or stopping signal stays while the machine runs) or a
// handler of the caller's own, also after a terminate whose exit hook goes on in the process.
TEST(PosixMachine, TheCallersSignalActionsAreGivenBackAsTheyWere) {
  struct Case {
    int number;
    void (*handler)(int);
    int flags;
    bool ours_meanwhile;  // the machine's handler is in place while it runs
  };
  static const auto callers_own = +[](int) {};
  const Case cases[] = {
      {SIGUSR1, SIG_DFL, 0, true},
      {SIGQUIT, SIG_IGN, 0, false},  // ends the process: stays ignored
      {SIGTTOU, SIG_IGN, 0, false},  // a stop: stays ignored
      {SIGUSR2, callers_own, SA_RESTART, true},
      {SIGRTMIN + 1, SIG_IGN, SA_RESTART, false},
      {SIGINT, SIG_IGN, 0, false},  // the break signals stay ignored too (nohup)
      {SIGTERM, SIG_IGN, 0, false},
      {SIGHUP, SIG_IGN, 0, false},
      {SIGRTMIN + 2, SIG_DFL, 0, false},  // without a terminal, nothing to give back first
  };
  for (const bool by_terminate : {false, true}) {
    struct sigaction before[std::size(cases)]{};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      struct sigaction a {};
      a.sa_handler = cases[i].handler;
      a.sa_flags = cases[i].flags;
      sigemptyset(&a.sa_mask);
      if (cases[i].handler == callers_own) sigaddset(&a.sa_mask, SIGALRM);
      ASSERT_EQ(sigaction(cases[i].number, &a, &before[i]), 0);
    }
    Pipe in, out;
    PosixMachine::Options o = quiet(in.fd[0], out.fd[1]);
    o.take_signals = true;
    o.exit = exit_by_jump;
    {
      PosixMachine m(o);
      for (const Case& c : cases) {
        struct sigaction now {};
        sigaction(c.number, nullptr, &now);
        EXPECT_EQ(now.sa_handler != c.handler, c.ours_meanwhile) << c.number;
      }
      if (by_terminate && setjmp(exit_jump) == 0) m.terminate(0);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      struct sigaction after {};
      sigaction(c.number, &before[i], &after);
      EXPECT_EQ(after.sa_handler, c.handler) << c.number << (by_terminate ? " by terminate" : "");
      EXPECT_EQ(after.sa_flags & SA_RESTART, c.flags) << c.number;
      EXPECT_EQ(sigismember(&after.sa_mask, SIGALRM), c.handler == callers_own ? 1 : 0) << c.number;
    }
  }
}

// A break signal the caller ignores is no break: the byte read is the one that was sent.
TEST(PosixMachine, ABreakSignalTheCallerIgnoresIsNoBreak) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(number, &ignore, &before), 0);
    {
      Pipe in, out;
      PosixMachine::Options o = quiet(in.fd[0], out.fd[1]);
      o.take_signals = true;
      PosixMachine m(o);
      ::raise(number);
      ASSERT_EQ(::write(in.fd[1], "x", 1), 1);
      std::uint8_t byte[1] = {0};
      EXPECT_EQ(m.read(kelvn::stdin_handle, byte).value(), 1) << number;
      EXPECT_EQ(byte[0], 'x') << number;
    }
    sigaction(number, &before, nullptr);
  }
}

// On a terminal a real-time signal is caught, so that its end gives the terminal back first.
TEST(PosixMachine, OnATerminalTheRealTimeSignalsAreCaught) {
  Pty pty;
  PosixMachine m(on_terminal(pty, true));
  struct sigaction now {};
  sigaction(SIGRTMIN + 2, nullptr, &now);
  EXPECT_NE(now.sa_handler, SIG_DFL);
}

TEST(PosixMachine, AHungUpTerminalEndsKeyWaits) {
  Pty pty;
  PosixMachine m(on_terminal(pty));
  ::close(pty.user);
  pty.user = ::open("/dev/null", O_RDONLY);  // keeps the destructor's close harmless
  EXPECT_EQ(m.read_key(true), (Key{0, 0}));
  EXPECT_EQ(m.flush_and_read_key(), 0);
}

TEST(PosixMachine, TerminateGivesTheTerminalBack) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.program, &before), 0);
  PosixMachine m(on_terminal(pty));
  termios during{};
  ::tcgetattr(pty.program, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  m.direct_console_output('K');
  m.set_cursor_position({1, 0});
  exit_code = -1;
  if (setjmp(exit_jump) == 0) m.terminate(0);
  EXPECT_EQ(exit_code, 0);
  termios after{};
  ::tcgetattr(pty.program, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find('K'), std::string::npos);
  // Wrap back on, the cursor below the text in the terminal's own style, and visible.
  EXPECT_NE(shown.rfind("\x1b[?7h\x1b[2;1H\x1b[0 q\x1b[?25h"), std::string::npos);
}

// The terminal's cursor style from before the run comes back at the end, where the terminal
// tells it; its answers never reach the keyboard, but a key typed meanwhile does.
TEST(PosixMachine, TheCursorStyleTheTerminalReportsIsGivenBack) {
  Pty pty;
  if (::fork() == 0) {
    // The terminal: answers once it has seen the queries.
    const std::string seen = pty.queries();
    const bool asked = seen.find("\x1bP$q q\x1b\\") != std::string::npos;
    pty.type(asked ? "k\x1bP1$r6 q\x1b\\\x1b[?62;22c" : "\x1b[?62;22c");
    ::_exit(0);
  }
  PosixMachine m(on_terminal(pty));
  EXPECT_EQ(m.read_key(true), (Key{'k', 0x25}));
  EXPECT_FALSE(m.key_waiting(true));
  m.direct_console_output('K');
  if (setjmp(exit_jump) == 0) m.terminate(0);
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find("\x1b[6 q\x1b[?25h"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[0 q"), std::string::npos) << shown;
}

// The answers in two parts, split at every byte, with a gap between the parts longer than an
// Esc waits for its sequence: within the answers' time, and after it. Not one of their bytes is
// typed; the keys typed before and after them arrive, in order.
TEST(PosixMachine, AnAnswerInTwoPartsIsNeverTyped) {
  const std::string answers = "\x1bP1$r6 q\x1b\\\x1b[?62;22c";
  struct Case {
    int delay_ms;             // from the queries to the first part
    std::size_t first, last;  // the split positions tried
  };
  const Case cases[] = {
      {0, 1, answers.size() - 1},  // within the answers' time
      {250, 1, 4},                 // after it: within the status string's start,
      {250, 11, 14},               // at the device attributes' start
  };
  for (const Case& c : cases) {
    for (std::size_t split = c.first; split <= c.last; ++split) {
      Pty pty;
      const pid_t terminal = ::fork();
      if (terminal == 0) {
        pty.queries();
        ::usleep(static_cast<useconds_t>(c.delay_ms) * 1000);
        pty.type("a" + answers.substr(0, split));
        ::usleep(80000);
        pty.type(answers.substr(split) + "b");
        ::_exit(0);
      }
      PosixMachine m(on_terminal(pty));
      EXPECT_EQ(m.read_key(true), (Key{'a', 0x1E})) << split;
      EXPECT_EQ(m.read_key(true), (Key{'b', 0x30})) << split;
      ::waitpid(terminal, nullptr, 0);
      EXPECT_FALSE(m.key_waiting(true)) << split;
    }
  }
}

// The start does not wait for the answers; a run that ends before they come waits for them
// then, for what is left of their time, and gives back the style they report.
TEST(PosixMachine, AnAnswerThatComesAfterTheStartStillGivesTheStyleBack) {
  Pty pty;
  if (::fork() == 0) {
    pty.queries();
    ::usleep(50000);
    pty.type("\x1bP1$r4 q\x1b\\\x1b[?62;22c");
    ::_exit(0);
  }
  PosixMachine m(on_terminal(pty));
  m.direct_console_output('K');
  if (setjmp(exit_jump) == 0) m.terminate(0);
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find("\x1b[4 q\x1b[?25h"), std::string::npos) << shown;
}

// The modes the program changes come back as the terminal reports them (here as xterm
// answers DECRQM for a keypad in application mode and Meta sending Esc).
TEST(PosixMachine, TheModesTheTerminalReportsAreGivenBack) {
  Pty pty;
  const pid_t terminal = ::fork();
  if (terminal == 0) {
    const std::string seen = pty.queries();
    const bool asked = seen.find("\x1b[?66$p") != std::string::npos &&
                       seen.find("\x1b[?1036$p") != std::string::npos;
    pty.type(asked ? "\x1b[?66;1$y\x1b[?7;1$y\x1b[?1036;1$y\x1b[?1039;2$y\x1b[?62;22c"
                   : "\x1b[?62;22c");
    ::_exit(0);
  }
  PosixMachine m(on_terminal(pty));
  // The start does not wait for the answers, and the test reads the same side of the pty as
  // the terminal does: the terminal answers first.
  ::waitpid(terminal, nullptr, 0);
  m.direct_console_output('K');
  m.present();
  const std::string during = pty.screen_bytes();
  EXPECT_NE(during.find("\x1b=\x1b[?1036h\x1b[?1039h"), std::string::npos) << during;
  if (setjmp(exit_jump) == 0) m.terminate(0);
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find("\x1b[?25h\x1b=\x1b[?1036h\x1b[?1039l"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b>"), std::string::npos) << shown;
}

// Keys typed before the program took the terminal were read by the shell's mode, which made a
// line feed of each Enter: they are Enter all the same. A line feed typed afterwards is Ctrl-J.
TEST(PosixMachine, EnterTypedBeforeTheStartIsEnter) {
  Pty pty;
  pty.type("No\rOwl\r");
  PosixMachine m(on_terminal(pty));
  for (const Key k : {Key{'N', 0x31}, Key{'o', 0x18}, Key{0x0D, 0x1C}, Key{'O', 0x18},
                      Key{'w', 0x11}, Key{'l', 0x26}, Key{0x0D, 0x1C}})
    EXPECT_EQ(m.read_key(true), k);
  pty.type("\n");
  EXPECT_EQ(m.read_key(true), (Key{0x0A, 0x24}));
}

TEST(PosixMachine, ATerminalThatDoesNotAnswerCostsAMomentAndALateAnswerIsNoKey) {
  Pty pty;
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  PosixMachine m(on_terminal(pty));
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  EXPECT_LT(end.tv_sec - start.tv_sec, 2);
  // The machine goes on at once; the answers may come for a fifth of a second, and these are
  // later than that.
  ::usleep(250000);
  pty.type("\x1bP1$r2 q\x1b\\\x1b[?1;2cz");
  EXPECT_EQ(m.read_key(true), (Key{'z', 0x2C}));
  m.direct_console_output('K');
  if (setjmp(exit_jump) == 0) m.terminate(0);
  EXPECT_NE(pty.screen_bytes().find("\x1b[0 q"), std::string::npos);
}

// A terminal whose locale is not UTF-8 gets no UTF-8, and its keys are read in its set.
TEST(PosixMachine, ALatin1TerminalIsShownAndReadInLatin1) {
  Pty pty;
  PosixMachine::Options o = on_terminal(pty);
  o.codeset = "ISO-8859-1";
  PosixMachine m(o);
  pty.type("\xe9");
  EXPECT_EQ(m.read_key(true), (Key{0x82, 0}));  // é, as Alt and the keypad type it
  for (const std::uint8_t b : {0x82, 0xDA, 0xC4, 0xE1}) m.direct_console_output(b);
  m.present();
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find("\xe9+-\xdf"), std::string::npos) << testing::PrintToString(shown);
  EXPECT_EQ(shown.find("\xc3"), std::string::npos) << testing::PrintToString(shown);
  EXPECT_EQ(shown.find("\xe2"), std::string::npos) << testing::PrintToString(shown);
}

TEST(PosixMachine, ConsoleOutputOnATerminalLandsOnTheDisplayAndRingsTheBell) {
  Pty pty;
  PosixMachine m(on_terminal(pty));
  for (char c : std::string("Disk full\r\n\a"))
    m.direct_console_output(static_cast<std::uint8_t>(c));
  EXPECT_EQ(row_text(m.display(), 0), "Disk full");
  EXPECT_EQ(m.cursor_position().row, 1);
  m.present();
  const std::string shown = pty.screen_bytes();
  EXPECT_NE(shown.find("Disk full"), std::string::npos);
  EXPECT_NE(shown.find('\a'), std::string::npos);
}

TEST(PosixMachine, TerminateStartsTheShellsLineBelowARowLeftUnfinished) {
  Pty pty;
  PosixMachine m(on_terminal(pty));
  for (char c : std::string("Enter the BBS name : Nor*Break*"))
    m.direct_console_output(static_cast<std::uint8_t>(c));
  // The end puts the cursor back where the dialogue left it, before "*Break*".
  m.set_cursor_position({0, 23});
  if (setjmp(exit_jump) == 0) m.terminate(0);
  const std::string shown = pty.screen_bytes();
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << shown;
}

// A whole run on the host, its input ending at the first prompt: the end gives back every
// vector and DOS's BREAK setting, as DOS would find them after any program.
TEST(PosixMachine, AWholeRunLeavesTheVectorsAsTheyWere) {
  char dir[] = "/tmp/kelvn-posix-run-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  char* const before_dir = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir), 0);
  Pipe in, out;
  in.close_write();
  PosixMachine::Options o = quiet(in.fd[0], out.fd[1]);
  o.exit = exit_by_jump;
  {
    PosixMachine m(o);
    m.set_break(true);
    std::vector<kelvn::FarPtr> vectors_before;
    for (int v = 0; v < 256; ++v)
      vectors_before.push_back(m.get_vector(static_cast<std::uint8_t>(v)));
    std::vector<std::uint8_t> arena(60000);
    auto program = std::make_unique<kelvn::Program>(m, arena);
    exit_code = -1;
    if (setjmp(exit_jump) == 0) program->run();
    EXPECT_EQ(exit_code, 0);
    EXPECT_NE(out.drain().find("Input past end of file in module KELVNCFG"), std::string::npos);
    for (int v = 0; v < 256; ++v)
      EXPECT_EQ(m.get_vector(static_cast<std::uint8_t>(v)), vectors_before[v]) << "vector " << v;
    EXPECT_TRUE(m.get_break());
  }
  ::unlink("KELVN.CFG");
  EXPECT_EQ(::chdir(before_dir), 0);
  std::free(before_dir);
  EXPECT_EQ(::rmdir(dir), 0);
}

// A divide fault reaches the program's divide hook while vector 00h holds it.
struct DivideSink final : kelvn::HookSink {
  kelvn::CriticalResponse critical_error(const kelvn::CriticalError&) override {
    return kelvn::CriticalResponse::fail;
  }
  void divide_fault() override {
    faults = faults + 1;
    siglongjmp(jump, 1);
  }
  void overflow_trap() override {}
  sigjmp_buf jump{};
  volatile int faults = 0;
};

TEST(PosixMachine, ADivideFaultCallsTheInstalledHook) {
  Pipe in, out;
  PosixMachine::Options o = quiet(in.fd[0], out.fd[1]);
  o.take_signals = true;
  PosixMachine m(o);
  DivideSink sink;
  m.set_hook_sink(&sink);
  m.set_vector(0, m.hook_address(kelvn::Hook::divide_fault));
  if (sigsetjmp(sink.jump, 1) == 0) ::raise(SIGFPE);
  EXPECT_EQ(sink.faults, 1);
}

}  // namespace
