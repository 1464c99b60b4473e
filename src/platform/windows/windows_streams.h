// The system calls of redirected standard output and input on Windows, under the shared
// buffers of platform/redirected_buffers.h.
//
// Output goes out by WriteFile until all is written or a write fails. Input is read ahead from
// a disk file, whose position SetFilePointerEx puts back, and from a pipe that PeekNamedPipe
// can copy: the block is what the pipe holds at that moment, and a pipe that holds nothing gives
// its next byte by a ReadFile of one byte, which waits (as does every byte of a pipe whose peek
// tells of bytes without copying them). From the NUL device, a serial port or a
// pipe that cannot be peeked at, the machine reads only what the program consumes. A read that
// may wait is one that a break cancels (WindowsConsole::set_reading_redirected).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/redirected_buffers.h"

namespace kelvn::windows {

// The standard handles' system calls that the machine's gathered output and read-ahead input
// stand on.
class WindowsStreams final : public OutputChannel, public InputChannel {
 public:
  // INVALID_HANDLE_VALUE is a handle the process was started without: output to it vanishes,
  // input from it is at its end. `input_console` is true for the keyboard's console handle,
  // which is never read here.
  WindowsStreams(HANDLE input, bool input_console, HANDLE output);

  InputKind input_kind() const { return kind_; }
  void write_all(std::span<const std::uint8_t> bytes) override;
  // A read that a break cancelled fails with ERROR_OPERATION_ABORTED; a pipe whose writer has
  // gone ends the input.
  long read(std::span<std::uint8_t> into) override;
  long copy(std::span<std::uint8_t> into) override;
  void take(std::size_t count, std::span<std::uint8_t> scratch) override;
  bool seek_back(std::size_t count) override;

 private:
  HANDLE input_;
  HANDLE output_;
  InputKind kind_ = InputKind::other;
  bool peek_copies_ = true;  // false once the pipe was seen to hold bytes that a peek left out
};

}  // namespace kelvn::windows
