// How a machine that maps DOS file calls onto another system (the POSIX host, Windows) reports
// a failed call as DOS would: the call returns a DOS error and function 59h then gives the
// extended error; a condition that DOS reports as a critical error calls the program's
// critical-error handler during the call, and the call fails with error 83 (fail on int 24h)
// when the handler comes back.
//
// Header-only and free of OS calls; each machine keeps its own table from its system's errors
// to these rows.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn {

// How DOS would report one of a system's errors: as an error code, or through the
// critical-error handler. Each machine's table has a row for each error of its system.
template <class HostError>
struct DosFailure {
  HostError host;
  DosError error;
  DosError extended;  // what the extended error then reports
  bool critical;
  std::uint8_t code;  // the critical-error code, when critical
};

class DosErrorReport {
 public:
  // The program's critical-error handler, or nullptr while none is installed (DOS would then
  // ask the user; here the call just fails with error 83).
  void set_critical_sink(HookSink* sink) { sink_ = sink; }

  ExtendedError extended_error() const { return {last_extended_, 0, 0, 0}; }  // 59h

  // A refusal: `error` for the call, `extended` for function 59h.
  DosError refuse(DosError error, DosError extended) {
    last_extended_ = code_of(extended);
    return error;
  }

  // DOS calls int 24h during the call; the handler normally never comes back. When it does
  // (ignore from a nested case) the call still fails: nothing was done.
  DosError critical(std::uint8_t code, DosError extended) {
    last_extended_ = code_of(extended);
    if (sink_ != nullptr) (void)sink_->critical_error(CriticalError{code, true, 0});
    return DosError::fail_on_int24;
  }

  // The failure a machine's table gives for its system's error.
  template <class HostError>
  DosError fail(const DosFailure<HostError>& f) {
    return f.critical ? critical(f.code, f.extended) : refuse(f.error, f.extended);
  }

 private:
  std::uint16_t last_extended_ = 0;
  HookSink* sink_ = nullptr;
};

}  // namespace kelvn
