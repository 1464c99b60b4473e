// The DOS that a machine without one (the POSIX host, Windows) presents to the program: its
// version, where the program's code lies, how much memory there is, the interrupt vectors as a
// DOS leaves them when it starts a program and what it does with them, the text modes, and the
// one drive, C:, whose current directory is its root.
//
// Header-only, free of OS calls.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/dos_error_report.h"
#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn::hosted_dos {

inline constexpr DosVersion version = {5, 0};
inline constexpr std::uint16_t code_segment = 0x0F3A;
inline constexpr std::uint16_t program_segment_prefix = code_segment - 0x10;
// Conventional memory ends at A000h.
inline constexpr std::uint16_t largest_block = 0xA000 - program_segment_prefix;
inline constexpr std::uint8_t text_mode_rows = 25;
// Every mode is shown with 25 rows, in the font of a VGA's standard text modes; the BIOS font
// information gives the rows less one.
inline constexpr Adapter adapter = Adapter::vga;
inline constexpr std::uint8_t font_points = 16;
inline constexpr std::uint8_t font_rows = text_mode_rows - 1;
// The PC around it: text mode 3 with 80 columns, the BIOS's default cursor (scan lines 6 and 7),
// an equipment byte for a coprocessor and an 80-column colour display, an AT model byte, and
// the interrupt mask a DOS leaves.
inline constexpr VideoMode video_mode = {3, 80, 0};
inline constexpr CursorShape cursor_shape = {6, 7};
inline constexpr std::uint8_t equipment_byte = 0x23;
inline constexpr std::uint8_t model_byte = 0xFC;
inline constexpr std::uint8_t interrupt_mask = 0xB8;
// A coprocessor is always there (the equipment byte says so too), and the keyboard is the
// enhanced one, with F11, F12 and the grey keys.
inline constexpr bool coprocessor_installed = true;
inline constexpr bool enhanced_keyboard = true;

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
    {0x35, {0xF000, 0xFF53}}, {0x36, {0xF000, 0xFF53}}, {0x37, {0xF000, 0xFF53}},
    {0x38, {0xF000, 0xFF53}}, {0x39, {0xF000, 0xFF53}}, {0x3A, {0xF000, 0xFF53}},
    {0x3B, {0xF000, 0xFF53}}, {0x3C, {0xF000, 0xFF53}}, {0x3D, {0xF000, 0xFF53}},
    {0x3E, {0xF000, 0xFF53}},
};

// The address of each of the program's entry points in its code.
constexpr FarPtr hook_address(Hook hook) {
  return {code_segment, static_cast<std::uint16_t>(0x0040 + 0x10 * static_cast<int>(hook))};
}

// The interrupt vectors as the DOS keeps them for the program, from their values at start.
class Vectors {
 public:
  Vectors() {
    for (const VectorAtStart& v : vectors_at_start) at_[v.number] = v.value;
  }
  FarPtr get(std::uint8_t number) const { return at_[number]; }
  void set(std::uint8_t number, FarPtr value) { at_[number] = value; }

  // DOS calls the program's critical-error handler only while vector 24h leads to it.
  bool critical_handler_installed() const {
    return at_[0x24] == hook_address(Hook::critical_error);
  }
  // A divide fault reaches the program while vector 00h leads to one of its divide handlers.
  bool divide_fault_hooked() const {
    return at_[0] == hook_address(Hook::divide_fault) ||
           at_[0] == hook_address(Hook::low_level_divide);
  }
  // DOS itself puts back the Ctrl-C and critical-error vectors from the program segment
  // prefix when a program ends, whatever the program left in them.
  void put_back_at_end() {
    for (const VectorAtStart& v : vectors_at_start)
      if (v.number == 0x23 || v.number == 0x24) at_[v.number] = v.value;
  }

 private:
  std::array<FarPtr, 256> at_{};
};

// Function 4Ah: the program's block becomes what it asks for, up to the end of conventional
// memory.
constexpr std::uint16_t granted_paragraphs(std::uint16_t asked) {
  return asked < largest_block ? asked : largest_block;
}

// The text mode that int 10h function 00h sets: modes 0 and 1 are the 40-column text modes;
// every other mode is shown as 80 columns.
constexpr VideoMode text_mode(std::uint8_t mode) {
  return {mode, static_cast<std::uint8_t>(mode <= 1 ? 40 : 80), 0};
}

// A break while a reply is read from redirected input: the read gives the break byte, 03h, as
// its one byte. True when a pending break was taken and written to `into`.
inline bool take_break_byte(bool& break_pending, std::span<std::uint8_t> into) {
  if (!break_pending || into.empty()) return false;
  break_pending = false;
  into[0] = 0x03;
  return true;
}

// Function 19h: the current drive is C:, the only one.
inline constexpr std::uint8_t current_drive = 2;
// Handles 0 to 4 belong to the standard devices, as under DOS, so the first file opened gets
// handle 5; a process has 20 handles in all.
inline constexpr Handle first_file_handle = 5;
inline constexpr int handle_count = 20;

// Function 47h: the current directory of drive 0 (the default) or 3 (C:), which is the root, an
// empty name; there is no other drive.
inline Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into,
                                      DosErrorReport& report) {
  if (drive != 0 && drive != 3)
    return report.refuse(DosError::invalid_drive, DosError::invalid_drive);
  for (char& c : into) c = 0;
  return Unit{};
}

}  // namespace kelvn::hosted_dos
