// Results of platform services: a value or a DOS error code, never an exception.
#pragma once

#include <cstdint>

namespace kelvn {

// DOS error codes as the file-handle services return them (AX with carry set).
enum class DosError : std::uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  arena_trashed = 7,
  not_enough_memory = 8,
  invalid_block = 9,
  invalid_access = 12,
  invalid_drive = 15,
  current_directory = 16,
  not_same_device = 17,
  no_more_files = 18,
  write_protect = 19,
  unknown_unit = 20,
  drive_not_ready = 21,
  bad_command = 22,
  crc_error = 23,
  seek_error = 25,
  unknown_media = 26,
  sector_not_found = 27,
  out_of_paper = 28,
  write_fault = 29,
  read_fault = 30,
  general_failure = 31,
  sharing_violation = 32,
  lock_violation = 33,
  cannot_make_directory_entry = 82,
  fail_on_int24 = 83,
};

// The extended error of function 59h numbers its codes as the error codes above.
constexpr std::uint16_t code_of(DosError e) { return static_cast<std::uint16_t>(e); }

struct Unit {};

// A value of T, or the DOS error that prevented it.
template <class T>
class Result {
 public:
  constexpr Result(T value)
      : value_(value), error_(DosError::none) {}                 // NOLINT: implicit by design
  constexpr Result(DosError error) : value_(), error_(error) {}  // NOLINT: implicit by design
  constexpr bool ok() const { return error_ == DosError::none; }
  constexpr explicit operator bool() const { return ok(); }
  constexpr T value() const { return value_; }
  constexpr DosError error() const { return error_; }

 private:
  T value_;
  DosError error_;
};

}  // namespace kelvn
