// Redirected standard output and input, moved in blocks.
//
// The program writes redirected standard output one byte per DOS write and reads redirected
// input one byte per DOS read, as DOS programs do; DOS's own buffers make that cheap, and these
// classes are the host's. Nothing that the other end can see changes:
//
// GatheredOutput keeps the written bytes until send(). The machine sends before it reads or
// waits for input, before it ends, and when the buffer is full, so a program on the other end
// never waits for text that was already written. A send that fails drops the bytes, as a failed
// DOS write to redirected output is ignored; a reader that is merely slow loses nothing. The
// free part of its buffer is the machine's OutputRoom (machine.h), whose `next` is where the
// gathered bytes end, so the program may store its text there itself between two sends.
//
// ReadAhead reads redirected input in blocks where what the program did not take can stay for
// the next command of a script that shares the input. From a regular file: give_back() seeks to
// just after the last byte handed out. From a pipe where the system can copy a pipe's bytes
// without taking them (tee(2), Linux): the block is such a copy, and the bytes handed out are
// taken from the pipe itself when the block runs out, after each 16 KB of them in a long run
// (so that the writer goes on meanwhile), and at give_back(); a run killed by SIGKILL leaves
// those it took since then in the pipe. From a terminal, a socket, or a pipe
// elsewhere a byte once read cannot be given back, so there the machine reads only what the
// program consumes.
//
// settle_redirected_streams() sends and gives back for the streams in use and is
// async-signal-safe: a signal that ends the process at once calls it, so that the text written
// so far is not lost. A send already under way is left as it is, never sent twice.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "platform/posix/signal_shared.h"

namespace kelvn::posix {

class GatheredOutput {
 public:
  // Gathers for `fd` (standard output when redirected) and lends the free part of its buffer
  // as `room`, which it keeps up to date as its own measure of what is gathered. One instance
  // at a time is the one that settle_redirected_streams() sends.
  GatheredOutput(int fd, OutputRoom& room);
  GatheredOutput(const GatheredOutput&) = delete;
  GatheredOutput& operator=(const GatheredOutput&) = delete;
  ~GatheredOutput();

  // The program writes short runs and single bytes, so the case where they fit stays inline.
  void put(std::span<const std::uint8_t> bytes) {
    std::uint8_t* const at = room_.next;
    if (room_.holds(bytes.size())) {
      __builtin_memcpy(at, bytes.data(), bytes.size());
      room_.commit(at + bytes.size());
      return;
    }
    put_many(bytes);
  }
  void put(std::uint8_t byte) { put(std::span<const std::uint8_t>(&byte, 1)); }
  // Writes what is gathered; async-signal-safe.
  void send();
  bool empty() const { return room_.next == buffer_.data(); }

 private:
  friend void settle_redirected_streams();
  void put_many(std::span<const std::uint8_t> bytes);

  int fd_;
  // Where the gathered bytes end, which the program may move on too; a handler reads it with
  // an atomic load.
  OutputRoom& room_;
  SignalShared<bool> sending_{false};
  std::array<std::uint8_t, 64 * 1024> buffer_;
};

class ReadAhead {
 public:
  // Reads ahead from `fd` only when it is a regular file or a pipe it can copy; otherwise
  // active() is false and the machine reads the descriptor itself.
  explicit ReadAhead(int fd);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  bool active() const { return active_; }
  // True when the input is a pipe, whose next block may have to be waited for.
  bool from_pipe() const { return copy_[0] >= 0; }
  // Bytes read from the file and not yet handed out; at 0 the next read() reads the file.
  std::size_t held() const { return end_.load(Order::relaxed) - next_.load(Order::relaxed); }
  // Up to into.size() bytes of the input; 0 at its end, -1 on a read error (errno says which).
  // The program reads a byte at a time, so that case stays inline and short.
  ssize_t read(std::span<std::uint8_t> into) {
    const std::size_t next = next_.load(Order::relaxed);
    if (into.size() == 1 && next != end_.load(Order::relaxed)) {
      into[0] = block_[next];
      next_.store(next + 1, Order::relaxed);
      return 1;
    }
    return read_many(into);
  }
  // Up to into.size() of the bytes held, ending after the first carriage return or byte 3; 0
  // when none is held. It never reads ahead: from a pipe it only takes bytes it handed out.
  std::size_t take_run(std::span<std::uint8_t> into) {
    const std::size_t next = next_.load(Order::relaxed);
    const std::size_t held = end_.load(Order::relaxed) - next;
    const std::size_t limit = into.size() < held ? into.size() : held;
    const std::uint8_t* from = block_.data() + next;
    // A reply's few bytes are copied as they are looked at; a longer line is searched and then
    // copied whole.
    const std::size_t short_run = limit < looked_at_first ? limit : looked_at_first;
    std::size_t n = 0;
    while (n < short_run) {
      const std::uint8_t b = from[n];
      into[n++] = b;
      if (b == '\r' || b == 3) return taken(next, n);
    }
    if (n == limit) return taken(next, n);
    return take_long_run(into, next, limit);
  }
  // Puts the file offset back to just after the last byte that read() handed out, or takes
  // from the pipe the bytes handed out; async-signal-safe.
  void give_back();

 private:
  friend void settle_redirected_streams();
  // take_run() past a run's first bytes, which are in `into` already; kept apart so that a
  // reply's few bytes save no registers.
  static constexpr std::size_t looked_at_first = 16;
  std::size_t take_long_run(std::span<std::uint8_t> into, std::size_t next, std::size_t limit);
  // Hands out the `count` bytes from `next`.
  std::size_t taken(std::size_t next, std::size_t count) {
    next_.store(next + count, Order::relaxed);
    return count;
  }
  ssize_t read_many(std::span<std::uint8_t> into);
  // The next block: read from the file, or copied from the pipe after the bytes of the last one
  // are taken from it.
  ssize_t read_block();
  ssize_t copy_block();
  // Takes `count` bytes from the pipe into the block from `at`, where the same bytes, all handed
  // out already, stand.
  void take_from_pipe(std::size_t at, std::size_t count);
  // Takes from the pipe the block's bytes up to `next`, which are handed out.
  void take_handed_out(std::size_t next);
  // Handed out bytes of a pipe's block are taken whenever this many wait, not only at its end.
  static constexpr std::size_t taken_every = 16 * 1024;

  int fd_;
  bool active_ = false;
  int copy_[2] = {-1, -1};              // the pipe that the input pipe's bytes are copied through
  SignalShared<std::size_t> next_{0};   // the first byte of the block not yet handed out
  SignalShared<std::size_t> end_{0};    // the end of the block read
  SignalShared<std::size_t> taken_{0};  // from a pipe: the block's bytes before it are taken
  std::array<std::uint8_t, 64 * 1024> block_;
};

// Sends the gathered output and gives back the read-ahead input of the instances in use.
void settle_redirected_streams();

}  // namespace kelvn::posix
