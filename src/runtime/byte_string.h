// A byte string of fixed capacity held in place: its bytes and how many of them are in use.
//
// Contract:
// - It never holds more than Capacity bytes; code that adds bytes keeps within it (the owner
//   knows its own limit and what to do at it: refuse, ring, raise).
// - Copying one is copying a value: the whole struct, no loop of the owner's own.
//   take_bytes_of() copies another's bytes in use alone, for strings whose other bytes are
//   never read.
// - view() and bytes() show the bytes in use, valid while the string is unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvn {

template <class Byte, std::uint16_t Capacity>
struct ByteString {
  static_assert(sizeof(Byte) == 1, "a byte string holds bytes");
  static constexpr std::uint16_t capacity = Capacity;

  Byte chars[Capacity] = {};
  std::uint16_t length = 0;

  std::string_view view() const { return {reinterpret_cast<const char*>(chars), length}; }
  std::span<const Byte> bytes() const { return {chars, length}; }
  void take_bytes_of(const ByteString& from) {
    __builtin_memcpy(chars, from.chars, from.length);
    length = from.length;
  }
};

}  // namespace kelvn
