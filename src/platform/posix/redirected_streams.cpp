#include "platform/posix/redirected_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/interruptions.h"
#include "platform/posix/write_all.h"
#include "platform/signal_shared.h"

namespace kelvn::posix {
namespace {

// A signal handler reaches the instance only through this.
SignalShared<RedirectedStreams*> streams_in_use{nullptr};

// tee(2) copies a pipe's bytes into another pipe without taking them: Linux only.
#if defined(__linux__) && defined(SPLICE_F_NONBLOCK)
constexpr bool pipes_can_be_copied = true;
#else
constexpr bool pipes_can_be_copied = false;
#endif

}  // namespace

RedirectedStreams::RedirectedStreams(int input_fd, unsigned input_mode, int output_fd,
                                     OutputRoom& room)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      gathered(*this, room),
      read_ahead(*this, open_input(input_mode)) {
  streams_in_use.store(this);
}

RedirectedStreams::~RedirectedStreams() {
  gathered.send();
  read_ahead.give_back();
  RedirectedStreams* self = this;
  streams_in_use.compare_exchange_strong(self, nullptr);
  // Nothing reads the copy any more: the read-ahead holds nothing now.
  for (const int end : copy_)
    if (end >= 0) ::close(end);
}

InputKind RedirectedStreams::open_input(unsigned mode) {
  if (input_fd_ < 0) return InputKind::other;
  if (pipes_can_be_copied && S_ISFIFO(mode) && ::pipe(copy_) == 0) {
    // Neither end of the copy goes to a program that this one starts.
    for (const int end : copy_) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    return InputKind::pipe;
  }
  return S_ISREG(mode) ? InputKind::file : InputKind::other;
}

void RedirectedStreams::write_all(std::span<const std::uint8_t> bytes) {
  posix::write_all(output_fd_, bytes.data(), bytes.size());
}

long RedirectedStreams::read(std::span<std::uint8_t> into) {
  ssize_t n;
  do n = ::read(input_fd_, into.data(), into.size());
  while (n < 0 && call_again(input_fd_, POLLIN));
  return n;
}

long RedirectedStreams::copy(std::span<std::uint8_t> into) {
#if defined(__linux__) && defined(SPLICE_F_NONBLOCK)
  ssize_t copied;
  do copied = ::tee(input_fd_, copy_[1], into.size(), 0);
  while (copied < 0 && call_again(input_fd_, POLLIN));
  if (copied <= 0) return copied;
  // The copy holds exactly these bytes, and nobody else reads it.
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(copied)) {
    const ssize_t n = ::read(copy_[0], into.data() + got, static_cast<std::size_t>(copied) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return copied;
#else
  (void)into;
  return -1;
#endif
}

void RedirectedStreams::take(std::size_t count, std::span<std::uint8_t> scratch) {
  // Also called from a signal handler: errno is kept.
  const int saved_errno = errno;
  while (count != 0) {
    const ssize_t n = ::read(input_fd_, scratch.data(), count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
}

bool RedirectedStreams::seek_back(std::size_t count) {
  const int saved_errno = errno;
  const bool moved = ::lseek(input_fd_, -static_cast<off_t>(count), SEEK_CUR) >= 0;
  errno = saved_errno;
  return moved;
}

void settle_redirected_streams() {
  if (RedirectedStreams* s = streams_in_use.load()) {
    s->gathered.settle();
    s->read_ahead.give_back();
  }
}

}  // namespace kelvn::posix
