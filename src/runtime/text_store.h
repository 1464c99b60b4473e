// Storage for text values: a bounded arena of bytes, with a small table of descriptors.
//
// A text value is named by a handle; the empty text needs no storage. Values are released when
// their variable is given a new value or when a temporary is consumed, and the space of released
// values is reused: a value released at the top gives its bytes back at once, and the arena is
// compacted when a new value does not fit. When the live values really fill the arena (or every
// descriptor is in use), error 14 "Out of string space" is raised; a store found inconsistent,
// or a handle that names no live value, raises 9000h "String space corrupt".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/errors.h"

namespace kelvn {

// Handle of a text value; slot 0 is the empty text.
struct Text {
  std::uint16_t slot = 0;
  constexpr bool empty_handle() const { return slot == 0; }
};

inline constexpr std::uint16_t max_text_length = 32767;

class TextStore {
 public:
  static constexpr std::uint16_t max_values = 64;
  // The least arena a store can be set up in; start-up fails with "Out of memory" below it.
  static constexpr std::uint32_t minimum_arena = 256;
  // Offsets are 16-bit, so a store uses at most this much of the arena it is given.
  static constexpr std::uint32_t maximum_arena = 0xFFFF;

  // A store with no arena yet; set_up gives it one at start.
  explicit TextStore(ErrorSink& errors);
  // The store takes `arena` for its bytes; `errors` receives 14 and 9000h.
  TextStore(std::span<std::uint8_t> arena, ErrorSink& errors);
  // Takes `arena` for its bytes, dropping every value; false when it is below minimum_arena.
  bool set_up(std::span<std::uint8_t> arena);
  // A new value holding `bytes`; a temporary is released by the operation that consumes it.
  Text make(std::string_view bytes, bool temporary = false);
  // A new value holding left then right (the result of concatenate). Either piece may be a view
  // of a value in this store: the store keeps track of it if it has to compact first. A total
  // above 32767 raises 5 "Illegal function call".
  Text make_joined(std::string_view left, std::string_view right, bool temporary);
  // The bytes of a value; valid until the next make or release.
  std::string_view view(Text t) const;
  // Gives `variable` a new value holding `bytes`, releasing its old one.
  void assign(Text& variable, std::string_view bytes);
  // Releases the value and sets the handle to the empty text.
  void release(Text& t);
  // Releases `t` if it is a temporary; variables are left alone.
  void release_if_temporary(Text t);
  // Releases every temporary: the statement that made them was abandoned.
  void release_temporaries();
  // Number of bytes held by live values, and the arena's capacity.
  std::uint32_t bytes_in_use() const;
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(arena_.size()); }
  // Number of live values.
  std::uint16_t values_in_use() const;
  // Checks the descriptors against the arena; raises 9000h when they disagree.
  void check() const;

 private:
  struct Descriptor {
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    bool live = false;
    bool temporary = false;
  };
  // Where a piece of a new value lies when it is a view into the arena: the value holding it
  // and the distance from that value's start. Pieces outside the arena have slot 0.
  struct Piece {
    std::string_view bytes;
    std::uint16_t slot = 0;
    std::uint16_t from = 0;
  };

  std::uint16_t take_slot();
  bool compact_for(std::uint32_t length);
  void compact();
  Piece locate(std::string_view bytes) const;
  std::string_view relocated(const Piece& p) const;
  const Descriptor& live_slot(std::uint16_t slot) const;
  void put(std::uint32_t at, std::string_view bytes);
  [[noreturn]] void corrupt() const;

  std::span<std::uint8_t> arena_;
  ErrorSink& errors_;
  std::uint32_t top_ = 0;  // first free byte of the arena
  Descriptor slots_[max_values];
};

}  // namespace kelvn
