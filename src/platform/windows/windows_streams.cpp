#include "platform/windows/windows_streams.h"

#include "platform/windows/windows_console.h"

namespace kelvn::windows {
namespace {

// What a handle of redirected input is, by its file type; a pipe only where it can be peeked at.
InputKind kind_of(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return InputKind::file;
    case FILE_TYPE_PIPE: {
      DWORD waiting = 0;
      // A pipe whose writer has gone can still be read to its end, which is all there is to it.
      const bool peeked = ::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) ||
                          ::GetLastError() == ERROR_BROKEN_PIPE;
      return peeked ? InputKind::pipe : InputKind::other;
    }
    default:
      return InputKind::other;
  }
}

}  // namespace

WindowsStreams::WindowsStreams(HANDLE input, bool input_console, HANDLE output)
    : input_(input), output_(output) {
  if (input != INVALID_HANDLE_VALUE && !input_console) kind_ = kind_of(input);
}

void WindowsStreams::write_all(std::span<const std::uint8_t> bytes) {
  if (output_ == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD n = 0;
    // A full disk or a closed pipe drops the rest, as DOS ignores a failed write there.
    if (!::WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ||
        n == 0)
      return;
    bytes = bytes.subspan(n);
  }
}

long WindowsStreams::read(std::span<std::uint8_t> into) {
  if (input_ == INVALID_HANDLE_VALUE) return 0;
  DWORD n = 0;
  WindowsConsole::set_reading_redirected(true);
  const BOOL ok = ::ReadFile(input_, into.data(), static_cast<DWORD>(into.size()), &n, nullptr);
  WindowsConsole::set_reading_redirected(false);
  if (ok) return static_cast<long>(n);
  return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

long WindowsStreams::copy(std::span<std::uint8_t> into) {
  if (!peek_copies_) return none_yet;
  DWORD n = 0;
  DWORD waiting = 0;
  if (::PeekNamedPipe(input_, into.data(), static_cast<DWORD>(into.size()), &n, &waiting,
                      nullptr)) {
    if (n != 0) return static_cast<long>(n);
    // A pipe that tells of bytes it holds but copies none of them (wine's view of a POSIX pipe)
    // is read a byte at a time from here on, without a peek before each.
    if (waiting != 0) peek_copies_ = false;
    return none_yet;
  }
  return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void WindowsStreams::take(std::size_t count, std::span<std::uint8_t> scratch) {
  // The bytes were peeked at, so they are there and the reads do not wait.
  while (count != 0) {
    DWORD n = 0;
    if (!::ReadFile(input_, scratch.data(), static_cast<DWORD>(count), &n, nullptr) || n == 0)
      return;
    count -= n;
  }
}

bool WindowsStreams::seek_back(std::size_t count) {
  LARGE_INTEGER move;
  move.QuadPart = -static_cast<LONGLONG>(count);
  return ::SetFilePointerEx(input_, move, nullptr, FILE_CURRENT) != 0;
}

}  // namespace kelvn::windows
