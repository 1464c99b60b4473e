// The message catalogue: one read-only table of (number, text) entries holding every message.
//
// The numbers group the texts by use: 10xxh run-time errors (run-time error N is entry
// 1000h + N), 80xxh pieces of reports and prompts, 90xxh internal failures, 98xxh start-up
// failures and 9Axxh low-level start-up failures. The table is searched from its first entry,
// the first equal number wins, and the entry FFFFh ends it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kelvn {

namespace msg {
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t break_report = 0x800D;
inline constexpr std::uint16_t unprintable = 0x10FF;
inline constexpr std::uint16_t string_space_corrupt = 0x9000;
inline constexpr std::uint16_t requires_dos_2_10 = 0x9800;
inline constexpr std::uint16_t startup_out_of_memory = 0x9802;
// The low-level report: the head, then the failure's own text with its line breaks.
inline constexpr std::uint16_t low_level_head = 0x9A00;
inline constexpr std::uint16_t floating_point_not_loaded = 0x9A02;
inline constexpr std::uint16_t integer_divide_by_zero = 0x9A03;
inline constexpr std::uint16_t end_of_table = 0xFFFF;
}  // namespace msg

// One entry of the catalogue.
struct Message {
  std::uint16_t number;
  std::string_view text;
};

// The text of catalogue entry `number`; numbers below 100h are run-time errors, looked up under
// 1000h + number. A missing number gives "Unprintable error".
std::string_view message_text(std::uint16_t number);

// The whole table in the order the lookup walks it, the entry FFFFh last.
std::span<const Message> message_catalogue();

}  // namespace kelvn
