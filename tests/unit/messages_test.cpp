// The message catalogue: lookups of run-time errors, report pieces and the numbers it lacks.
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <string_view>

#include "runtime/errors.h"

namespace {

using kelvn::message_text;

struct Lookup {
  std::uint16_t number;
  std::string_view text;
};

// Every run-time error is found under 1000h + N; the other groups under their own numbers. The
// missing numbers include ones between entries and both edges of the run-time range.
constexpr Lookup lookups[] = {
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {0x1005, "Illegal function call"},  // the catalogue number itself finds the same entry
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9802, "Out of memory"},
    {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    {0, "Unprintable error"},
    {1, "Unprintable error"},
    {8, "Unprintable error"},
    {60, "Unprintable error"},
    {77, "Unprintable error"},
    {255, "Unprintable error"},
    {0x0100, "Unprintable error"},  // not a run-time error, and no entry of its own
    {0x8001, "Unprintable error"},
    {0x9801, "Unprintable error"},
    {0xFFFF, "Unprintable error"},  // the end of the table is no entry
};

TEST(MessageCatalogue, FindsEachNumberOrUnprintableError) {
  for (const Lookup& l : lookups) EXPECT_EQ(message_text(l.number), l.text) << std::hex << l.number;
}

TEST(MessageCatalogue, EveryErrorTheCoreRaisesHasItsOwnMessage) {
  namespace err = kelvn::err;
  for (std::uint16_t n :
       {err::illegal_function_call,   err::overflow,          err::out_of_memory,
        err::division_by_zero,        err::type_mismatch,     err::out_of_string_space,
        err::device_timeout,          err::device_fault,      err::out_of_paper,
        err::bad_file_name_or_number, err::file_not_found,    err::file_already_open,
        err::device_io_error,         err::disk_full,         err::input_past_end,
        err::bad_file_name,           err::too_many_files,    err::device_unavailable,
        err::permission_denied,       err::disk_not_ready,    err::disk_media_error,
        err::path_file_access_error,  err::path_not_found,    err::break_key,
        err::string_space_corrupt,    err::requires_dos_2_10, err::startup_out_of_memory})
    EXPECT_NE(message_text(n), "Unprintable error") << n;
}

}  // namespace
