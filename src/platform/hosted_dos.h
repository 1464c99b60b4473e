// The DOS that a machine without one (the POSIX host, Windows) presents to the program: its
// version, where the program's code lies, how much memory there is, and the interrupt vectors
// as a DOS leaves them when it starts a program.
//
// Header-only data, free of OS calls.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvn::hosted_dos {

inline constexpr DosVersion version = {5, 0};
inline constexpr std::uint16_t code_segment = 0x0F3A;
inline constexpr std::uint16_t program_segment_prefix = code_segment - 0x10;
// Conventional memory ends at A000h.
inline constexpr std::uint16_t largest_block = 0xA000 - program_segment_prefix;
inline constexpr std::uint8_t text_mode_rows = 25;
// Every mode is shown with 25 rows, in the font of a VGA's standard text modes.
inline constexpr std::uint8_t font_points = 16;
// The PC around it: text mode 3 with 80 columns, the BIOS's default cursor (scan lines 6 and 7),
// an equipment byte for a coprocessor and an 80-column colour display, an AT model byte, and
// the interrupt mask a DOS leaves.
inline constexpr VideoMode video_mode = {3, 80, 0};
inline constexpr CursorShape cursor_shape = {6, 7};
inline constexpr std::uint8_t equipment_byte = 0x23;
inline constexpr std::uint8_t model_byte = 0xFC;
inline constexpr std::uint8_t interrupt_mask = 0xB8;

// The vectors as the DOS leaves them: each row a vector number and its handler.
struct VectorAtStart {
  std::uint8_t number;
  FarPtr value;
};
inline constexpr VectorAtStart vectors_at_start[] = {
    {0x00, {0x0070, 0x0108}},  // divide fault: DOS's own handler
    {0x02, {0xF000, 0xE2C3}},  // NMI: the BIOS
    {0x04, {0x0070, 0x0108}},  // overflow: DOS's dummy
    {0x08, {0xF000, 0xFEA5}},  // timer: the BIOS
    {0x09, {0xF000, 0xE987}},  // keyboard: the BIOS
    {0x1C, {0xF000, 0xFF53}},  // user timer tick: the BIOS's return
    {0x21, {0x0119, 0x40F8}},  // DOS
    {0x23, {0x0A3D, 0x0129}},  // Ctrl-C: COMMAND.COM
    {0x24, {0x0A3D, 0x0131}},  // critical error: COMMAND.COM
    {0x34, {0xF000, 0xFF53}},  // 34h to 3Eh: unused, the BIOS's return
    {0x35, {0xF000, 0xFF53}},
    {0x36, {0xF000, 0xFF53}},
    {0x37, {0xF000, 0xFF53}},
    {0x38, {0xF000, 0xFF53}},
    {0x39, {0xF000, 0xFF53}},
    {0x3A, {0xF000, 0xFF53}},
    {0x3B, {0xF000, 0xFF53}},
    {0x3C, {0xF000, 0xFF53}},
    {0x3D, {0xF000, 0xFF53}},
    {0x3E, {0xF000, 0xFF53}},
};

// The address of each of the program's entry points in its code.
constexpr FarPtr hook_address(Hook hook) {
  return {code_segment, static_cast<std::uint16_t>(0x0040 + 0x10 * static_cast<int>(hook))};
}

}  // namespace kelvn::hosted_dos
