// The text store: values packed upwards from the arena's start, compacted downwards when a new
// value does not fit above the top.
#include "runtime/text_store.h"

namespace kelvn {

namespace {

std::uintptr_t address_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

TextStore::TextStore(ErrorSink& errors) : arena_(), errors_(errors) {}

TextStore::TextStore(std::span<std::uint8_t> arena, ErrorSink& errors) : errors_(errors) {
  // A store given too small an arena holds nothing but empty texts; every other make raises 14.
  if (!set_up(arena)) arena_ = {};
}

bool TextStore::set_up(std::span<std::uint8_t> arena) {
  if (arena.size() < minimum_arena) return false;
  arena_ = arena.size() > maximum_arena ? arena.first(maximum_arena) : arena;
  top_ = 0;
  for (Descriptor& d : slots_) d = Descriptor{};
  return true;
}

Text TextStore::make(std::string_view bytes, bool temporary) {
  return make_joined(bytes, std::string_view(), temporary);
}

Text TextStore::make_joined(std::string_view left, std::string_view right, bool temporary) {
  const std::uint32_t length = static_cast<std::uint32_t>(left.size() + right.size());
  if (length > max_text_length) errors_.raise(err::illegal_function_call);
  if (length == 0) return Text{};
  const std::uint16_t slot = take_slot();
  if (capacity() - top_ < length) {
    // Compaction moves the values that the pieces may be views of; find them again afterwards.
    const Piece l = locate(left);
    const Piece r = locate(right);
    if (!compact_for(length)) errors_.raise(err::out_of_string_space);
    left = relocated(l);
    right = relocated(r);
  }
  const std::uint32_t at = top_;
  put(at, left);
  put(at + static_cast<std::uint32_t>(left.size()), right);
  slots_[slot] = Descriptor{static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(length),
                            true, temporary};
  top_ = at + length;
  return Text{slot};
}

std::string_view TextStore::view(Text t) const {
  if (t.slot == 0) return {};
  const Descriptor& d = live_slot(t.slot);
  return {reinterpret_cast<const char*>(arena_.data() + d.offset), d.length};
}

void TextStore::assign(Text& variable, std::string_view bytes) {
  const Piece p = locate(bytes);
  if (variable.slot != 0 && p.slot == variable.slot) {
    // The new value is (part of) the old one: copy it before the old one goes.
    const Text fresh = make(bytes);
    release(variable);
    variable = fresh;
    return;
  }
  // Releasing first lets a variable that is asked again and again reuse its own bytes.
  release(variable);
  variable = make(bytes);
}

void TextStore::release(Text& t) {
  if (t.slot == 0) return;
  live_slot(t.slot);
  Descriptor& d = slots_[t.slot];
  if (static_cast<std::uint32_t>(d.offset) + d.length == top_) top_ = d.offset;
  d = Descriptor{};
  t = Text{};
}

void TextStore::release_if_temporary(Text t) {
  if (t.slot == 0) return;
  if (live_slot(t.slot).temporary) release(t);
}

void TextStore::release_temporaries() {
  for (std::uint16_t s = 1; s < max_values; ++s) {
    if (!slots_[s].live || !slots_[s].temporary) continue;
    Text t{s};
    release(t);
  }
}

std::uint32_t TextStore::bytes_in_use() const {
  std::uint32_t sum = 0;
  for (const Descriptor& d : slots_)
    if (d.live) sum += d.length;
  return sum;
}

std::uint16_t TextStore::values_in_use() const {
  std::uint16_t n = 0;
  for (const Descriptor& d : slots_)
    if (d.live) ++n;
  return n;
}

void TextStore::check() const {
  if (top_ > capacity() || slots_[0].live) corrupt();
  for (std::uint16_t a = 1; a < max_values; ++a) {
    const Descriptor& d = slots_[a];
    if (!d.live) continue;
    const std::uint32_t end = static_cast<std::uint32_t>(d.offset) + d.length;
    if (d.length == 0 || d.length > max_text_length || end > top_) corrupt();
    for (std::uint16_t b = static_cast<std::uint16_t>(a + 1); b < max_values; ++b) {
      const Descriptor& e = slots_[b];
      if (!e.live) continue;
      const std::uint32_t e_end = static_cast<std::uint32_t>(e.offset) + e.length;
      if (d.offset < e_end && e.offset < end) corrupt();
    }
  }
}

std::uint16_t TextStore::take_slot() {
  for (std::uint16_t s = 1; s < max_values; ++s)
    if (!slots_[s].live) return s;
  // Every descriptor names a live value: the store is as full as if its bytes had run out.
  errors_.raise(err::out_of_string_space);
}

bool TextStore::compact_for(std::uint32_t length) {
  compact();
  return capacity() - top_ >= length;
}

void TextStore::compact() {
  check();
  // Moves the live values down in the order in which they lie, so each move goes to a place at
  // or below its old one and never overwrites a value not yet moved.
  bool moved[max_values] = {};
  std::uint32_t next = 0;
  for (;;) {
    std::uint16_t lowest = 0;
    for (std::uint16_t s = 1; s < max_values; ++s) {
      if (!slots_[s].live || moved[s]) continue;
      if (lowest == 0 || slots_[s].offset < slots_[lowest].offset) lowest = s;
    }
    if (lowest == 0) break;
    Descriptor& d = slots_[lowest];
    for (std::uint16_t i = 0; i < d.length; ++i) arena_[next + i] = arena_[d.offset + i];
    d.offset = static_cast<std::uint16_t>(next);
    next += d.length;
    moved[lowest] = true;
  }
  top_ = next;
}

TextStore::Piece TextStore::locate(std::string_view bytes) const {
  Piece p{bytes, 0, 0};
  if (bytes.empty() || arena_.empty()) return p;
  const std::uintptr_t start = address_of(bytes.data());
  const std::uintptr_t base = address_of(arena_.data());
  if (start < base || start >= base + arena_.size()) return p;
  const std::uintptr_t from = start - base;
  for (std::uint16_t s = 1; s < max_values; ++s) {
    const Descriptor& d = slots_[s];
    if (d.live && from >= d.offset && from + bytes.size() <= d.offset + d.length) {
      p.slot = s;
      p.from = static_cast<std::uint16_t>(from - d.offset);
      return p;
    }
  }
  // A view into the arena that no live value holds: its bytes may already be overwritten.
  corrupt();
}

std::string_view TextStore::relocated(const Piece& p) const {
  if (p.slot == 0) return p.bytes;
  return {reinterpret_cast<const char*>(arena_.data() + slots_[p.slot].offset + p.from),
          p.bytes.size()};
}

const TextStore::Descriptor& TextStore::live_slot(std::uint16_t slot) const {
  if (slot >= max_values || !slots_[slot].live) corrupt();
  return slots_[slot];
}

void TextStore::put(std::uint32_t at, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    arena_[at + i] = static_cast<std::uint8_t>(bytes[i]);
}

void TextStore::corrupt() const { errors_.raise(err::string_space_corrupt); }

}  // namespace kelvn
