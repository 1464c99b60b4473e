// The choice of run-time error for a critical error, as one table read from the top.
#include "files/critical_error.h"

#include <array>

#include "runtime/errors.h"

namespace kelvn {

namespace {

// Which errors a row applies to.
enum class Applies : std::uint8_t { sharing, any, disk, device };
inline constexpr std::uint8_t any_code = 0xFF;

struct Row {
  Applies applies;
  std::uint8_t code;
  std::uint16_t error;
};

constexpr std::array<Row, 10> rows = {{
    // A sharing or lock violation behind the error wins over its code.
    {Applies::sharing, any_code, err::permission_denied},
    // The disk is write-protected.
    {Applies::any, critical_code::write_protect, err::permission_denied},
    // The drive or device named does not exist.
    {Applies::any, critical_code::unknown_unit, err::device_unavailable},
    // The printer ran out of paper.
    {Applies::any, critical_code::out_of_paper, err::out_of_paper},
    // The device could not write.
    {Applies::any, critical_code::write_fault, err::device_fault},
    // No disk in the drive, or its door open.
    {Applies::disk, critical_code::not_ready, err::disk_not_ready},
    // The disk's format is not one the driver knows.
    {Applies::disk, critical_code::unknown_media, err::disk_media_error},
    // Every other disk fault: bad sectors, seek errors, general failure.
    {Applies::disk, any_code, err::device_io_error},
    // A character device that is not ready is taken to have timed out.
    {Applies::device, critical_code::not_ready, err::device_timeout},
    // Every other device or allocation-table fault.
    {Applies::device, any_code, err::device_io_error},
}};

constexpr bool row_matches(const Row& row, const CriticalError& e, bool sharing_violation) {
  const bool disk = counts_as_disk_error(e);
  const bool code_matches = row.code == any_code || row.code == e.code;
  switch (row.applies) {
    case Applies::sharing:
      return sharing_violation;
    case Applies::any:
      return code_matches;
    case Applies::disk:
      return disk && code_matches;
    case Applies::device:
      return !disk && code_matches;
  }
  return false;
}

}  // namespace

std::uint16_t critical_run_time_error(const CriticalError& e, bool sharing_violation) {
  for (const Row& row : rows)
    if (row_matches(row, e, sharing_violation)) return row.error;
  return err::device_io_error;  // not reached: the last row matches every device error
}

}  // namespace kelvn
