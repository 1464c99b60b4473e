// A small program for the DOS toolchain alone: it writes through DOS, reads its command tail
// from the PSP, does a little 64-bit arithmetic and a virtual call, and exits with the number
// given on its command line. "PROBE 42" prints "tail= 42", "div=ok" and exits with code 42.
#include <cstdint>

#include "platform/dos/services.h"

extern "C" std::uint16_t kelvn_dos_psp;  // set by the entry

namespace {

void say(const char* text) {
  std::uint16_t n = 0;
  while (text[n] != 0) ++n;
  (void)kelvn::dos::write(1, text, n);  // nothing to do if standard output fails
}

struct Check {
  virtual bool run(std::uint64_t a, std::uint64_t b) const = 0;

 protected:
  ~Check() = default;
};

struct DivisionCheck final : Check {
  bool run(std::uint64_t a, std::uint64_t b) const override {
    return a / b == 0x123456789ull && a % b == 7 &&
           static_cast<std::int64_t>(a) / -static_cast<std::int64_t>(b) == -0x123456789ll;
  }
};

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  const std::uint16_t psp = kelvn_dos_psp;
  const std::uint8_t length = kelvn::dos::peek_byte(psp, 0x80);
  char tail[128];
  std::uint8_t code = 0;
  for (std::uint8_t i = 0; i < length; ++i) {
    tail[i] = static_cast<char>(kelvn::dos::peek_byte(psp, static_cast<std::uint16_t>(0x81 + i)));
    if (tail[i] >= '0' && tail[i] <= '9') code = static_cast<std::uint8_t>(code * 10 + (tail[i] - '0'));
  }
  tail[length] = 0;
  say("tail=");
  say(tail);
  say("\r\n");
  const DivisionCheck check;
  const Check& c = check;
  volatile std::uint64_t divisor = 1000;
  say(c.run(0x123456789ull * 1000 + 7, divisor) ? "div=ok\r\n" : "div=bad\r\n");
  kelvn::dos::terminate(code);
}
