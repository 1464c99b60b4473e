// LOWMEM PARAGRAPHS DUMP PROGRAM: runs PROGRAM (with an empty command line and this program's
// standard handles) in a largest free memory block of exactly PARAGRAPHS (hexadecimal)
// paragraphs, as DOS gives it to a program that asks for all there is. Before the run the block
// is filled with the byte 5Ah; after it, unless DUMP is "-", the first 64 KB of the block (or all
// of it, if smaller) are written to the file DUMP, so that the test can see how much of the
// program's stack was used. When DOS refuses to load PROGRAM, "EXEC error N" goes to standard
// output and the exit code is 254; otherwise the exit code is PROGRAM's.
//
// The block is made by leaving a 1 KB hole below a filler block: DOS puts the copy of the
// environment into the hole and loads the program into the largest block, which is the one left.
#include <cstdint>

#include "platform/dos/services.h"

#include "tool_io.h"

namespace dos = kelvn::dos;
using namespace kelvn::dos_tool;

namespace {

constexpr std::uint16_t hole_paragraphs = 0x40;
constexpr std::uint8_t fill = 0x5A;

// Int 21h function 48h: the new block's segment, or 0 with the largest free size in `largest`.
std::uint16_t allocate(std::uint16_t paragraphs, std::uint16_t& largest) {
  std::uint16_t ax = 0x4800;
  std::uint16_t bx = paragraphs;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
  largest = bx;
  return failed ? 0 : ax;
}

// Int 21h function 49h.
void release(std::uint16_t segment) {
  asm volatile("pushl %%es\n\tmov %w0, %%es\n\tmovw $0x4900, %%ax\n\tint $0x21\n\tpopl %%es"
               : "+r"(segment)
               :
               : "eax", "cc", "memory");
}

void dump(const char* name, std::uint16_t segment, std::uint16_t paragraphs) {
  const auto file = dos::create(name, 0);
  if (!file) return;
  std::uint8_t chunk[256];
  const std::uint16_t chunks =
      paragraphs >= 0x1000 ? 256 : static_cast<std::uint16_t>(paragraphs / 16);
  for (std::uint16_t c = 0; c < chunks; ++c) {
    for (std::uint16_t i = 0; i < sizeof chunk; ++i)
      chunk[i] = dos::peek_byte(static_cast<std::uint16_t>(segment + c * 16), i);
    (void)dos::write(file.value(), chunk, sizeof chunk);  // a short dump shows in the test
  }
  (void)dos::close(file.value());
}

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  char tail[128];
  read_command_tail(tail);
  char* word[3];
  if (words(tail, word, 3) != 3) dos::terminate(253);
  const std::uint16_t wanted = hex(word[0]);

  // Keep only this program's own memory, then build the hole, the filler and the block.
  const std::uint16_t ds = keep_only_own_memory();
  std::uint16_t largest = 0;
  (void)allocate(0xFFFF, largest);
  std::uint16_t unused = 0;
  const std::uint16_t hole = allocate(hole_paragraphs, unused);
  const auto filler_size = static_cast<std::uint16_t>(largest - hole_paragraphs - 1 - wanted - 1);
  const std::uint16_t filler = allocate(filler_size, unused);
  if (hole == 0 || filler == 0) dos::terminate(253);
  release(hole);
  const auto block = static_cast<std::uint16_t>(filler + filler_size + 1);
  for (std::uint32_t p = 0; p < wanted; ++p)
    for (std::uint16_t i = 0; i < 16; ++i)
      dos::poke_byte(static_cast<std::uint16_t>(block + p), i, fill);

  static char empty_tail[2] = {0, '\r'};
  static char no_fcb[16] = {};
  ExecBlock b{0,  static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(empty_tail)),
              ds, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(no_fcb)),
              ds, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(no_fcb)),
              ds};
  const std::uint16_t error = exec(word[2], &b);
  if (error != 0) {
    say("EXEC error ");
    say_number(error);
    say("\r\n");
    release(filler);
    dos::terminate(254);
  }
  const std::uint16_t code = child_exit_code();
  if (!(word[1][0] == '-' && word[1][1] == 0)) dump(word[1], block, wanted);
  release(filler);
  dos::terminate(static_cast<std::uint8_t>(code));
}
