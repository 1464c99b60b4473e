// The C++ run-time support of the program itself (not of the tests, which keep the library's).
//
// The host code is built without exceptions, so nothing can catch what the C++ library would
// throw: memory that cannot be had and a library precondition that fails both end the program
// at once, as an uncaught exception would. Defined here, they keep the library's own versions,
// which throw, out of the program, and with them the exception machinery, the unwinder and the
// name demangler that the static C++ runtime would otherwise bring along: the program is a
// third of the size, and a short run starts with fewer relocations and fewer pages touched.
#include <cstddef>
#include <cstdlib>
#include <new>

#ifdef __GLIBCXX__
#include <bits/functexcept.h>
#endif

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// A call of a pure virtual function is a fault of the program itself. clang's vtables name this
// for every abstract class, and the C++ runtime's version would bring std::terminate, and with
// it the exception machinery, into the ARM builds.
extern "C" void __cxa_pure_virtual() { std::abort(); }

#ifdef __GLIBCXX__
// The GNU C++ library's headers report a failed precondition by calling these; each one that
// is left undefined here would bring the library's throwing versions back, all of them at once.
namespace std {
void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
}  // namespace std
#endif
