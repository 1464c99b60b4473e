#include "platform/posix/interruptions.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#include "platform/signal_shared.h"

namespace kelvn::posix {
namespace {

// How long after an ending signal writes may still wait for room, in all.
constexpr long ending_grace_ms = 300;

volatile std::sig_atomic_t ending = 0;
// Signals the program's handlers have seen; only told apart from its earlier value.
SignalShared<unsigned long> signals_caught{0};
void (*stop_taker)() = nullptr;
// When the grace time after the ending signal runs out, once a write has asked; 0 before.
long grace_ends_ms = 0;

long now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void note_ending_signal() { ending = 1; }
bool ending_signal_came() { return ending != 0; }
void clear_ending_signal() {
  ending = 0;
  grace_ends_ms = 0;
}

void set_stop_taker(void (*take_stop)()) { stop_taker = take_stop; }

bool retry_after_interruption() {
  if (stop_taker) stop_taker();
  return ending == 0;
}

bool call_again(int fd, short events) {
  if (errno == EINTR) return retry_after_interruption();
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  for (;;) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR || !retry_after_interruption()) return false;
  }
}

void note_signal() { signals_caught.store(signals_caught.load(Order::relaxed) + 1); }

InterruptedCall::InterruptedCall() : signals_seen_(signals_caught.load()) {}

bool InterruptedCall::retry() {
  const unsigned long now = signals_caught.load();
  unsignalled_ = now == signals_seen_ ? unsignalled_ + 1 : 0;
  signals_seen_ = now;
  return retry_after_interruption() && unsignalled_ <= max_unsignalled;
}

bool room_to_write(int fd) {
  if (ending == 0) return true;
  const long now = now_ms();
  if (grace_ends_ms == 0) grace_ends_ms = now + ending_grace_ms;
  for (;;) {
    const long left = grace_ends_ms - now_ms();
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return (p.revents & POLLOUT) != 0;
    // An interruption only takes a stop; the grace time goes on counting.
    if (n < 0 && left > 0) {
      retry_after_interruption();
      continue;
    }
    return false;
  }
}

}  // namespace kelvn::posix
