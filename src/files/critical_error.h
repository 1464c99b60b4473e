// Critical errors: which run-time error a critical error that DOS reports becomes.
//
// The handler itself belongs to the output files (OutputFiles::critical_error), because it must
// release the file in progress; this is the choice it makes once that is done.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvn {

// True when the error counts as a disk error: DOS says so, or the reporting driver's attribute
// word has bit 7 of its low byte set.
constexpr bool counts_as_disk_error(const CriticalError& e) {
  return e.disk_error || (e.driver_attribute & 0x0080) != 0;
}

// The run-time error for critical error `e`; `sharing_violation` is the handler's flag.
std::uint16_t critical_run_time_error(const CriticalError& e, bool sharing_violation);

}  // namespace kelvn
