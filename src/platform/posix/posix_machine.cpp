#include "platform/posix/posix_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/console_line.h"
#include "platform/hosted_dos.h"
#include "platform/posix/interruptions.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/write_all.h"
#include "platform/teletype.h"

extern char** environ;

namespace kelvn::posix {
namespace {

// How long after an Esc further bytes still belong to the same key.
constexpr int escape_timeout_ms = 50;
// How long the terminal may take to answer the query of its cursor style at start.
constexpr long answer_timeout_ms = 200;

// The host is one process: the divide fault handler finds its machine here.
PosixMachine* divide_fault_machine = nullptr;

void default_exit(int code) { ::_exit(code); }

// The file type and mode of `fd`, 0 where it has no status (a descriptor that is not open).
unsigned mode_of(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<unsigned>(st.st_mode) : 0;
}

// A terminal is a character device: only such a descriptor is asked whether it is one.
bool is_terminal(int fd, unsigned mode) { return S_ISCHR(mode) && ::isatty(fd) != 0; }

// How many bytes a pipe or socket holds now, which can be read without a wait; 0 when it
// cannot be told. The reads still take one byte at a time what the program consumes.
std::size_t bytes_waiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The terminal whose mode the program takes: the keyboard's, or, when standard input is
// redirected, the display's, so that keys typed meanwhile are not echoed over the screen; -1
// when neither is a terminal.
int terminal_fd(const PosixMachine::Options& options, bool stdin_console, bool stdout_console) {
  if (stdin_console) return options.input_fd;
  return stdout_console ? options.output_fd : -1;
}

// The character set the terminal shows and sends. Only the character type is taken from the
// locale; nothing else of the program depends on one, so a run with no terminal at either end
// (the display is the keyboard's or standard output's terminal) does not load it.
const char* codeset_for(const PosixMachine::Options& options, bool stdin_console,
                        bool stdout_console) {
  const bool terminal = stdin_console || stdout_console;
  if (options.codeset != nullptr || !options.codeset_of_locale || !terminal) return options.codeset;
  std::setlocale(LC_CTYPE, "");
  return ::nl_langinfo(CODESET);
}

}  // namespace

PosixMachine::PosixMachine() : PosixMachine(Options{}) {}

PosixMachine::PosixMachine(const Options& options)
    : HostedPc(posix_files_),
      options_(options),
      input_mode_(mode_of(options.input_fd)),
      output_mode_(mode_of(options.output_fd)),
      stdin_console_(is_terminal(options.input_fd, input_mode_)),
      stdout_console_(is_terminal(options.output_fd, output_mode_)),
      terminal_(terminal_fd(options, stdin_console_, stdout_console_), options.take_signals),
      charset_(codeset_for(options, stdin_console_, stdout_console_)),
      presenter_(TerminalSize{}),
      streams_(options.input_fd, input_mode_, options.output_fd, output_room()) {
  if (!options_.exit) options_.exit = default_exit;
  if (stdout_console_) {
    display_fd_ = options_.output_fd;
  } else if (stdin_console_ && options_.display_on_tty) {
    // The echo of replies typed at the keyboard still has a screen to go to.
    display_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    own_display_fd_ = display_fd_ >= 0;
  }
  if (display_fd_ >= 0) presenter_.resize(HostTerminal::size_of(display_fd_));
  presenter_.use_charset(&charset_);
  hand_settings_to_signals();
  untouched_generation_ = display_.generation();
  divide_fault_machine = this;
  HostTerminal::set_divide_fault_handler(&PosixMachine::on_divide_fault);
  ask_cursor_style();
  hand_settings_to_signals();
}

PosixMachine::~PosixMachine() { give_back(); }

void PosixMachine::hand_settings_to_signals() {
  if (display_fd_ < 0 || !options_.take_signals) return;
  // A signal that ends the process at once cannot draw, but leaves the terminal usable.
  std::string settings;
  Ecma48 out(settings);
  presenter_.write_terminal_settings(out);
  HostTerminal::set_give_back_output(display_fd_, settings);
}

// ---- Output to the display's terminal -------------------------------------------------------

void PosixMachine::ask_cursor_style() {
  // Only a display that is the keyboard's own terminal answers where the program reads.
  if (!stdin_console_ || display_fd_ < 0) return;
  // The Linux console knows no control strings: it would print the query.
  const char* term = std::getenv("TERM");
  if (term && std::strncmp(term, "linux", 5) == 0) return;
  struct stat keyboard {};
  struct stat shown {};
  if (::fstat(options_.input_fd, &keyboard) != 0 || ::fstat(display_fd_, &shown) != 0 ||
      keyboard.st_rdev != shown.st_rdev)
    return;
  Ecma48 out(output_);
  Presenter::ask_terminal_settings(out);
  send_output();
  // The dialogue goes on at once: the answers are taken from the input whenever they come.
  ::clock_gettime(CLOCK_MONOTONIC, &asked_at_);
  answers_awaited_ = true;
  answers_outstanding_ = true;
}

long PosixMachine::answer_time_left_ms() const {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const long waited_ms =
      (now.tv_sec - asked_at_.tv_sec) * 1000 + (now.tv_nsec - asked_at_.tv_nsec) / 1000000;
  return answer_timeout_ms - waited_ms;
}

void PosixMachine::take_awaited_answers() {
  if (!answers_awaited_) return;
  // An answer after its time is skipped whole as the keys are read, as a key it is not.
  if (take_answers() || answer_time_left_ms() <= 0) {
    answers_awaited_ = false;
    hand_settings_to_signals();
  }
}

int PosixMachine::sequence_wait_ms(AnswerStart start) const {
  // Only an answer begins so: its rest may come after any gap that a slow link makes.
  if (start == AnswerStart::only) return static_cast<int>(answer_timeout_ms);
  if (start == AnswerStart::none || !answers_outstanding_) return escape_timeout_ms;
  // An answer or a key, while an answer may still come: the rest is waited for as long as the
  // answers' time lasts, and after it as long as the gap within one answer may.
  const long left = answers_awaited_ ? answer_time_left_ms() : answer_timeout_ms;
  return left > escape_timeout_ms ? static_cast<int>(left) : escape_timeout_ms;
}

std::size_t PosixMachine::unfinished_from() const {
  std::size_t at = 0;
  while (at < input_.size()) {
    const Decoded d = decode_key({input_.data() + at, input_.size() - at}, true, true);
    if (d.kind == Decoded::Kind::incomplete) return at;
    at += d.length;
  }
  return at;
}

void PosixMachine::finish_answers() {
  // A terminal that answers nothing costs what is left of the time, once.
  while (answers_awaited_ && !keyboard_lost_) {
    const long left = answer_time_left_ms();
    fill_input(left > 0 ? static_cast<int>(left) : 0);
    take_awaited_answers();
  }
  answers_awaited_ = false;
}

bool PosixMachine::take_answers() {
  bool last_came = false;
  std::size_t at = 0;
  while (at < input_.size()) {
    const std::span<const std::uint8_t> rest(input_.data() + at, input_.size() - at);
    const Answer a = decode_answer(rest);
    if (a.kind == Answer::Kind::none) {
      // A key typed meanwhile stays for the dialogue; an unfinished one waits for its end.
      const Decoded d = decode_key(rest, true, true);
      if (d.kind == Decoded::Kind::incomplete) break;
      at += d.length;
      continue;
    }
    if (a.kind == Answer::Kind::cursor_style) presenter_.keep_terminal_cursor_style(a.value);
    if (a.kind == Answer::Kind::mode) presenter_.keep_terminal_mode(a.mode, a.value);
    if (a.kind == Answer::Kind::attributes) last_came = true;
    if (a.kind == Answer::Kind::attributes) answers_outstanding_ = false;
    const auto from = input_.begin() + static_cast<std::ptrdiff_t>(at);
    input_.erase(from, from + static_cast<std::ptrdiff_t>(a.length));
  }
  return last_came;
}

void PosixMachine::send_output() {
  if (output_.empty()) return;
  if (display_fd_ >= 0) write_all(display_fd_, output_.data(), output_.size());
  bytes_presented_ += output_.size();
  output_.clear();
}

void PosixMachine::act_on_signals() {
  const PendingSignals p = terminal_.take_pending();
  // A break waits for the next key read, which delivers it.
  if (p.break_requested) break_pending_ = true;
  if (p.stop_requested) stopping_ = true;
  if (p.suspend_requested) suspend();
  if (p.continued) terminal_.reenter_raw_mode();
  const bool shown = presenter_.claimed();
  // A stop taken in the middle of a write gave the terminal back behind the presenter.
  if (p.retaken) presenter_.forget_claim();
  if ((p.resized || p.continued || p.retaken) && display_fd_ >= 0) {
    presenter_.resize(HostTerminal::size_of(display_fd_));
    // The operator is looking at the terminal now (often while a key is awaited, when nothing
    // else would draw): the screen comes back at once.
    if (shown) present();
  }
}

void PosixMachine::suspend() {
  // While stopped the shell has the terminal: wrap, colours and the cursor as it expects them.
  streams_.gathered.send();
  const bool shown = display_fd_ >= 0 && presenter_.claimed();
  if (shown) {
    Ecma48 out(output_);
    presenter_.release(display_, cursor_, out);
    send_output();
  }
  terminal_.stop_process();
  // Continued: the screen is drawn afresh below what the shell wrote meanwhile.
  if (display_fd_ >= 0) presenter_.resize(HostTerminal::size_of(display_fd_));
  if (shown) present();
}

void PosixMachine::present() {
  if (display_fd_ < 0) return;
  Ecma48 out(output_);
  presenter_.present(display_, cursor_, shape_, out);
  send_output();
  if (!options_.take_signals) return;
  // A signal that ends the process leaves the shell a clean row below what is shown now.
  std::string below;
  Ecma48 moves(below);
  presenter_.step_below(display_, cursor_, moves);
  HostTerminal::set_clean_row_output(below);
}

void PosixMachine::give_back() {
  if (given_back_) return;
  given_back_ = true;
  streams_.gathered.send();
  streams_.read_ahead.give_back();
  finish_answers();
  // A display that was written to is shown once more as it ends, even if no key was awaited.
  const bool shown = presenter_.claimed() || display_.generation() != untouched_generation_;
  if (display_fd_ >= 0 && shown) {
    Ecma48 out(output_);
    presenter_.release(display_, cursor_, out);
    // The shell writes its prompt at the cursor, and would write it over the rest of the row
    // (a "*Break*" after a reply, say, or the end prompt where the end left the cursor at its
    // start) where the DOS command interpreter starts a new line.
    presenter_.step_below(display_, cursor_, out);
    send_output();
  }
  if (options_.take_signals) HostTerminal::set_give_back_output(-1, {});
  if (own_display_fd_) ::close(display_fd_);
  display_fd_ = -1;
  if (process_ends_) terminal_.restore_before_exit();
  else terminal_.restore();
  if (divide_fault_machine == this) divide_fault_machine = nullptr;
}

void PosixMachine::terminate(std::uint8_t exit_code) {
  // A test's exit hook goes on in the same process, which keeps its own handlers.
  process_ends_ = options_.exit == default_exit;
  HostedPc::terminate(exit_code);
}

void PosixMachine::terminate_dos1() { terminate(0); }

// ---- DOS ----------------------------------------------------------------------------------

Result<std::uint16_t> PosixMachine::device_info(Handle h) {
  if (h == stdin_handle || h == stdout_handle) {
    const unsigned mode = h == stdin_handle ? input_mode_ : output_mode_;
    const bool console = h == stdin_handle ? stdin_console_ : stdout_console_;
    if (console) return device_info::console;
    // Input that is read ahead is a regular file or a pipe, which the read-ahead has told.
    if (h == stdin_handle && streams_.read_ahead.active()) return device_info::file_on_c;
    // /dev/null and the like are devices, but not the console: redirected all the same.
    return S_ISCHR(mode) ? device_info::nul_device : device_info::file_on_c;
  }
  return DosError::invalid_handle;
}

void PosixMachine::console_byte(std::uint8_t ch) {
  const int last_row = display_.rows() - 1;
  // The terminal can scroll as the display does, if it is up to date before the scroll.
  if (teletype_scrolls(display_, cursor_, ch)) present();
  switch (teletype(display_, cursor_, ch)) {
    case TeletypeEffect::bell: {
      Ecma48 out(output_);
      out.bell();
      break;
    }
    case TeletypeEffect::scrolled: {
      Ecma48 out(output_);
      presenter_.scrolled(display_, 0, last_row, 1, out);
      break;
    }
    case TeletypeEffect::none:
      break;
  }
}

void PosixMachine::direct_console_output(std::uint8_t ch) {
  if (stdout_console_) {
    console_byte(ch);
    return;
  }
  // A failed send of redirected output is ignored, as DOS ignores a failed write.
  streams_.gathered.put(ch);
}

Result<std::uint16_t> PosixMachine::write(Handle h, std::span<const std::uint8_t> bytes) {
  // Redirected standard output first: the program writes it a byte at a time. The gatherer
  // takes every byte; a send that fails later is ignored, as DOS ignores a failed write to
  // redirected output.
  if (h == stdout_handle && !stdout_console_) {
    streams_.gathered.put(bytes);
    return static_cast<std::uint16_t>(bytes.size());
  }
  return write_other(h, bytes);
}

void PosixMachine::write_run(Handle h, std::span<const std::uint8_t> bytes) {
  // A failed write is ignored here as in write(); redirected output takes the run whole.
  (void)write(h, bytes);
}

std::uint16_t PosixMachine::read_input_run(std::span<std::uint8_t> into) {
  // A run is taken only from what the read-ahead holds, and only while no break waits: that is
  // delivered by the byte read that follows, as between single bytes. The other signals are
  // acted on at the next read of the input itself, which is never far off.
  if (!stdin_console_ && streams_.read_ahead.held() != 0 && !break_pending_ &&
      !terminal_.break_pending())
    return static_cast<std::uint16_t>(streams_.read_ahead.take_run(into));
  const Result<std::uint16_t> got = read(stdin_handle, into.first(1));
  return got ? got.value() : 0;
}

// Kept apart so that the byte-at-a-time path above saves no registers.
Result<std::uint16_t> PosixMachine::write_other(Handle h, std::span<const std::uint8_t> bytes) {
  if (files_.owns(h)) return files_.write(h, bytes);
  if (h == stdout_handle || h == stdin_handle) {
    const bool console = h == stdout_handle ? stdout_console_ : stdin_console_;
    if (console) {
      for (std::uint8_t b : bytes) console_byte(b);
      return static_cast<std::uint16_t>(bytes.size());
    }
    // Redirected standard input cannot be written.
    return DosError::access_denied;
  }
  return DosError::invalid_handle;
}

Result<std::uint16_t> PosixMachine::read(Handle h, std::span<std::uint8_t> into) {
  // Redirected input first: the program reads its replies a byte at a time.
  if (h == stdin_handle && !stdin_console_) return read_redirected(into);
  if (files_.owns(h)) return files_.read(h, into);
  if (h == stdin_handle) return read_console(into);
  return DosError::invalid_handle;
}

std::uint16_t PosixMachine::read_redirected(std::span<std::uint8_t> into) {
  for (;;) {
    act_on_signals();
    if (hosted_dos::take_break_byte(break_pending_, into)) return 1;
    if (streams_.read_ahead.active()) {
      if (streams_.read_ahead.held() == 0 && streams_.read_ahead.from_pipe()) {
        // Whoever feeds the pipe may wait for the prompt before answering it.
        streams_.gathered.send();
        if (terminal_.wait_readable(options_.input_fd, -1) == Wait::signalled) continue;
      }
      // A read that an ending signal cut short gives that signal's break byte instead.
      if (const std::optional<std::uint16_t> n = read_ahead(into)) return *n;
      continue;
    }
    if (waiting_input_ == 0) {
      // Whoever feeds the pipe may wait for the prompt before answering it.
      streams_.gathered.send();
      if (terminal_.wait_readable(options_.input_fd, -1) == Wait::signalled) continue;
      waiting_input_ = bytes_waiting(options_.input_fd);
    }
    const ssize_t n = ::read(options_.input_fd, into.data(), into.size());
    if (n < 0 && call_again(options_.input_fd, POLLIN)) continue;
    waiting_input_ = n > 0 && static_cast<std::size_t>(n) < waiting_input_
                         ? waiting_input_ - static_cast<std::size_t>(n)
                         : 0;
    // A read error ends the input as its end does.
    return static_cast<std::uint16_t>(n < 0 ? 0 : n);
  }
}

std::optional<std::uint16_t> PosixMachine::read_ahead(std::span<std::uint8_t> into) {
  // A regular file never blocks, and a pipe was waited for, so there is no poll. The output is
  // sent whenever the host reads a block: the other end may be waiting for it.
  if (streams_.read_ahead.held() == 0) streams_.gathered.send();
  const long n = streams_.read_ahead.read(into);
  if (n < 0 && errno == EINTR && terminal_.break_pending()) return std::nullopt;
  // A read error ends the input as its end does.
  return static_cast<std::uint16_t>(n < 0 ? 0 : n);
}

std::uint16_t PosixMachine::read_console(std::span<std::uint8_t> into) {
  // A keyboard that is gone gives the break's key, which ends the line as it stands.
  return read_console_line(
      into, [this] { return next_key(false, false); }, [this](std::uint8_t b) { console_byte(b); });
}

std::span<const char> PosixMachine::environment(const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, prefix, length) == 0) return {*e, std::strlen(*e)};
  return {};
}

