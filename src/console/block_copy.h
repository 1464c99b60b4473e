// The copy of plain text into a machine's output room, which looks at every byte as it passes.
//
// Contract:
// - CopyPlain copies `count` bytes from `from` to `to` (which do not overlap) and tells whether
//   none of them is a control (below control_limit). It is the copy that OutputRoom::store makes
//   of the screen's plain text, and refusing a text there writes nothing.
// - Nothing outside either range is read or written. Bytes past a control are copied all the
//   same: they are only scribbled on the free room, which counts only once committed.
// - Only the hosts use it: the DOS build lends no room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/control_bytes.h"

namespace kelvn {

namespace block_copy_detail {

// The first and the last `sizeof(Word)` bytes of a text of that length up to twice as long,
// copied as two words; true when none of them is a control.
template <class Word>
[[gnu::always_inline]] inline bool copy_ends_plain(std::uint8_t* to, const std::uint8_t* from,
                                                   std::size_t count) {
  Word head;
  Word tail;
  __builtin_memcpy(&head, from, sizeof head);
  __builtin_memcpy(&tail, from + count - sizeof tail, sizeof tail);
  __builtin_memcpy(to, &head, sizeof head);
  __builtin_memcpy(to + count - sizeof tail, &tail, sizeof tail);
  return (controls_in(head) | controls_in(tail)) == 0;
}

// Sixteen bytes as one value, which the compiler keeps in a vector register where the machine
// has them (SSE2, NEON) and in words where not.
typedef std::uint8_t Block16 __attribute__((vector_size(16)));

}  // namespace block_copy_detail

// A text is taken in two overlapping pieces of the widest size that fits in it (16, 8 or 4 bytes:
// the first and the last of its length), with whole 16-byte blocks between them in a long one;
// bytes rewritten by an overlap get the same values again. Only texts of under four bytes go a
// byte at a time.
struct CopyPlain {
  [[gnu::always_inline]] bool operator()(std::uint8_t* to, const std::uint8_t* from,
                                         std::size_t count) const {
    using namespace block_copy_detail;
    if (count >= 16) {
      Block16 block;
      Block16 below{};
      for (std::size_t at = 0; at < count - 16; at += 16) {
        __builtin_memcpy(&block, from + at, 16);
        below |= block < control_limit;
        __builtin_memcpy(to + at, &block, 16);
      }
      __builtin_memcpy(&block, from + count - 16, 16);
      __builtin_memcpy(to + count - 16, &block, 16);
      below |= block < control_limit;
      std::uint64_t halves[2];
      __builtin_memcpy(halves, &below, 16);
      return (halves[0] | halves[1]) == 0;
    }
    if (count >= 8) return copy_ends_plain<std::uint64_t>(to, from, count);
    if (count >= 4) return copy_ends_plain<std::uint32_t>(to, from, count);
    std::uint8_t least = control_limit;
    for (std::size_t at = 0; at < count; ++at) {
      const std::uint8_t b = from[at];
      to[at] = b;
      least = b < least ? b : least;
    }
    return least == control_limit;
  }
};

}  // namespace kelvn
