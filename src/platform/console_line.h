// The console read as a file (int 21h function 3Fh on a handle that is the console): the keys
// typed, each echoed, until Enter, which gives carriage return and line feed. The program reads
// the keyboard through the BIOS; a machine serves this only for a console read that does not.
//
// Header-only and free of OS calls: the machine gives its key reader and its echo.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace kelvn {

// Fills `into` from `next_key()` (a Key), echoing each character through `echo(byte)`. The
// break (the key 0, 0) ends the line as it stands; keys without a character are passed over.
template <class NextKey, class Echo>
std::uint16_t read_console_line(std::span<std::uint8_t> into, NextKey next_key, Echo echo) {
  std::uint16_t n = 0;
  while (n < into.size()) {
    const Key k = next_key();
    if (k == Key{0, 0}) break;
    if (k.ch == 0 || k.ch == 0xE0) continue;
    echo(k.ch);
    into[n++] = k.ch;
    if (k.ch == 0x0D) {
      echo(0x0A);
      if (n < into.size()) into[n++] = 0x0A;
      break;
    }
  }
  return n;
}

}  // namespace kelvn