void PosixMachine::leave(std::uint8_t exit_code) {
  options_.exit(exit_code);
  // An exit hook that returns is a test's mistake; the process must not go on.
  std::abort();
}

// ---- BIOS --------------------------------------------------------------------------------------

void PosixMachine::scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                             std::uint8_t lines) {
  const bool full_width = top_left.column == 0 && bottom_right.column + 1 == display_.columns();
  const bool terminal_can_follow = presenting() && lines > 0 && full_width;
  if (terminal_can_follow) present();
  HostedPc::scroll_up(top_left, bottom_right, attr, lines);
  if (terminal_can_follow) {
    Ecma48 out(output_);
    presenter_.scrolled(display_, top_left.row, bottom_right.row, lines, out);
    send_output();
  }
}

// ---- Keyboard -------------------------------------------------------------------------------

bool PosixMachine::fill_input(int timeout_ms) {
  // What was written to redirected output reaches its reader before the keyboard is read.
  streams_.gathered.send();
  for (;;) {
    const Wait w = terminal_.wait_readable(options_.input_fd, timeout_ms);
    if (w == Wait::timed_out) return false;
    if (w == Wait::signalled) {
      act_on_signals();
      if (break_pending_) return true;
      continue;
    }
    std::uint8_t bytes[256];
    const ssize_t n = ::read(options_.input_fd, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // The terminal hung up or the input ended: no key will come any more.
      keyboard_lost_ = true;
      return true;
    }
    terminal_.read_as_typed({bytes, static_cast<std::size_t>(n)});
    // Typed in the terminal's character set; the decoder reads UTF-8.
    charset_.read({bytes, static_cast<std::size_t>(n)}, input_);
    return true;
  }
}

