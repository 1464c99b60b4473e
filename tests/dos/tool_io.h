// What the small DOS test programs share: text and numbers to standard output, and the command
// tail from the PSP. Header-only, for the DOS toolchain alone.
#pragma once

#include <cstdint>

#include "platform/dos/services.h"

extern "C" std::uint16_t kelvn_dos_psp;  // set by the entry

namespace kelvn::dos_tool {

inline void say(const char* text) {
  std::uint16_t n = 0;
  while (text[n] != 0) ++n;
  (void)kelvn::dos::write(1, text, n);  // nothing to do if standard output fails
}

// `n` in decimal, without leading zeros.
inline void say_number(std::uint16_t n) {
  char digits[6];
  int i = 5;
  digits[i] = 0;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n = static_cast<std::uint16_t>(n / 10);
  } while (n != 0);
  say(digits + i);
}

// The command tail as the PSP holds it (at most 127 characters), ended by a NUL in place of the
// CR DOS puts there.
inline void read_command_tail(char (&tail)[128]) {
  const std::uint8_t length = kelvn::dos::peek_byte(kelvn_dos_psp, 0x80);
  for (std::uint8_t i = 0; i < length; ++i)
    tail[i] = static_cast<char>(kelvn::dos::peek_byte(kelvn_dos_psp, static_cast<std::uint16_t>(0x81 + i)));
  tail[length] = 0;
}

}  // namespace kelvn::dos_tool
