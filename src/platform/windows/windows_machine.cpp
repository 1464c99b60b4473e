#include "platform/windows/windows_machine.h"

#include "platform/console_line.h"
#include "platform/hosted_dos.h"
#include "platform/teletype.h"

namespace kelvn::windows {
namespace {

// The process has one machine: the exception handler finds it here.
WindowsMachine* exception_machine = nullptr;

// The console screen buffer to draw on while standard output is redirected but the keyboard is
// the console, so that the echo of typed replies still has a screen.
HANDLE open_display(bool stdout_console, bool stdin_console) {
  if (stdout_console || !stdin_console) return INVALID_HANDLE_VALUE;
  HANDLE h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (h != INVALID_HANDLE_VALUE && !::GetConsoleMode(h, &mode)) {
    ::CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

WindowsMachine::Standard WindowsMachine::standard(DWORD which) {
  Standard s;
  HANDLE h = ::GetStdHandle(which);
  // A handle the process was started without counts as NUL: input that ends, output that vanishes.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    s.char_device = true;
    return s;
  }
  s.handle = h;
  DWORD mode = 0;
  s.console = ::GetConsoleMode(h, &mode) != 0;
  s.char_device = !s.console && ::GetFileType(h) == FILE_TYPE_CHAR;
  return s;
}

WindowsMachine::WindowsMachine()
    : HostedPc(windows_files_),
      in_(standard(STD_INPUT_HANDLE)),
      out_(standard(STD_OUTPUT_HANDLE)),
      own_display_(open_display(out_.console, in_.console)),
      console_(in_.console ? in_.handle : INVALID_HANDLE_VALUE,
               out_.console ? out_.handle : own_display_),
      streams_(in_.handle, in_.console, out_.handle),
      gathered_(streams_, output_room()),
      read_ahead_(streams_, streams_.input_kind()) {
  environment_ = ::GetEnvironmentStringsA();
  exception_machine = this;
  exception_handler_ = ::AddVectoredExceptionHandler(1, &WindowsMachine::on_exception);
  previous_filter_ = ::SetUnhandledExceptionFilter(&WindowsMachine::on_unhandled);
}

WindowsMachine::~WindowsMachine() { give_back(); }

void WindowsMachine::present() { console_.present(display_, cursor_, shape_); }

void WindowsMachine::give_back() {
  if (given_back_) return;
  given_back_ = true;
  gathered_.send();
  read_ahead_.give_back();
  // The screen is shown once more as it ends, with everything written since the last key wait.
  present();
  console_.restore(cursor_);
  if (own_display_ != INVALID_HANDLE_VALUE) ::CloseHandle(own_display_);
  own_display_ = INVALID_HANDLE_VALUE;
  if (exception_handler_ != nullptr) ::RemoveVectoredExceptionHandler(exception_handler_);
  exception_handler_ = nullptr;
  (void)::SetUnhandledExceptionFilter(previous_filter_);  // gives back the filter it replaced
  if (exception_machine == this) exception_machine = nullptr;
}

void WindowsMachine::act_on_events() {
  const ControlEvents e = console_.take_events();
  // A break waits for the next key read, which delivers it.
  if (e.break_requested) break_pending_ = true;
  if (e.stop_requested) stopping_ = true;
}

// ---- DOS ----------------------------------------------------------------------------------

Result<std::uint16_t> WindowsMachine::device_info(Handle h) {
  if (h != stdin_handle && h != stdout_handle) return DosError::invalid_handle;
  const Standard& s = h == stdin_handle ? in_ : out_;
  if (s.console) return device_info::console;
  // NUL and the like are devices, but not the console: redirected all the same.
  return s.char_device ? device_info::nul_device : device_info::file_on_c;
}

void WindowsMachine::console_byte(std::uint8_t ch) {
  // The console shows the bell as Windows sounds it; the teletype moves nothing for it.
  if (teletype(display_, cursor_, ch) == TeletypeEffect::bell) (void)::MessageBeep(0xFFFFFFFF);
}

void WindowsMachine::direct_console_output(std::uint8_t ch) {
  if (out_.console) {
    console_byte(ch);
    return;
  }
  // A failed send of redirected output is ignored, as DOS ignores a failed write.
  gathered_.put(ch);
}

Result<std::uint16_t> WindowsMachine::write(Handle h, std::span<const std::uint8_t> bytes) {
  // Redirected standard output first: the program writes it a byte at a time. The gatherer
  // takes every byte; a send that fails later is ignored, as DOS ignores a failed write to
  // redirected output.
  if (h == stdout_handle && !out_.console) {
    gathered_.put(bytes);
    return static_cast<std::uint16_t>(bytes.size());
  }
  return write_other(h, bytes);
}

void WindowsMachine::write_run(Handle h, std::span<const std::uint8_t> bytes) {
  // A failed write is ignored here as in write(); redirected output takes the run whole.
  (void)write(h, bytes);
}

std::uint16_t WindowsMachine::read_input_run(std::span<std::uint8_t> into) {
  // A run is taken only from what the read-ahead holds, and only while no break waits: that is
  // delivered by the byte read that follows, as between single bytes.
  if (!in_.console && read_ahead_.held() != 0) {
    act_on_events();
    if (!break_pending_) return static_cast<std::uint16_t>(read_ahead_.take_run(into));
  }
  const Result<std::uint16_t> got = read(stdin_handle, into.first(1));
  return got ? got.value() : 0;
}

// Kept apart so that the byte-at-a-time path above saves no registers.
Result<std::uint16_t> WindowsMachine::write_other(Handle h, std::span<const std::uint8_t> bytes) {
  if (files_.owns(h)) return files_.write(h, bytes);
  if (h != stdout_handle && h != stdin_handle) return DosError::invalid_handle;
  const Standard& s = h == stdout_handle ? out_ : in_;
  if (s.console) {
    for (std::uint8_t b : bytes) console_byte(b);
    return static_cast<std::uint16_t>(bytes.size());
  }
  // Redirected standard input cannot be written.
  return DosError::access_denied;
}

Result<std::uint16_t> WindowsMachine::read(Handle h, std::span<std::uint8_t> into) {
  if (files_.owns(h)) return files_.read(h, into);
  if (h == stdin_handle) return in_.console ? read_console(into) : read_redirected(into);
  return DosError::invalid_handle;
}

std::uint16_t WindowsMachine::read_redirected(std::span<std::uint8_t> into) {
  for (;;) {
    act_on_events();
    if (hosted_dos::take_break_byte(break_pending_, into)) return 1;
    if (read_ahead_.held() == 0) {
      // Whoever feeds the input may wait for the prompt before answering it, and the operator
      // sees what was written before the program waits for its input.
      gathered_.send();
      present();
    }
    const long n = read_ahead_.active() ? read_ahead_.read(into) : streams_.read(into);
    // A break cancels the read; it is delivered above.
    if (n < 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
    // A read error, a pipe whose writer has gone included, ends the input as its end does.
    return static_cast<std::uint16_t>(n < 0 ? 0 : n);
  }
}

std::uint16_t WindowsMachine::read_console(std::span<std::uint8_t> into) {
  return read_console_line(
      into, [this] { return next_key(false, false); }, [this](std::uint8_t b) { console_byte(b); });
}

std::span<const char> WindowsMachine::environment(const char* prefix) {
  std::size_t length = 0;
  while (prefix[length] != 0) ++length;
  // The block holds zero-terminated strings one after the other, ended by an empty one.
  for (const char* e = environment_; e != nullptr && *e != 0;) {
    std::size_t n = 0;
    while (e[n] != 0) ++n;
    bool match = n >= length;
    for (std::size_t i = 0; match && i < length; ++i) match = e[i] == prefix[i];
    if (match) return {e, n};
    e += n + 1;
  }
  return {};
}

void WindowsMachine::leave(std::uint8_t exit_code) { ::ExitProcess(exit_code); }

// ---- Keyboard -------------------------------------------------------------------------------

Key WindowsMachine::next_key(bool enhanced, bool any_key) {
  for (;;) {
    act_on_events();
    if (break_pending_) {
      // Ctrl-Break, as the BIOS gives it.
      break_pending_ = false;
      return {0, 0};
    }
    if (const std::optional<Key> key = console_.poll_key(enhanced, any_key)) return *key;
    // Without a keyboard no key will come: the wait ends as if the keyboard had gone.
    if (!console_.has_keyboard()) return {0, 0};
    // Nothing typed: redirected output reaches its reader, and the operator sees the screen,
    // with the cursor, while the key is awaited.
    gathered_.send();
    present();
    console_.wait();
  }
}

bool WindowsMachine::key_waiting(bool enhanced) {
  // What was written to redirected output reaches its reader before the keyboard is read.
  gathered_.send();
  act_on_events();
  if (break_pending_ || !console_.has_keyboard()) return true;
  // Events that make no key (a key let go, a mouse move) are dropped on the way.
  if (const std::optional<Key> key = console_.poll_key(enhanced, false)) {
    // The key stays in the buffer: it goes back as the next one to read.
    pushed_back_ = key;
    return true;
  }
  return false;
}

Key WindowsMachine::read_key(bool enhanced) {
  if (pushed_back_) {
    const Key k = *pushed_back_;
    pushed_back_.reset();
    act_on_events();
    return k;
  }
  return next_key(enhanced, false);
}

void WindowsMachine::flush_keyboard() {
  if (!in_.console) return;  // redirected input is a file, not the keyboard's buffer
  pushed_back_.reset();
  console_.flush();
}

std::uint8_t WindowsMachine::flush_and_read_key() {
  flush_keyboard();
  // Without a keyboard, or when the console is closing, nobody is to answer: the wait ends.
  act_on_events();
  if (!in_.console || stopping_) return 0;
  return next_key(true, true).ch;
}

// ---- The timer ---------------------------------------------------------------------------------

void WindowsMachine::pause(std::uint32_t microseconds) {
  // The operator sees what the wait follows (the end prompt).
  present();
  gathered_.send();
  ::Sleep(microseconds / 1000);
}

LONG WINAPI WindowsMachine::on_exception(EXCEPTION_POINTERS* info) {
  WindowsMachine* m = exception_machine;
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (m == nullptr || code != EXCEPTION_INT_DIVIDE_BY_ZERO) return EXCEPTION_CONTINUE_SEARCH;
  m->divide_fault_came();
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI WindowsMachine::on_unhandled(EXCEPTION_POINTERS* info) {
  // A fault that ends the process at once still gives the console back first.
  WindowsMachine* m = exception_machine;
  if (m == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = m->previous_filter_;
  m->give_back();
  return previous != nullptr ? previous(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace kelvn::windows
