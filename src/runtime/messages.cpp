// The catalogue itself, in the order the lookup walks it.
#include "runtime/messages.h"

namespace kelvn {

namespace {

using namespace std::string_view_literals;

constexpr Message catalogue[] = {
    // Run-time errors, 1000h + the error number.
    {0x1002, "Syntax error"sv},
    {0x1003, "RETURN without GOSUB"sv},
    {0x1004, "Out of DATA"sv},
    {0x1005, "Illegal function call"sv},
    {0x1006, "Overflow"sv},
    {0x1007, "Out of memory"sv},
    {0x1009, "Subscript out of range"sv},
    {0x100A, "Duplicate definition"sv},
    {0x100B, "Division by zero"sv},
    {0x100D, "Type mismatch"sv},
    {0x100E, "Out of string space"sv},
    {0x1010, "String formula too complex"sv},
    {0x1013, "No RESUME"sv},
    {0x1014, "RESUME without error"sv},
    {0x1018, "Device timeout"sv},
    {0x1019, "Device fault"sv},
    {0x101B, "Out of paper"sv},
    {0x1027, "CASE ELSE expected"sv},
    {0x1028, "Variable required"sv},
    {0x1032, "FIELD overflow"sv},
    {0x1033, "Internal error"sv},
    {0x1034, "Bad file name or number"sv},
    {0x1035, "File not found"sv},
    {0x1036, "Bad file mode"sv},
    {0x1037, "File already open"sv},
    {0x1038, "FIELD statement active"sv},
    {0x1039, "Device I/O error"sv},
    {0x103A, "File already exists"sv},
    {0x103B, "Bad record length"sv},
    {0x103D, "Disk full"sv},
    {0x103E, "Input past end of file"sv},
    {0x103F, "Bad record number"sv},
    {0x1040, "Bad file name"sv},
    {0x1043, "Too many files"sv},
    {0x1044, "Device unavailable"sv},
    {0x1045, "Communication-buffer overflow"sv},
    {0x1046, "Permission denied"sv},
    {0x1047, "Disk not ready"sv},
    {0x1048, "Disk-media error"sv},
    {0x1049, "Advanced feature unavailable"sv},
    {0x104A, "Rename across disks"sv},
    {0x104B, "Path/File access error"sv},
    {0x104C, "Path not found"sv},
    // The text shown for any number that has no entry of its own.
    {msg::unprintable, "Unprintable error"sv},
    // Pieces of reports and prompts.
    {msg::redo_from_start, "Redo from start"sv},
    {msg::hit_any_key, "Hit any key to return to system"sv},
    {msg::in, " in "sv},
    {msg::module, "module "sv},
    {msg::at_address, " at address "sv},
    {msg::break_report, "*Break*"sv},
    // Internal failure: the storage of text values was found inconsistent.
    {msg::string_space_corrupt, "String space corrupt"sv},
    // Start-up failures.
    {msg::requires_dos_2_10, "Requires DOS 2.10 or later"sv},
    {msg::startup_out_of_memory, "Out of memory"sv},
    // Low-level start-up failures, reported before the run-time error handling is in place.
    {msg::low_level_head, "run-time error "sv},
    {msg::floating_point_not_loaded, "R6002\r\n- floating point not loaded\r\n"sv},
    {msg::integer_divide_by_zero, "R6003\r\n- integer divide by 0\r\n"sv},
    // The end of the table.
    {msg::end_of_table, ""sv},
};

// The first entry numbered `number`, or nothing when the end of the table comes first.
const Message* find(std::uint16_t number) {
  for (const Message& m : catalogue) {
    if (m.number == msg::end_of_table) return nullptr;
    if (m.number == number) return &m;
  }
  return nullptr;
}

}  // namespace

std::span<const Message> message_catalogue() { return catalogue; }

std::string_view message_text(std::uint16_t number) {
  const std::uint16_t key = number < 0x100 ? static_cast<std::uint16_t>(0x1000 + number) : number;
  const Message* m = find(key);
  if (m == nullptr) m = find(msg::unprintable);
  return m->text;
}

}  // namespace kelvn
