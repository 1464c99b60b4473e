// The C library's own CP437 converter, the outside reference that the glyph tables are checked
// against (glibc's iconv knows "CP437").
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>

namespace system_cp437 {

// A converter from CP437 to UTF-32LE, or (iconv_t)-1 when the C library has none.
inline iconv_t open() { return iconv_open("UTF-32LE", "CP437"); }

inline bool available(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// The converter's code point for a CP437 byte, or 0 when it has none.
inline char32_t code_point(iconv_t cd, std::uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char32_t out[1] = {};
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) return 0;
  return out[0];
}

}  // namespace system_cp437
