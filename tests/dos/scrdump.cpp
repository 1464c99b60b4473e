// SCRDUMP FILE: copies the text display buffer of page 0 to FILE, row after row, each cell its
// character byte and its attribute byte, then the BIOS cursor word (column, row). The geometry
// comes from the BIOS data area (columns at 0040:004Ah, last row at 0040:0084h). Exit code 0
// when the file is written, 1 otherwise.
#include <cstdint>

#include "platform/dos/services.h"

extern "C" std::uint16_t kelvn_dos_psp;  // set by the entry

namespace dos = kelvn::dos;

extern "C" [[noreturn]] void kelvn_dos_main() {
  char name[128];
  const std::uint8_t length = dos::peek_byte(kelvn_dos_psp, 0x80);
  std::uint8_t n = 0;
  for (std::uint8_t i = 0; i < length; ++i) {
    const auto c =
        static_cast<char>(dos::peek_byte(kelvn_dos_psp, static_cast<std::uint16_t>(0x81 + i)));
    if (c != ' ' && c != '\t' && c != '\r') name[n++] = c;
  }
  name[n] = 0;
  if (n == 0) dos::terminate(1);

  const std::uint16_t columns = dos::peek_word(0x40, 0x4A);
  std::uint8_t last_row = dos::peek_byte(0x40, 0x84);
  if (last_row == 0) last_row = 24;  // a BIOS without the field has 25 rows
  const std::uint16_t segment = dos::video_state().mode == 7 ? 0xB000 : 0xB800;

  const auto file = dos::create(name, 0);
  if (!file) dos::terminate(1);
  std::uint8_t row[2 * 132];
  bool ok = true;
  for (std::uint16_t r = 0; r <= last_row; ++r) {
    for (std::uint16_t i = 0; i < 2 * columns; ++i)
      row[i] = dos::peek_byte(segment, static_cast<std::uint16_t>(r * 2 * columns + i));
    ok = ok && dos::write(file.value(), row, static_cast<std::uint16_t>(2 * columns));
  }
  const std::uint16_t cursor = dos::peek_word(0x40, 0x50);
  ok = ok && dos::write(file.value(), &cursor, 2);
  ok = dos::close(file.value()) && ok;
  dos::terminate(ok ? 0 : 1);
}
