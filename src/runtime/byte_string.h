// A byte string of fixed capacity held in place: its bytes and how many of them are in use.
//
// Contract:
// - It never holds more than Capacity bytes. The owner knows its own limit and what to do at
//   it (refuse, ring, raise) and decides before it adds bytes; append() and put() take
//   bytes only where there is room for them. A build with checks
//   (KELVN_CHECKED: debug and sanitizer builds, and the tests' build of the core) stops at
//   once on bytes that would go past the room or a place past the bytes in use; a build
//   without them takes the owner's word, so the checks cost the released program nothing.
// - Copying one is copying a value: the whole struct, no loop of the owner's own.
//   take_bytes_of() copies another's bytes in use alone, for strings whose other bytes are
//   never read.
// - view() and bytes() show the bytes in use, valid while the string is unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvn {

#ifdef KELVN_CHECKED
inline constexpr bool checked_build = true;
#else
inline constexpr bool checked_build = false;
#endif

// Stops the program where a caller broke a promise that the code after it relies on, in a
// build with checks; the core has no exception to throw and no report to make of its own
// fault, and a trap leaves the place to a debugger or a sanitizer's report.
constexpr void expect(bool kept) {
  if constexpr (checked_build) {
    if (!kept) __builtin_trap();
  }
}

template <class Byte, std::uint16_t Capacity>
struct ByteString {
  static_assert(sizeof(Byte) == 1, "a byte string holds bytes");
  static constexpr std::uint16_t capacity = Capacity;

  Byte chars[Capacity] = {};
  std::uint16_t length = 0;

  std::string_view view() const { return {reinterpret_cast<const char*>(chars), length}; }
  std::span<const Byte> bytes() const { return {chars, length}; }
  std::uint16_t room() const { return static_cast<std::uint16_t>(Capacity - length); }

  // One byte after the bytes in use.
  void append(Byte byte) {
    expect(length < Capacity);
    chars[length++] = byte;
  }
  // How long the string would be after put(), which may be past its capacity.
  std::uint32_t length_after_put(std::uint16_t at, std::uint16_t count, bool insert) const {
    const std::uint32_t end = static_cast<std::uint32_t>(at) + count;
    if (insert) return static_cast<std::uint32_t>(length) + count;
    return end > length ? end : length;
  }
  // `count` bytes from outside the string at `at` (at most length): in place of those there,
  // the string growing when they go past its end, or when `insert` before them, those moved on
  // after them.
  void put(std::uint16_t at, const Byte* from, std::uint16_t count, bool insert) {
    const std::uint32_t new_length = length_after_put(at, count, insert);
    expect(at <= length && new_length <= Capacity);
    if (insert)
      for (std::uint16_t i = length; i > at; --i) chars[i - 1 + count] = chars[i - 1];
    for (std::uint16_t i = 0; i < count; ++i) chars[at + i] = from[i];
    length = static_cast<std::uint16_t>(new_length);
  }
  void take_bytes_of(const ByteString& from) {
    __builtin_memcpy(chars, from.chars, from.length);
    length = from.length;
  }
};

}  // namespace kelvn
