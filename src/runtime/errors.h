// Error numbers and the sink through which every part of the core raises them or ends the run.
//
// Raising never returns: the program object writes the report and runs the end sequence, which
// ends in the platform's terminate. Reply conversion errors do not come here; the parser hands
// them back to the reply entry as values.
#pragma once

#include <cstdint>

namespace kelvn {

// Run-time errors (1 to 255) and the larger codes that end the program by the same path.
namespace err {
inline constexpr std::uint16_t illegal_function_call = 5;
inline constexpr std::uint16_t overflow = 6;
inline constexpr std::uint16_t out_of_memory = 7;
inline constexpr std::uint16_t division_by_zero = 11;
inline constexpr std::uint16_t type_mismatch = 13;
inline constexpr std::uint16_t out_of_string_space = 14;
inline constexpr std::uint16_t device_timeout = 24;
inline constexpr std::uint16_t device_fault = 25;
inline constexpr std::uint16_t out_of_paper = 27;
inline constexpr std::uint16_t bad_file_name_or_number = 52;
inline constexpr std::uint16_t file_not_found = 53;
inline constexpr std::uint16_t file_already_open = 55;
inline constexpr std::uint16_t device_io_error = 57;
inline constexpr std::uint16_t disk_full = 61;
inline constexpr std::uint16_t input_past_end = 62;
inline constexpr std::uint16_t bad_file_name = 64;
inline constexpr std::uint16_t too_many_files = 67;
inline constexpr std::uint16_t device_unavailable = 68;
inline constexpr std::uint16_t permission_denied = 70;
inline constexpr std::uint16_t disk_not_ready = 71;
inline constexpr std::uint16_t disk_media_error = 72;
inline constexpr std::uint16_t path_file_access_error = 75;
inline constexpr std::uint16_t path_not_found = 76;
inline constexpr std::uint16_t break_key = 0x800D;              // the break report
inline constexpr std::uint16_t string_space_corrupt = 0x9000;   // internal failure
inline constexpr std::uint16_t requires_dos_2_10 = 0x9800;      // start-up failure
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;  // start-up failure
}  // namespace err

// The callers' side is non-virtual, so that every caller knows these never return; a sink
// implements the do_ members.
class ErrorSink {
 public:
  // Reports run-time error `number` (or an internal failure) and ends the program.
  [[noreturn]] void raise(std::uint16_t number) {
    do_raise(number);
    __builtin_unreachable();
  }
  // Reports "*Break*" after the typed text and ends the program.
  [[noreturn]] void report_break() {
    do_report_break();
    __builtin_unreachable();
  }
  // Ends the program normally (END): files closed, machine given back, exit code 0.
  [[noreturn]] void end_program() {
    do_end_program();
    __builtin_unreachable();
  }

 protected:
  ~ErrorSink() = default;
  [[noreturn]] virtual void do_raise(std::uint16_t number) = 0;
  [[noreturn]] virtual void do_report_break() = 0;
  [[noreturn]] virtual void do_end_program() = 0;
};

}  // namespace kelvn
