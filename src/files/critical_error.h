// Critical errors: which run-time error a critical error that DOS reports becomes.
//
// The handler itself belongs to the output files (OutputFiles::critical_error), because it must
// release the file in progress; this is the choice it makes once that is done.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvn {

// Critical-error codes (the low byte of DI) that the choice tells apart.
namespace critical_code {
inline constexpr std::uint8_t write_protect = 0x00;
inline constexpr std::uint8_t unknown_unit = 0x01;
inline constexpr std::uint8_t not_ready = 0x02;
inline constexpr std::uint8_t unknown_media = 0x07;
inline constexpr std::uint8_t out_of_paper = 0x09;
inline constexpr std::uint8_t write_fault = 0x0A;
inline constexpr std::uint8_t general_failure = 0x0C;
}  // namespace critical_code

// True when the error counts as a disk error: DOS says so, or the reporting driver's attribute
// word has bit 7 of its low byte set.
constexpr bool counts_as_disk_error(const CriticalError& e) {
  return e.disk_error || (e.driver_attribute & 0x0080) != 0;
}

// The run-time error for critical error `e`; `sharing_violation` is the handler's flag.
std::uint16_t critical_run_time_error(const CriticalError& e, bool sharing_violation);

}  // namespace kelvn
