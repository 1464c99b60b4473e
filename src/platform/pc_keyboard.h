// The PC keyboard as the BIOS keyboard service (int 16h) reports it: a keystroke, given by the
// key's make code (scan code set 1) and the shift state, becomes the character code and scan
// code that functions 00h/10h return.
//
// Platform-neutral and free of OS calls, for a machine whose keyboard reports make codes (the
// Windows console does). Keys without a character (cursor keys, function keys) get their BIOS
// codes for each shift state; the grey keys of the enhanced keyboard get E0h in place of 0 from
// the enhanced functions; keys that only the enhanced keyboard has are dropped by the standard
// functions, as the BIOS drops them. Alt with a letter or a top-row key gives 0 and the key's Alt
// code. Shift, Ctrl, Alt and the lock keys alone give nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace kelvn {

struct Keystroke {
  std::uint8_t make = 0;  // the make code, 01h to 58h; 0 when the keyboard gave none
  // The PC character the keyboard layout gives for the key in this shift state, if any.
  std::optional<std::uint8_t> character;
  bool grey = false;  // a key of the enhanced keyboard's extra blocks (E0h prefix)
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Header-only, so that a machine that does not read make codes (native DOS) carries none of it.
namespace pc_keyboard_detail {

// A BIOS scan code; `enhanced_only` when only the enhanced functions give it.
struct Scan {
  std::uint8_t code;
  bool enhanced_only;
};
constexpr Scan s(std::uint8_t code) { return {code, false}; }
constexpr Scan e(std::uint8_t code) { return {code, true}; }

// Keys without a character, by make code: their scan codes plain, with Shift, Ctrl and Alt. A
// grey key shares its make code with its keypad twin; Alt on the keypad composes a character
// instead (the keyboard delivers it when Alt is let go).
struct ExtendedKey {
  std::uint8_t make;
  bool keypad;   // also on the numeric keypad, where the grey flag tells the two apart
  Scan with[4];  // plain, Shift, Ctrl, Alt
};
inline constexpr ExtendedKey extended_keys[] = {
    {0x3B, false, {s(0x3B), s(0x54), s(0x5E), s(0x68)}},  // F1
    {0x3C, false, {s(0x3C), s(0x55), s(0x5F), s(0x69)}},  // F2
    {0x3D, false, {s(0x3D), s(0x56), s(0x60), s(0x6A)}},  // F3
    {0x3E, false, {s(0x3E), s(0x57), s(0x61), s(0x6B)}},  // F4
    {0x3F, false, {s(0x3F), s(0x58), s(0x62), s(0x6C)}},  // F5
    {0x40, false, {s(0x40), s(0x59), s(0x63), s(0x6D)}},  // F6
    {0x41, false, {s(0x41), s(0x5A), s(0x64), s(0x6E)}},  // F7
    {0x42, false, {s(0x42), s(0x5B), s(0x65), s(0x6F)}},  // F8
    {0x43, false, {s(0x43), s(0x5C), s(0x66), s(0x70)}},  // F9
    {0x44, false, {s(0x44), s(0x5D), s(0x67), s(0x71)}},  // F10
    {0x57, false, {e(0x85), e(0x87), e(0x89), e(0x8B)}},  // F11
    {0x58, false, {e(0x86), e(0x88), e(0x8A), e(0x8C)}},  // F12
    {0x47, true, {s(0x47), s(0x47), s(0x77), e(0x97)}},   // Home
    {0x48, true, {s(0x48), s(0x48), e(0x8D), e(0x98)}},   // Up
    {0x49, true, {s(0x49), s(0x49), s(0x84), e(0x99)}},   // PgUp
    {0x4B, true, {s(0x4B), s(0x4B), s(0x73), e(0x9B)}},   // Left
    {0x4D, true, {s(0x4D), s(0x4D), s(0x74), e(0x9D)}},   // Right
    {0x4F, true, {s(0x4F), s(0x4F), s(0x75), e(0x9F)}},   // End
    {0x50, true, {s(0x50), s(0x50), e(0x91), e(0xA0)}},   // Down
    {0x51, true, {s(0x51), s(0x51), s(0x76), e(0xA1)}},   // PgDn
    {0x52, true, {s(0x52), s(0x52), e(0x92), e(0xA2)}},   // Ins
    {0x53, true, {s(0x53), s(0x53), e(0x93), e(0xA3)}},   // Del
};

// Typing keys whose Shift, Ctrl or Alt forms have codes of their own rather than a character.
// {0, 0} leaves the shift state to the other rules (the layout's character, Alt's codes).
struct SpecialTypingKey {
  std::uint8_t make;
  Key with[4];  // plain, Shift, Ctrl, Alt
  bool enhanced_only[4];
};
inline constexpr SpecialTypingKey special_typing_keys[] = {
    // Tab: Shift-Tab is 0 and 0Fh; Ctrl-Tab and Alt-Tab only on the enhanced keyboard.
    {0x0F, {{0, 0}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}, {false, false, true, true}},
    // The 2 key: Ctrl-2 is the character 0.
    {0x03, {{0, 0}, {0, 0}, {0x00, 0x03}, {0, 0}}, {false, false, false, false}},
};

// Shift, Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock (Ctrl-Break among them) give no key.
inline constexpr std::uint8_t shift_keys[] = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};

// Keys whose character the BIOS knows even where a keyboard layout reports none.
struct FixedCharacter {
  std::uint8_t make;
  std::uint8_t ch;
};
inline constexpr FixedCharacter fixed_characters[] = {
    {0x01, 0x1B},  // Esc
    {0x0E, 0x08},  // Backspace
    {0x1C, 0x0D},  // Enter
    {0x39, 0x20},  // Space
};

inline int column_of(const Keystroke& k) { return k.alt ? 3 : k.ctrl ? 2 : k.shift ? 1 : 0; }

inline const ExtendedKey* extended_key(std::uint8_t make) {
  for (const ExtendedKey& x : extended_keys)
    if (x.make == make) return &x;
  return nullptr;
}

inline std::optional<Key> extended(const ExtendedKey& x, const Keystroke& k, bool enhanced) {
  // Alt with a keypad key builds a character code, delivered when Alt is let go.
  if (x.keypad && !k.grey && k.alt) return std::nullopt;
  const Scan scan = x.with[column_of(k)];
  if (scan.enhanced_only && !enhanced) return std::nullopt;
  const bool grey = x.keypad && k.grey && enhanced && !k.alt;
  return Key{static_cast<std::uint8_t>(grey ? 0xE0 : 0x00), scan.code};
}

// The special form of a typing key in this shift state: a key, or {0, 0} for none (the
// standard functions' answer to an enhanced-only form); nothing when the other rules apply.
inline std::optional<Key> special_typing(const Keystroke& k, bool enhanced) {
  for (const SpecialTypingKey& t : special_typing_keys) {
    if (t.make != k.make || k.grey) continue;
    const int column = column_of(k);
    if (t.with[column] == Key{0, 0}) return std::nullopt;
    return t.enhanced_only[column] && !enhanced ? Key{0, 0} : t.with[column];
  }
  return std::nullopt;
}

// Alt with a typing key: a letter or a top-row key gives 0 and its Alt code (the top row's run
// from 78h); the enhanced functions give the others too, as 0 and the make code.
inline std::optional<Key> alt_typing(const Keystroke& k, bool enhanced) {
  if (k.grey && k.make == 0x1C) return enhanced ? std::optional<Key>(Key{0, 0xA6}) : std::nullopt;
  if (k.grey && k.make == 0x35) return enhanced ? std::optional<Key>(Key{0, 0xA4}) : std::nullopt;
  if (k.make >= 0x02 && k.make <= 0x0D) return Key{0, static_cast<std::uint8_t>(k.make + 0x76)};
  const bool letter = (k.make >= 0x10 && k.make <= 0x19) || (k.make >= 0x1E && k.make <= 0x26) ||
                      (k.make >= 0x2C && k.make <= 0x32);
  if (letter || (enhanced && k.make != 0 && k.make <= 0x35)) return Key{0, k.make};
  return std::nullopt;
}

inline std::optional<std::uint8_t> fixed_character(std::uint8_t make) {
  for (const FixedCharacter& f : fixed_characters)
    if (f.make == make) return f.ch;
  return std::nullopt;
}

}  // namespace pc_keyboard_detail

