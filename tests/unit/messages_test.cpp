// The message catalogue: its entries' numbers, the texts the program is to show, and the
// text of every number it lacks.
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "runtime/errors.h"

namespace {

using kelvn::message_catalogue;
using kelvn::message_text;

constexpr std::string_view unprintable = "Unprintable error";

struct Given {
  std::uint16_t number;  // a run-time error as its own number N, not 1000h + N
  std::string_view text;
};

// The run-time errors the catalogue holds, with their messages: its whole 10xxh range besides
// the text for a number that has none.
constexpr Given run_time_errors[] = {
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
};

// The pieces of reports and prompts, the internal failure, the start-up failures and the
// low-level start-up failures.
constexpr Given other_texts[] = {
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {kelvn::err::requires_dos_2_10, "Requires DOS 2.10 or later"},
    {kelvn::err::startup_out_of_memory, "Out of memory"},
    {kelvn::msg::low_level_head, "run-time error "},
    {kelvn::msg::floating_point_not_loaded, "R6002\r\n- floating point not loaded\r\n"},
    {kelvn::msg::integer_divide_by_zero, "R6003\r\n- integer divide by 0\r\n"},
};

// The number a lookup searches for.
std::uint16_t key_of(std::uint16_t number) {
  return number < 0x100 ? static_cast<std::uint16_t>(0x1000 + number) : number;
}

// The catalogue's entry numbered `key` before the end of the table, or nothing.
const kelvn::Message* entry(std::uint16_t key) {
  for (const kelvn::Message& m : message_catalogue()) {
    if (m.number == kelvn::msg::end_of_table) return nullptr;
    if (m.number == key) return &m;
  }
  return nullptr;
}

TEST(MessageCatalogue, NumbersAreUniqueAndTheEndOfTheTableComesLast) {
  const auto table = message_catalogue();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back().number, kelvn::msg::end_of_table);
  std::set<std::uint16_t> seen;
  for (const kelvn::Message& m : table)
    EXPECT_TRUE(seen.insert(m.number).second) << std::hex << m.number;
}

TEST(MessageCatalogue, ShowsTheGivenTexts) {
  for (const Given& g : run_time_errors) {
    EXPECT_EQ(message_text(g.number), g.text) << g.number;
    EXPECT_EQ(message_text(key_of(g.number)), g.text) << g.number;  // the entry's own number
  }
  for (const Given& g : other_texts)
    EXPECT_EQ(message_text(g.number), g.text) << std::hex << g.number;
  EXPECT_EQ(message_text(kelvn::msg::unprintable), unprintable);
}

TEST(MessageCatalogue, ItsRunTimeRangeHoldsTheGivenErrorsAlone) {
  std::set<std::uint16_t> expected = {kelvn::msg::unprintable};
  for (const Given& g : run_time_errors) expected.insert(key_of(g.number));
  std::set<std::uint16_t> held;
  for (const kelvn::Message& m : message_catalogue())
    if (m.number >= 0x1000 && m.number <= 0x10FF) held.insert(m.number);
  EXPECT_EQ(held, expected);
}

// Every number, whether the catalogue has it or not: its own entry's text, or "Unprintable
// error" (run-time error 1, say, or FFFFh, which only ends the table).
TEST(MessageCatalogue, EveryNumberWithoutAnEntryIsUnprintable) {
  int missing = 0;
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
    const auto number = static_cast<std::uint16_t>(n);
    const kelvn::Message* m = entry(key_of(number));
    missing += m == nullptr;
    EXPECT_EQ(message_text(number), m != nullptr ? m->text : unprintable) << std::hex << n;
  }
  EXPECT_EQ(message_text(1), unprintable);
  EXPECT_EQ(message_text(0xFFFF), unprintable);
  EXPECT_GT(missing, 0xFF00);
}

TEST(MessageCatalogue, EveryErrorTheProgramRaisesHasAnEntryOfItsOwn) {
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
    EXPECT_NE(entry(key_of(n)), nullptr) << n;
}

}  // namespace