std::optional<Key> PosixMachine::decode_input(bool enhanced, bool settled, bool take_ignored) {
  take_awaited_answers();
  while (!input_.empty()) {
    const Decoded d = decode_key(input_, !settled, enhanced);
    if (d.kind == Decoded::Kind::incomplete) return std::nullopt;
    if (d.kind == Decoded::Kind::key) return d.key;
    if (take_ignored) return Key{};
    // A late answer is skipped whole, as no key; the last one ends the wait for its parts.
    if (decode_answer(input_).kind == Answer::Kind::attributes) answers_outstanding_ = false;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(d.length));
  }
  return std::nullopt;
}

bool PosixMachine::key_in_input(bool enhanced) {
  return decode_input(enhanced, false, false).has_value();
}

Key PosixMachine::next_key(bool enhanced, bool take_ignored) {
  for (;;) {
    act_on_signals();
    if (break_pending_ || keyboard_lost_) {
      // Ctrl-Break, as the BIOS gives it.
      break_pending_ = false;
      return {0, 0};
    }
    if (auto key = decode_input(enhanced, false, take_ignored)) {
      const Decoded d = decode_key(input_, true, enhanced);
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(d.length));
      return *key;
    }
    if (!input_.empty()) {
      // The start of a sequence: if nothing follows soon, it was typed as it stands, unless it
      // can only be the start of an answer, which is dropped.
      const AnswerStart start = answer_start(input_);
      if (!fill_input(sequence_wait_ms(start))) {
        if (start == AnswerStart::only) input_.clear();
        if (start == AnswerStart::only) continue;
        const Decoded d = decode_key(input_, false, enhanced);
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(d.length));
        if (d.kind == Decoded::Kind::key) return d.key;
        if (take_ignored) return Key{};
      }
      continue;
    }
    // Nothing typed: the operator sees the screen, with the cursor, while the key is awaited.
    present();
    fill_input(-1);
  }
}

