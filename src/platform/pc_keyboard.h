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

// The BIOS key for `k`, or nothing when the BIOS gives none. `enhanced` selects the enhanced
// functions (10h, 11h).
std::optional<Key> bios_key(const Keystroke& k, bool enhanced);

}  // namespace kelvn
