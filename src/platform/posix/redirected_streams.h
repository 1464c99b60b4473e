// The system calls of redirected standard output and input on a POSIX host, under the shared
// buffers of platform/redirected_buffers.h.
//
// Output goes out by write_all (write_all.h). Input is read ahead from a regular file, whose
// offset lseek puts back, and from a pipe where the system can copy a pipe's bytes without
// taking them (tee(2), Linux): the copy goes through a pipe of the program's own, and a run
// killed by SIGKILL leaves in the input pipe the bytes it took since its last block. From a
// terminal, a socket, or a pipe elsewhere the machine reads only what the program consumes.
//
// settle_redirected_streams() sends and gives back for the streams in use and is
// async-signal-safe: a signal that ends the process at once calls it, so that the text written
// so far is not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "platform/redirected_buffers.h"

namespace kelvn::posix {

// Redirected standard output gathered and standard input read ahead, on the descriptors' own
// system calls, reached by settle_redirected_streams() for as long as they live (one instance at
// a time).
class RedirectedStreams final : OutputChannel, InputChannel {
 public:
  // `input_mode` is the input's file type and mode as its status gave them, 0 where it has none.
  RedirectedStreams(int input_fd, unsigned input_mode, int output_fd, OutputRoom& room);
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;
  ~RedirectedStreams();

 private:
  // The system calls under the buffers.
  void write_all(std::span<const std::uint8_t> bytes) override;
  long read(std::span<std::uint8_t> into) override;
  long copy(std::span<std::uint8_t> into) override;
  void take(std::size_t count, std::span<std::uint8_t> scratch) override;
  bool seek_back(std::size_t count) override;
  // What the input is; a pipe gets the pipe it is copied through.
  InputKind open_input(unsigned mode);

  int input_fd_;
  int output_fd_;
  int copy_[2] = {-1, -1};  // the pipe that the input pipe's bytes are copied through

 public:
  GatheredOutput gathered;  // redirected standard output not yet sent
  ReadAhead read_ahead;     // redirected input from a regular file or a pipe, read ahead
};

// Sends the gathered output and gives back the read-ahead input of the instance in use.
void settle_redirected_streams();

}  // namespace kelvn::posix