bool PosixMachine::key_waiting(bool enhanced) {
  act_on_signals();
  if (break_pending_ || keyboard_lost_) return true;
  if (key_in_input(enhanced)) return true;
  // Take whatever the terminal has now, without waiting.
  while (fill_input(0) && !break_pending_ && !keyboard_lost_) {
  }
  return break_pending_ || keyboard_lost_ || key_in_input(enhanced);
}

Key PosixMachine::read_key(bool enhanced) { return next_key(enhanced, false); }

void PosixMachine::flush_keyboard() {
  if (!stdin_console_) return;  // redirected input is a file, not the keyboard's buffer
  while (!keyboard_lost_ && fill_input(0) && !break_pending_) {
  }
  // The terminal's answers are not keys, and are kept; the start of one whose rest has not come
  // yet stays for it.
  take_awaited_answers();
  const std::size_t from = unfinished_from();
  const AnswerStart start = answer_start({input_.data() + from, input_.size() - from});
  const bool keep =
      start == AnswerStart::only || (start != AnswerStart::none && answers_outstanding_);
  input_.erase(input_.begin(),
               keep ? input_.begin() + static_cast<std::ptrdiff_t>(from) : input_.end());
}

std::uint8_t PosixMachine::flush_and_read_key() {
  flush_keyboard();
  // Without a keyboard, once it has gone, or when the program was told to stop, nobody is
  // to answer: the wait ends at once.
  act_on_signals();
  if (!stdin_console_ || keyboard_lost_ || stopping_) return 0;
  // "Hit any key": a key the PC keyboard lacks (F13, a character with no PC form, Alt with a
  // comma) answers it too, as the operator expects of any key on this keyboard.
  return next_key(true, true).ch;
}

// ---- The timer ---------------------------------------------------------------------------------

void PosixMachine::pause(std::uint32_t microseconds) {
  // The operator sees what the wait follows (the end prompt).
  present();
  streams_.gathered.send();
  timespec left{static_cast<time_t>(microseconds / 1000000),
                static_cast<long>(microseconds % 1000000) * 1000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR && retry_after_interruption()) {
  }
}

void PosixMachine::on_divide_fault() {
  if (divide_fault_machine) divide_fault_machine->divide_fault_came();
}

}  // namespace kelvn::posix
