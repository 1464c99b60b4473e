#include "platform/posix/redirected_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/interruptions.h"
#include "platform/posix/write_all.h"

namespace kelvn::posix {
namespace {

// A signal handler reaches the instances only through these.
SignalShared<GatheredOutput*> output_in_use{nullptr};
SignalShared<ReadAhead*> input_in_use{nullptr};

}  // namespace

// ---- GatheredOutput --------------------------------------------------------------------------

GatheredOutput::GatheredOutput(int fd, OutputRoom& room) : fd_(fd), room_(room) {
  room_.next = buffer_.data();
  room_.end = buffer_.data() + buffer_.size();
  output_in_use.store(this);
}

GatheredOutput::~GatheredOutput() {
  send();
  GatheredOutput* self = this;
  output_in_use.compare_exchange_strong(self, nullptr);
  // The room goes with the buffer.
  room_ = OutputRoom{};
}

void GatheredOutput::put_many(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (room_.next == room_.end) send();
    const auto room = static_cast<std::size_t>(room_.end - room_.next);
    const std::size_t count = bytes.size() < room ? bytes.size() : room;
    std::memcpy(room_.next, bytes.data(), count);
    room_.commit(room_.next + count);
    bytes = bytes.subspan(count);
  }
}

void GatheredOutput::send() {
  // The program stores its bytes before it moves `next` past them, and a handler may come in
  // between: what it reads here is all written already.
  const std::uint8_t* const end = __atomic_load_n(&room_.next, __ATOMIC_ACQUIRE);
  const auto n = static_cast<std::size_t>(end - buffer_.data());
  if (n == 0) return;
  // A signal handler that comes while this send is under way leaves it alone.
  sending_.store(true);
  write_all(fd_, buffer_.data(), n);
  room_.commit(buffer_.data());
  sending_.store(false);
}

// ---- ReadAhead -------------------------------------------------------------------------------

// tee(2) copies a pipe's bytes into another pipe without taking them: Linux only.
#if defined(__linux__) && defined(SPLICE_F_NONBLOCK)
constexpr bool pipes_can_be_copied = true;
#else
constexpr bool pipes_can_be_copied = false;
#endif

ReadAhead::ReadAhead(int fd) : fd_(fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  active_ = S_ISREG(st.st_mode);
  if (pipes_can_be_copied && S_ISFIFO(st.st_mode) && ::pipe(copy_) == 0) {
    // Neither end of the copy goes to a program that this one starts.
    for (const int end : copy_) ::fcntl(end, F_SETFD, FD_CLOEXEC);
    active_ = true;
  }
  if (active_) input_in_use.store(this);
}

ReadAhead::~ReadAhead() {
  give_back();
  ReadAhead* self = this;
  input_in_use.compare_exchange_strong(self, nullptr);
  for (const int end : copy_)
    if (end >= 0) ::close(end);
}

ssize_t ReadAhead::read_many(std::span<std::uint8_t> into) {
  std::size_t next = next_.load(Order::relaxed);
  std::size_t end = end_.load(Order::relaxed);
  if (next == end) {
    const ssize_t n = read_block();
    if (n <= 0) return n;
    next = 0;
    end = static_cast<std::size_t>(n);
    end_.store(end, Order::relaxed);
  }
  const std::size_t count = into.size() < end - next ? into.size() : end - next;
  std::memcpy(into.data(), block_.data() + next, count);
  next_.store(next + count, Order::relaxed);
  return static_cast<ssize_t>(count);
}

std::size_t ReadAhead::take_long_run(std::span<std::uint8_t> into, std::size_t next,
                                     std::size_t limit) {
  const std::uint8_t* from = block_.data() + next;
  std::size_t end = limit;
  if (const void* cr = std::memchr(from + looked_at_first, '\r', end - looked_at_first))
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - from) + 1;
  if (const void* etx = std::memchr(from + looked_at_first, 3, end - looked_at_first))
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(etx) - from) + 1;
  std::memcpy(into.data() + looked_at_first, from + looked_at_first, end - looked_at_first);
  taken(next, end);
  // A pipe's writer goes on while a long line is worked through.
  if (from_pipe() && next + end - taken_.load(Order::relaxed) >= taken_every)
    take_handed_out(next + end);
  return end;
}

ssize_t ReadAhead::read_block() {
  // Nothing is held back while the block is read: a signal that ends the process meanwhile
  // finds nothing to give back (from a pipe it may then leave the last block's bytes there).
  const std::size_t end = end_.load(Order::relaxed);
  const std::size_t taken = taken_.load(Order::relaxed);
  next_.store(0, Order::relaxed);
  end_.store(0, Order::relaxed);
  taken_.store(0, Order::relaxed);
  if (from_pipe()) {
    take_from_pipe(taken, end - taken);
    return copy_block();
  }
  ssize_t n;
  do n = ::read(fd_, block_.data(), block_.size());
  while (n < 0 && errno == EINTR && retry_after_interruption());
  // The offset is now past the whole block; give_back() accounts for the part not taken.
  return n;
}

ssize_t ReadAhead::copy_block() {
#if defined(__linux__) && defined(SPLICE_F_NONBLOCK)
  ssize_t copied;
  do copied = ::tee(fd_, copy_[1], block_.size(), 0);
  while (copied < 0 && errno == EINTR && retry_after_interruption());
  if (copied <= 0) return copied;
  // The copy holds exactly these bytes, and nobody else reads it.
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(copied)) {
    const ssize_t n = ::read(copy_[0], block_.data() + got, static_cast<std::size_t>(copied) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return copied;
#else
  return -1;
#endif
}

void ReadAhead::take_from_pipe(std::size_t at, std::size_t count) {
  // The bytes are in the pipe (they were copied from it), so the reads do not wait.
  while (count != 0) {
    const ssize_t n = ::read(fd_, block_.data() + at, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

void ReadAhead::take_handed_out(std::size_t next) {
  // Marked as taken first: a signal that ends the process meanwhile takes nothing again, and
  // at worst leaves handed out bytes in the pipe, as SIGKILL does.
  const std::size_t taken = taken_.load(Order::relaxed);
  taken_.store(next, Order::relaxed);
  const int saved_errno = errno;
  take_from_pipe(taken, next - taken);
  errno = saved_errno;
}

void ReadAhead::give_back() {
  if (from_pipe()) {
    // What the program took leaves the pipe; the rest stays there for the next reader.
    const std::size_t next = next_.load(Order::relaxed);
    const std::size_t taken = taken_.load(Order::relaxed);
    next_.store(0, Order::relaxed);
    end_.store(0, Order::relaxed);
    taken_.store(0, Order::relaxed);
    const int saved_errno = errno;
    take_from_pipe(taken, next - taken);
    errno = saved_errno;
    return;
  }
  const std::size_t unread = end_.load(Order::relaxed) - next_.load(Order::relaxed);
  if (!active_ || unread == 0) return;
  const int saved_errno = errno;
  // A file whose offset cannot move keeps it; nothing more can be done for the next reader.
  if (::lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR) >= 0) {
    next_.store(0, Order::relaxed);
    end_.store(0, Order::relaxed);
  }
  errno = saved_errno;
}

void settle_redirected_streams() {
  if (GatheredOutput* out = output_in_use.load(); out && !out->sending_.load()) out->send();
  if (ReadAhead* in = input_in_use.load()) in->give_back();
}

}  // namespace kelvn::posix
