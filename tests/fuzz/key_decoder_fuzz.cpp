// libFuzzer target: the terminal key decoder on arbitrary byte streams, read the way the host
// machine reads the keyboard.
//
// The input is a series of chunks, each a header byte and up to 31 bytes: bits 0-4 of the
// header give the chunk's length, bit 5 says that the escape timeout passes after it, bit 6
// switches between the plain and the enhanced keyboard functions for the keys that follow. The
// stream ends with a timeout. Besides the sanitizers, every decode is checked for what the
// machine's read loop relies on: it always makes progress once the timeout has passed, a
// length never leaves the input, the bytes after a key never change it, and the keys are ones
// the chosen BIOS functions can give (never the Ctrl-Break key, no enhanced-only key through
// the plain functions). Each position is also read as the answer to a query, as the machine
// reads its input while it waits for one: an answer is a whole skipped sequence.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/posix/key_decoder.h"

namespace {

using kelvn::posix::Answer;
using kelvn::posix::decode_answer;
using kelvn::posix::decode_key;
using kelvn::posix::Decoded;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
    std::abort();
  }
}

bool same(const Decoded& a, const Decoded& b) {
  return a.kind == b.kind && a.length == b.length &&
         (a.kind != Decoded::Kind::key || a.key == b.key);
}

bool same_answer(const Answer& a, const Answer& b) {
  return a.kind == b.kind && a.value == b.value && a.length == b.length;
}

// Checks one decode of `in` and returns it.
Decoded checked_decode(std::span<const std::uint8_t> in, bool more_may_follow, bool enhanced) {
  const Decoded d = decode_key(in, more_may_follow, enhanced);
  require(same(d, decode_key(in, more_may_follow, enhanced)), "the same bytes decode differently");
  if (d.kind == Decoded::Kind::incomplete) {
    require(more_may_follow, "incomplete although no more bytes will come");
    return d;
  }
  require(d.length >= 1 && d.length <= in.size(), "length outside the input");
  // What decides a key lies inside its own bytes: once no more come, those bytes alone give
  // the same answer.
  require(same(d, decode_key(in.first(d.length), false, enhanced)),
          "the bytes after a key change it");
  if (d.kind == Decoded::Kind::key) {
    const kelvn::Key k = d.key;
    require(!(k.ch == 0 && k.scan == 0), "a key that reads as Ctrl-Break");
    if (k.ch == 0) require(k.scan != 0, "a key without character and scan code");
    if (!enhanced) {
      // The plain functions know neither E0h nor the 101-key keyboard's scan codes above 84h.
      require(!(k.ch == 0xE0 && k.scan != 0), "a grey key through the plain functions");
      require(k.ch != 0 || k.scan <= 0x84, "an enhanced-only key through the plain functions");
    }
  }
  return d;
}

// Reads `in` as the machine reads it while it waits for the terminal's answers: an answer is
// one of the decoder's skipped sequences, whole, and carries a cursor style the terminal can
// be given back.
void check_answer(std::span<const std::uint8_t> in) {
  const Answer a = decode_answer(in);
  require(same_answer(a, decode_answer(in)), "the same bytes read as different answers");
  if (a.kind == Answer::Kind::none) return;
  const Decoded d = decode_key(in, true, true);
  require(d.kind == Decoded::Kind::ignored && d.length == a.length,
          "an answer that is not one skipped sequence");
  require(a.kind != Answer::Kind::cursor_style || (a.value >= 0 && a.value <= 6),
          "a cursor style without a number");
}

// The machine's read loop: decodes every key that the bytes so far make, keeping an
// incomplete sequence for later.
void drain(std::vector<std::uint8_t>& pending, bool enhanced) {
  while (!pending.empty()) {
    check_answer(pending);
    const Decoded d = checked_decode(pending, true, enhanced);
    if (d.kind == Decoded::Kind::incomplete) return;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(d.length));
  }
}

// The timeout has passed: what is pending is taken as it stands, until nothing is left.
void settle(std::vector<std::uint8_t>& pending, bool enhanced) {
  for (;;) {
    drain(pending, enhanced);
    if (pending.empty()) return;
    const Decoded d = checked_decode(pending, false, enhanced);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(d.length));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> pending;
  bool enhanced = true;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t header = data[i++];
    if (header & 0x40) enhanced = !enhanced;
    const std::size_t length = header & 0x1F;
    for (std::size_t n = 0; n < length && i < size; ++n) pending.push_back(data[i++]);
    drain(pending, enhanced);
    if (header & 0x20) settle(pending, enhanced);
  }
  settle(pending, enhanced);
  return 0;
}
