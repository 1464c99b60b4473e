// What the small DOS test programs share: text and numbers to standard output, the command tail
// from the PSP and its words, and running another program. Header-only, for the DOS toolchain
// alone.
#pragma once

#include <cstdint>

#include "platform/dos/services.h"

extern "C" std::uint16_t kelvn_dos_psp;  // set by the entry
extern "C" std::uint8_t __stack_top[];   // the linker's: the end of this program's data group

namespace kelvn::dos_tool {

inline void say(const char* text) {
  std::uint16_t n = 0;
  while (text[n] != 0) ++n;
  (void)kelvn::dos::write(1, text, n);  // nothing to do if standard output fails
}

// `n` in decimal, without leading zeros.
inline void say_number(std::uint16_t n) {
  char digits[6];
  int i = 5;
  digits[i] = 0;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n = static_cast<std::uint16_t>(n / 10);
  } while (n != 0);
  say(digits + i);
}

// The command tail as the PSP holds it (at most 127 characters), ended by a NUL in place of the
// CR DOS puts there.
inline void read_command_tail(char (&tail)[128]) {
  const std::uint8_t length = kelvn::dos::peek_byte(kelvn_dos_psp, 0x80);
  for (std::uint8_t i = 0; i < length; ++i)
    tail[i] = static_cast<char>(
        kelvn::dos::peek_byte(kelvn_dos_psp, static_cast<std::uint16_t>(0x81 + i)));
  tail[length] = 0;
}

// The words of the command tail, cut in place.
inline int words(char* tail, char* out[], int most) {
  int n = 0;
  for (char* p = tail; *p != 0 && n < most;) {
    while (*p == ' ') ++p;
    if (*p == 0) break;
    out[n++] = p;
    while (*p != 0 && *p != ' ') ++p;
    if (*p != 0) *p++ = 0;
  }
  return n;
}

inline std::uint16_t hex(const char* s) {
  std::uint16_t v = 0;
  for (; *s != 0; ++s) {
    const char c = *s;
    const int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  return v;
}

// The data segment, after shrinking this program's block to its code and data group so that a
// program it runs has the rest; ends with exit code 253 when DOS refuses.
inline std::uint16_t keep_only_own_memory() {
  std::uint16_t ds;
  asm("mov %%ds, %0" : "=r"(ds));
  const auto own = static_cast<std::uint16_t>(
      ds - kelvn_dos_psp + (reinterpret_cast<std::uintptr_t>(__stack_top) + 15) / 16);
  if (!kelvn::dos::resize_block(kelvn_dos_psp, own)) kelvn::dos::terminate(253);
  return ds;
}

struct ExecBlock {
  std::uint16_t environment;  // 0: a copy of ours
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
};

// Int 21h function 4B00h: 0 when the program ran, else DOS's error. Older DOS versions keep
// neither SS nor SP across the call, so both wait in the code.
inline std::uint16_t exec(const char* path, const ExecBlock* block) {
  std::uint16_t ax = 0x4B00;
  bool failed;
  // Nothing after the call changes the carry flag, which tells the outcome.
  asm volatile(
      "pushl %%ebp\n\t"
      "movw %%sp, %%cs:1f + 2\n\t"
      "movw %%ss, %%cx\n\t"
      "movw %%cx, %%cs:1f\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:1f, %%cx\n\t"
      "movw %%cx, %%ss\n\t"
      "movw %%cx, %%ds\n\t"
      "movw %%cx, %%es\n\t"
      "movw %%cs:1f + 2, %%sp\n\t"
      "sti\n\t"
      "jmp 2f\n"
      "1: .word 0, 0\n"
      "2:\n\t"
      "popl %%ebp"
      : "+a"(ax), "=@ccc"(failed)
      : "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(path))),
        "b"(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(block)))
      : "ecx", "esi", "edi", "memory");
  return failed ? ax : 0;
}

// Int 21h function 4Dh: the exit code of the program that exec ran.
inline std::uint16_t child_exit_code() {
  std::uint16_t ax = 0x4D00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
  return ax & 0xFF;
}

}  // namespace kelvn::dos_tool
