// A value shared between the program and a handler that interrupts it (a POSIX host's signal
// handlers).
//
// The handlers read a few words that the program writes (the output gathered so far, the input
// read ahead). Lock-free atomics make that safe; they are taken here from the compiler's own
// builtins rather than from <atomic>, whose waiting functions the C++ library on glibc declares
// only with the system's extensions switched on, while the POSIX host keeps to POSIX names.
#pragma once

namespace kelvn {

enum class Order : int {
  relaxed = __ATOMIC_RELAXED,  // the program's own bookkeeping between two handler visits
  seq_cst = __ATOMIC_SEQ_CST,  // hand-overs that a handler must see in order
};

template <class T>
class SignalShared {
  // Every host has a lock-free exchange. The 16-bit compile of the hosted code, which only
  // keeps it freestanding and never runs, is for an i386, which has none.
#if defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_4)
  static_assert(__atomic_always_lock_free(sizeof(T), 0), "a handler may not wait for a lock");
#endif

 public:
  constexpr SignalShared(T value = T{}) : value_(value) {}
  SignalShared(const SignalShared&) = delete;
  SignalShared& operator=(const SignalShared&) = delete;

  T load(Order order = Order::seq_cst) const {
    return __atomic_load_n(&value_, static_cast<int>(order));
  }
  void store(T value, Order order = Order::seq_cst) {
    __atomic_store_n(&value_, value, static_cast<int>(order));
  }
  bool compare_exchange_strong(T& expected, T desired) {
    return __atomic_compare_exchange_n(&value_, &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
  }

 private:
  T value_;
};

}  // namespace kelvn
