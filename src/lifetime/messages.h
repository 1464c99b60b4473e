// The message catalogue: one read-only table of (number, text) entries holding every message.
#pragma once

#include <cstdint>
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
}  // namespace msg

// The text of catalogue entry `number`; numbers below 100h are run-time errors, looked up under
// 1000h + number. A missing number gives "Unprintable error".
std::string_view message_text(std::uint16_t number);

}  // namespace kelvn
