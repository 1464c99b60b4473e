#include "platform/posix/write_all.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/interruptions.h"

namespace kelvn::posix {

void write_all(int fd, const void* data, std::size_t size) {
  const int saved_errno = errno;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    std::size_t chunk = size;
    if (ending_signal_came()) {
      // A block no larger than a pipe's atomic write goes into the room that poll saw without
      // waiting for more.
      if (!room_to_write(fd)) break;
      if (chunk > PIPE_BUF) chunk = PIPE_BUF;
    }
    const ssize_t n = ::write(fd, at, chunk);
    if (n < 0 && errno == EINTR) {
      // Whether the run is ending is looked at again above.
      retry_after_interruption();
      continue;
    }
    // Once the run is ending, room is waited for above, within what is left of the grace time.
    const bool not_ready = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (not_ready && (ending_signal_came() || call_again(fd, POLLOUT))) continue;
    if (n <= 0) break;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
}

}  // namespace kelvn::posix