// The BIOS key for `k`, or nothing when the BIOS gives none. `enhanced` selects the enhanced
// functions (10h, 11h).
inline std::optional<Key> bios_key(const Keystroke& k, bool enhanced) {
  using namespace pc_keyboard_detail;
  for (const std::uint8_t m : shift_keys)
    if (m == k.make) return std::nullopt;
  // The Windows and menu keys of the enhanced keyboard are not PC keys.
  if (k.grey && k.make >= 0x5B && k.make <= 0x5D) return std::nullopt;
  if (const ExtendedKey* x = extended_key(k.make); x && (k.grey || !k.character))
    return extended(*x, k, enhanced);
  if (const std::optional<Key> key = special_typing(k, enhanced))
    return *key == Key{0, 0} ? std::nullopt : key;
  // Alt with Ctrl is how many layouts type their third character: that character counts.
  if (k.alt && !(k.ctrl && k.character)) return alt_typing(k, enhanced);
  const std::optional<std::uint8_t> ch = k.character ? k.character : fixed_character(k.make);
  if (!ch) return std::nullopt;
  // The grey Enter and slash of the enhanced keyboard: E0h as their scan code.
  const std::uint8_t scan = k.grey && enhanced ? std::uint8_t{0xE0} : k.make;
  return Key{*ch, scan};
}

}  // namespace kelvn
