// A small program for the DOS toolchain alone: it writes through DOS, reads its command tail
// from the PSP, does a little 64-bit arithmetic and a virtual call, and exits with the number
// given on its command line. "PROBE 42" prints "tail= 42", "div=ok" and exits with code 42.
#include <cstdint>

#include "platform/dos/services.h"

#include "tool_io.h"

using kelvn::dos_tool::say;

namespace {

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
  char tail[128];
  kelvn::dos_tool::read_command_tail(tail);
  std::uint8_t code = 0;
  for (const char* p = tail; *p != 0; ++p)
    if (*p >= '0' && *p <= '9') code = static_cast<std::uint8_t>(code * 10 + (*p - '0'));
  say("tail=");
  say(tail);
  say("\r\n");
  const DivisionCheck check;
  const Check& c = check;
  volatile std::uint64_t divisor = 1000;
  say(c.run(0x123456789ull * 1000 + 7, divisor) ? "div=ok\r\n" : "div=bad\r\n");
  kelvn::dos::terminate(code);
}
