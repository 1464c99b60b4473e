#include "platform/redirected_buffers.h"

namespace kelvn {

// ---- GatheredOutput --------------------------------------------------------------------------

GatheredOutput::GatheredOutput(OutputChannel& channel, OutputRoom& room)
    : channel_(channel), room_(room) {
  room_.next = buffer_.data();
  room_.end = buffer_.data() + buffer_.size();
}

GatheredOutput::~GatheredOutput() {
  send();
  // The room goes with the buffer.
  room_ = OutputRoom{};
}

void GatheredOutput::put_many(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (room_.next == room_.end) send();
    const auto room = static_cast<std::size_t>(room_.end - room_.next);
    const std::size_t count = bytes.size() < room ? bytes.size() : room;
    room_.store(bytes.data(), count);
    bytes = bytes.subspan(count);
  }
}

void GatheredOutput::send() {
  // The program stores its bytes before it moves `next` past them, and a handler may come in
  // between: what it reads here is all written already.
  const std::uint8_t* const end = __atomic_load_n(&room_.next, __ATOMIC_ACQUIRE);
  const auto n = static_cast<std::size_t>(end - buffer_.data());
  if (n == 0) return;
  // A handler that comes while this send is under way leaves it alone.
  sending_.store(true);
  channel_.write_all({buffer_.data(), n});
  room_.commit(buffer_.data());
  sending_.store(false);
}

// ---- ReadAhead -------------------------------------------------------------------------------

ReadAhead::ReadAhead(InputChannel& channel, InputKind kind) : channel_(channel), kind_(kind) {}

ReadAhead::~ReadAhead() { give_back(); }

long ReadAhead::read_many(std::span<std::uint8_t> into) {
  std::size_t next = next_.load(Order::relaxed);
  std::size_t end = end_.load(Order::relaxed);
  if (next == end) {
    const long n = read_block();
    // An empty pipe that cannot be waited for without taking: the byte wanted is read alone.
    if (n == InputChannel::none_yet) return channel_.read(into.first(1));
    if (n <= 0) return n;
    next = 0;
    end = static_cast<std::size_t>(n);
    end_.store(end, Order::relaxed);
  }
  const std::size_t count = into.size() < end - next ? into.size() : end - next;
  __builtin_memcpy(into.data(), block_.data() + next, count);
  next_.store(next + count, Order::relaxed);
  return static_cast<long>(count);
}

std::size_t ReadAhead::take_long_run(std::span<std::uint8_t> into, std::size_t next,
                                     std::size_t limit) {
  const std::uint8_t* from = block_.data() + next;
  std::size_t end = limit;
  if (const void* cr = __builtin_memchr(from + looked_at_first, '\r', end - looked_at_first))
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - from) + 1;
  if (const void* etx = __builtin_memchr(from + looked_at_first, 3, end - looked_at_first))
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(etx) - from) + 1;
  __builtin_memcpy(into.data() + looked_at_first, from + looked_at_first, end - looked_at_first);
  hand_out(next, end);
  // A pipe's writer goes on while a long line is worked through.
  if (from_pipe() && next + end - taken_.load(Order::relaxed) >= taken_every)
    take_handed_out(next + end);
  return end;
}

void ReadAhead::take_handed_out(std::size_t next) {
  // Marked as taken first: a handler that ends the process meanwhile takes nothing again, and
  // at worst leaves handed out bytes in the pipe, as SIGKILL does. The block holds those bytes
  // already, so they are taken into their own place.
  const std::size_t taken = taken_.load(Order::relaxed);
  taken_.store(next, Order::relaxed);
  channel_.take(next - taken, std::span(block_).subspan(taken, next - taken));
}

long ReadAhead::read_block() {
  // Nothing is held back while the block is read: a handler that ends the process meanwhile
  // finds nothing to give back (from a pipe it may then leave the last block's bytes there).
  const std::size_t end = end_.load(Order::relaxed);
  const std::size_t taken = taken_.load(Order::relaxed);
  next_.store(0, Order::relaxed);
  end_.store(0, Order::relaxed);
  taken_.store(0, Order::relaxed);
  if (from_pipe()) {
    // The block's bytes were all handed out, so it can hold them.
    channel_.take(end - taken, block_);
    return channel_.copy(block_);
  }
  // The position is now past the whole block; give_back() accounts for the part not taken.
  return channel_.read(block_);
}

void ReadAhead::give_back() {
  if (from_pipe()) {
    // What the program took leaves the pipe; the rest stays there for the next reader.
    const std::size_t next = next_.load(Order::relaxed);
    const std::size_t taken = taken_.load(Order::relaxed);
    next_.store(0, Order::relaxed);
    end_.store(0, Order::relaxed);
    taken_.store(0, Order::relaxed);
    channel_.take(next > taken ? next - taken : 0, block_);
    return;
  }
  const std::size_t unread = end_.load(Order::relaxed) - next_.load(Order::relaxed);
  if (!active() || unread == 0) return;
  // A file whose position cannot move keeps it; nothing more can be done for the next reader.
  if (channel_.seek_back(unread)) {
    next_.store(0, Order::relaxed);
    end_.store(0, Order::relaxed);
  }
}

}  // namespace kelvn
