// The control characters' boundary, the one rule that the screen's character rules and the fast
// paths of redirected output share about which bytes are text.
//
// Contract:
// - A byte below control_limit is a control: it may have a rule of its own (the screen's table of
//   control rules, each of whose codes is checked against this limit when it is compiled), and
//   text with one goes by the character rules. A byte at or above it is always written as it is.
// - controls_in marks the controls of a word of any width at once, so that a fast path finds
//   them as the byte test would.
#pragma once

#include <cstdint>

namespace kelvn {

inline constexpr std::uint8_t control_limit = 32;

// The bytes of `word` below control_limit, each marked by its top bit: (x - L..) & ~x & 0x80.. is
// nonzero exactly when some byte of x is below L (L at most 80h), and its lowest mark is the
// first such byte in the order of significance (a borrow only runs on from a byte that is below
// L itself).
template <class Word>
constexpr Word controls_in(Word word) {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
  return (word - control_limit * ones) & ~word & 0x80 * ones;
}
static_assert(control_limit <= 0x80, "the word test holds only for a limit of at most 80h");
static_assert(controls_in<std::uint32_t>(0x20FF7F1Fu) == 0x00000080u);
static_assert(controls_in<std::uint64_t>(0x7F21FF21202121A0u) == 0);
static_assert(controls_in<std::uint16_t>(0x2121u) == 0);

}  // namespace kelvn
