// The teletype of the PC BIOS (int 10h function 0Eh), through which DOS writes the console:
// the rules by which one byte moves the cursor or lands on the display.
//
// Platform-neutral and free of OS calls, so the host and the simulated PC write direct console
// output and console writes by the same rules. Carriage return goes to column 0, line feed to
// the next row, scrolling the whole display at its last row; backspace moves left without
// erasing; the bell moves nothing; every other byte is stored as a glyph at the cursor, keeping
// the cell's attribute, and the cursor wraps to the next row after the last column.
#pragma once

#include <cstdint>

#include "platform/display_buffer.h"
#include "platform/machine.h"

namespace kelvn {

// What writing one byte did besides moving the cursor, for a platform to act on.
enum class TeletypeEffect : std::uint8_t {
  none,      // the cursor moved or a glyph was stored
  bell,      // the byte was the bell; the platform sounds it
  scrolled,  // the whole display moved up one row
};

// Writes `ch` onto `display` at `cursor` by the teletype rules and moves `cursor`.
TeletypeEffect teletype(DisplayBuffer& display, CursorPos& cursor, std::uint8_t ch);

}  // namespace kelvn
