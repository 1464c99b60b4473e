// VIDEO [AX [BX]]: issues int 10h with AX and BX as given (hexadecimal; CX and DX zero), then
// writes one line to standard output with what the BIOS then says of the text set-up: the mode,
// the rows and the character height by int 10h function 1130h, and the same two figures from the
// BIOS data area (0040:0084h and 0040:0085h). "VIDEO 1111" loads the 8x14 font, which gives a
// VGA 28 rows; "VIDEO 1112" the 8x8 font, 43 rows on an EGA and 50 on a VGA. Exit code 0.
#include <cstdint>

#include "platform/dos/services.h"

#include "tool_io.h"

namespace dos = kelvn::dos;
using namespace kelvn::dos_tool;

namespace {

void say_number(const char* name, std::uint16_t n) {
  say(name);
  kelvn::dos_tool::say_number(n);
}

void video_call(std::uint16_t ax, std::uint16_t bx) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx)
               : "c"(0), "d"(0)
               : "esi", "edi", "cc", "memory");
}

struct FontInfo {
  std::uint16_t rows, points;
};

FontInfo font_info() {
  std::uint16_t ax = 0x1130;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  asm volatile("pushl %%ebp\n\tpushl %%es\n\tint $0x10\n\tpopl %%es\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
               :
               : "esi", "edi", "cc", "memory");
  return FontInfo{static_cast<std::uint16_t>((dx & 0xFF) + 1), cx};
}

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  std::uint16_t value[2] = {0, 0};
  int n = 0;
  bool in_word = false;
  const std::uint8_t length = dos::peek_byte(kelvn_dos_psp, 0x80);
  for (std::uint8_t i = 0; i < length && n < 2; ++i) {
    const auto c =
        static_cast<char>(dos::peek_byte(kelvn_dos_psp, static_cast<std::uint16_t>(0x81 + i)));
    const bool digit = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
    if (!digit) {
      if (in_word) ++n;
      in_word = false;
      continue;
    }
    in_word = true;
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value[n] = static_cast<std::uint16_t>(value[n] * 16 + d);
  }
  if (in_word) ++n;
  if (n > 0) video_call(value[0], value[1]);
  const FontInfo f = font_info();
  say_number("mode=", dos::video_state().mode);
  say_number(" rows=", f.rows);
  say_number(" points=", f.points);
  say_number(" bda-rows=", static_cast<std::uint16_t>(dos::peek_byte(0x40, 0x84) + 1));
  say_number(" bda-points=", dos::peek_word(0x40, 0x85));
  say("\r\n");
  dos::terminate(0);
}
