// The helpers that the compiler and the C++ headers call, written for this target: the 32-bit
// libgcc and libstdc++ of the host cannot be linked into 16-bit code.
//
// The memory functions use rep movs and stos with DS = ES, which holds everywhere in the
// program. A fault that C++ would report by throwing ends the program with exit code 255, as a
// low-level failure does.
#include <cstddef>
#include <cstdint>

#include "platform/dos/services.h"

namespace {

[[noreturn]] void runtime_failure() { kelvn::dos::terminate(0xFF); }

}  // namespace

extern "C" {

void* memcpy(void* dst, const void* src, std::size_t n) {
  void* d = dst;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
  auto* d = static_cast<std::uint8_t*>(dst);
  auto* s = static_cast<const std::uint8_t*>(src);
  if (d <= s || d >= s + n) return memcpy(dst, src, n);
  // Overlapping with the destination above: copy backwards, then clear the direction flag again.
  d += n - 1;
  s += n - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

void* memset(void* dst, int value, std::size_t n) {
  void* d = dst;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  auto* x = static_cast<const std::uint8_t*>(a);
  auto* y = static_cast<const std::uint8_t*>(b);
  for (std::size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

void* memchr(const void* s, int c, std::size_t n) {
  auto* p = static_cast<const std::uint8_t*>(s);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == static_cast<std::uint8_t>(c)) return const_cast<std::uint8_t*>(p + i);
  return nullptr;
}

std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// 64-bit unsigned division by shift and subtract. A zero divisor divides by zero for real, so
// that the processor's divide fault reports it as any other division would.
std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* rem) {
  if (d == 0) {
    volatile std::uint32_t zero = 0;
    volatile std::uint32_t one = 1;
    (void)(one / zero);
  }
  std::uint64_t q = 0;
  std::uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= std::uint64_t{1} << bit;
    }
  }
  if (rem != nullptr) *rem = r;
  return q;
}

std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) { return __udivmoddi4(n, d, nullptr); }

std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}

// Signed division truncates toward zero; the remainder takes the dividend's sign.
std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  const bool negative = (n < 0) != (d < 0);
  const std::uint64_t un =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t ud =
      d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  const std::uint64_t q = __udivmoddi4(un, ud, nullptr);
  return static_cast<std::int64_t>(negative ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  const std::uint64_t un =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t ud =
      d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  std::uint64_t r;
  __udivmoddi4(un, ud, &r);
  return static_cast<std::int64_t>(n < 0 ? 0 - r : r);
}

// A pure virtual call or a failed assertion in a header is a fault of the program itself.
void __cxa_pure_virtual() { runtime_failure(); }
void abort() { runtime_failure(); }

// Objects with static storage are never destroyed: the program ends through DOS.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

}  // extern "C"

// Nothing is ever allocated, so nothing is ever freed; the deleting destructors still refer to it.
void operator delete(void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}

// The library's headers report a bad index by calling these; with exceptions off they end the
// program.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { runtime_failure(); }
}  // namespace std
