#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvn::posix {

void write_all(int fd, const void* data, std::size_t size) {
  const int saved_errno = errno;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
      continue;
    }
    if (n <= 0) break;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
}

}  // namespace kelvn::posix
