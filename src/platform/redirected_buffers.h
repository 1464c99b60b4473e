// Redirected standard output and input of a hosted machine, moved in blocks.
//
// The program writes redirected standard output one byte per DOS write and reads redirected
// input one byte per DOS read, as DOS programs do; DOS's own buffers make that cheap, and these
// classes are a host's. Each host gives them its system calls (OutputChannel, InputChannel) and
// keeps to one rule set, so that nothing the other end can see differs from host to host:
//
// GatheredOutput keeps the written bytes until send(). The machine sends before it reads or
// waits for input, before it ends, and when the buffer is full, so a program on the other end
// never waits for text that was already written. A send that fails drops the bytes, as a failed
// DOS write to redirected output is ignored; a reader that is merely slow loses nothing. The
// free part of its buffer is the machine's OutputRoom (machine.h), whose `next` is where the
// gathered bytes end, so the program may store its text there itself between two sends.
//
// ReadAhead reads redirected input in blocks where what the program did not take can stay for
// the next command of a script that shares the input. From a regular file: give_back() moves
// the file position back to just after the last byte handed out. From a pipe whose bytes the
// system can copy without taking them: the block is such a copy, and the bytes handed out are
// taken from the pipe itself when the block runs out, after each 16 KB of them in a long run
// (so that the writer goes on meanwhile), and at give_back(). A pipe that holds
// nothing when a block is wanted, where the system cannot wait without taking, gives the next
// byte by a read of one byte, as a DOS read would. From anything else a byte once read cannot be
// given back, so there the machine reads only what the program consumes, itself.
//
// Both may be reached from a handler that interrupts the program (a POSIX host's signals):
// settle() and give_back() are safe there when the channel's calls are, and a send already under
// way is left as it is, never sent twice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "platform/signal_shared.h"

namespace kelvn {

// The host's write to redirected standard output.
class OutputChannel {
 public:
  // Writes all of `bytes`, or as much as the other end takes before a failure drops the rest.
  virtual void write_all(std::span<const std::uint8_t> bytes) = 0;

 protected:
  ~OutputChannel() = default;
};

// What redirected standard input is, as far as reading ahead goes.
enum class InputKind : std::uint8_t {
  other,  // a device, a socket, a pipe that cannot be copied: read as the program consumes
  file,   // a regular file, whose position can be put back
  pipe,   // a pipe whose bytes can be copied without taking them
};

// The host's reads of redirected standard input.
class InputChannel {
 public:
  // copy() found the pipe empty and cannot wait without taking a byte.
  static constexpr long none_yet = -2;

  // Up to into.size() bytes, waiting for the first; 0 at the end, -1 on an error.
  virtual long read(std::span<std::uint8_t> into) = 0;
  // Up to into.size() bytes of the pipe, copied and left in it; 0 at its end, -1 on an error,
  // none_yet as above.
  virtual long copy(std::span<std::uint8_t> into) = 0;
  // Takes from the pipe `count` bytes that copy() gave, into `scratch` (at least that large);
  // they are there, so it does not wait.
  virtual void take(std::size_t count, std::span<std::uint8_t> scratch) = 0;
  // Moves the file's position back by `count` bytes; false where it cannot move.
  virtual bool seek_back(std::size_t count) = 0;

 protected:
  ~InputChannel() = default;
};

class GatheredOutput {
 public:
  // The size of the writes of a long run: 128 KB, as `cat` writes, takes a million wrong
  // choices to a file in seven-eighths of the time that 64 KB does, since each write costs more
  // than its bytes; a short run never touches most of it.
  static constexpr std::size_t capacity = 128 * 1024;

  // Gathers for `channel` and lends the free part of its buffer as `room`, which it keeps up to
  // date as its own measure of what is gathered.
  GatheredOutput(OutputChannel& channel, OutputRoom& room);
  GatheredOutput(const GatheredOutput&) = delete;
  GatheredOutput& operator=(const GatheredOutput&) = delete;
  ~GatheredOutput();

  // The program writes short runs and single bytes, so the case where they fit stays inline.
  void put(std::span<const std::uint8_t> bytes) {
    if (room_.holds(bytes.size())) {
      room_.store(bytes.data(), bytes.size());
      return;
    }
    put_many(bytes);
  }
  void put(std::uint8_t byte) { put(std::span<const std::uint8_t>(&byte, 1)); }
  // Writes what is gathered.
  void send();
  // The same from a handler that may have interrupted a send, which it then leaves alone.
  void settle() {
    if (!sending_.load()) send();
  }
  bool empty() const { return room_.next == buffer_.data(); }

 private:
  void put_many(std::span<const std::uint8_t> bytes);

  OutputChannel& channel_;
  // Where the gathered bytes end, which the program may move on too; a handler reads it with an
  // atomic load.
  OutputRoom& room_;
  SignalShared<bool> sending_{false};
  std::array<std::uint8_t, capacity> buffer_;
};

class ReadAhead {
 public:
  static constexpr std::size_t capacity = 64 * 1024;

  // Reads ahead from `channel` when `kind` is a file or a pipe; otherwise active() is false and
  // the machine reads the input itself.
  ReadAhead(InputChannel& channel, InputKind kind);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  bool active() const { return kind_ != InputKind::other; }
  // True when the input is a pipe, whose next block may have to be waited for.
  bool from_pipe() const { return kind_ == InputKind::pipe; }
  // Bytes read and not yet handed out; at 0 the next read() reads the input.
  std::size_t held() const { return end_.load(Order::relaxed) - next_.load(Order::relaxed); }
  // Up to into.size() bytes of the input; 0 at its end, -1 on a read error (the channel's).
  // The program reads a byte at a time, so that case stays inline and short.
  long read(std::span<std::uint8_t> into) {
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
      if (b == '\r' || b == 3) return hand_out(next, n);
    }
    if (n == limit) return hand_out(next, n);
    return take_long_run(into, next, limit);
  }
  // Puts the file position back to just after the last byte that read() handed out, or takes
  // from the pipe the bytes handed out.
  void give_back();

 private:
  // take_run() past a run's first bytes, which are in `into` already; kept apart so that a
  // reply's few bytes save no registers.
  static constexpr std::size_t looked_at_first = 16;
  std::size_t take_long_run(std::span<std::uint8_t> into, std::size_t next, std::size_t limit);
  // Hands out the `count` bytes from `next`.
  std::size_t hand_out(std::size_t next, std::size_t count) {
    next_.store(next + count, Order::relaxed);
    return count;
  }
  // Takes from the pipe the block's bytes up to `next`, which are handed out.
  void take_handed_out(std::size_t next);
  // Handed out bytes of a pipe's block are taken whenever this many wait, not only at its end.
  static constexpr std::size_t taken_every = 16 * 1024;
  long read_many(std::span<std::uint8_t> into);
  // The next block: read from the file, or copied from the pipe after the bytes of the last one
  // are taken from it.
  long read_block();

  InputChannel& channel_;
  InputKind kind_;
  SignalShared<std::size_t> next_{0};   // the first byte of the block not yet handed out
  SignalShared<std::size_t> end_{0};    // the end of the block read
  SignalShared<std::size_t> taken_{0};  // from a pipe: the block's bytes before it are taken
  std::array<std::uint8_t, capacity> block_;
};

}  // namespace kelvn
