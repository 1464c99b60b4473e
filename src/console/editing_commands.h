// The editing commands of the reply editor: one state struct, small commands over it fed one key
// per call (or a run of redirected input, which does what its keys one by one do), and the
// tables that turn keys into commands.
//
// Contract:
// - Nothing here touches the machine. A command changes the reply line and records what the
//   editor must show or do: the first changed position (the echo), bells, the function-key line
//   switch, the end of the reply and the break.
// - The line never grows past max_reply_length; entered characters that would take it past the
//   limit are refused whole with one bell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"
#include "runtime/byte_string.h"

namespace kelvn {

inline constexpr std::uint16_t max_reply_length = 255;
inline constexpr std::uint8_t type_ahead_capacity = 16;
inline constexpr std::uint16_t no_change = 0xFFFF;

// A reply line: the line being edited, and the finished reply.
using ReplyLine = ByteString<std::uint8_t, max_reply_length>;

// Editing codes (the control code of the key that selects each command).
namespace edit_code {
inline constexpr std::uint8_t word_left = 2;
inline constexpr std::uint8_t brk = 3;
inline constexpr std::uint8_t erase_to_end = 5;
inline constexpr std::uint8_t word_right = 6;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t nothing = 10;
inline constexpr std::uint8_t home = 11;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t end = 14;
inline constexpr std::uint8_t insert = 18;
inline constexpr std::uint8_t function_keys = 20;
inline constexpr std::uint8_t erase_all = 21;
inline constexpr std::uint8_t right = 28;
inline constexpr std::uint8_t left = 29;
inline constexpr std::uint8_t del = 127;
}  // namespace edit_code

// The editor's marks besides its two strings.
struct EditMarks {
  std::uint16_t cursor = 0;  // editing position, 0 to line.length
  bool insert = false;

  // What the editor has to carry out after a key.
  std::uint16_t changed_from = no_change;  // first position whose character changed
  std::uint8_t bells = 0;
  bool toggle_function_keys = false;
  bool finished = false;  // Enter
  bool broke = false;     // Ctrl-C, Ctrl-Break
};

struct EditState : EditMarks {
  ReplyLine line;
  ByteString<std::uint8_t, type_ahead_capacity> group;  // characters typed ahead, not yet entered

  // As a new state, for the next reply. Only the bytes in use of either string are ever read,
  // so the strings are emptied and their bytes left as they are.
  void restart() {
    static_cast<EditMarks&>(*this) = EditMarks{};
    line.length = 0;
    group.length = 0;
  }
};

enum class KeyKind : std::uint8_t { character, editing, rejected, function_key, ignored };

// What a key means to the editor: a character to enter (code is the character), an editing
// code, a rejected key, F1 to F12, or nothing.
struct KeyAction {
  KeyKind kind = KeyKind::ignored;
  std::uint8_t code = 0;
};

// The meaning of a key read from the BIOS keyboard service.
KeyAction classify_key(Key key);
// The meaning of a byte of redirected standard input.
KeyAction classify_input_byte(std::uint8_t byte);

// Acts on one key: collects characters in the type-ahead group, enters the group before any
// other key, and runs the editing code's command.
void apply_key(EditState& s, KeyAction action);
// Acts on bytes of redirected input as apply_key acts on their keys one by one, until the reply
// ends, the break comes or the function-key line is to switch (what the editor carries out
// before the next key), and returns how many bytes it took. Characters go into the type-ahead
// group without a dispatch for each, and bells add up; where full groups can no longer be
// entered, a run of characters costs what finding its end costs, one bell for each 16 as the
// group rings them. It also returns once 240 bells wait, for the editor to ring them first.
std::size_t apply_input(EditState& s, std::span<const std::uint8_t> bytes);
// The commonest reply of redirected input, taken whole at its start: keys that change nothing
// on an empty line (a byte 0, a line feed), then at most max_reply_length characters, then the
// key that ends the reply. Its characters go to `line`, as the keys one by one from a new state
// would leave them there, and it returns how many bytes it took; 0, with `line` meaning
// nothing, for input of any other form (which apply_input then takes).
std::size_t take_plain_reply(std::span<const std::uint8_t> bytes, ReplyLine& line);
// Enters the characters of the type-ahead group into the line and empties the group.
void enter_group(EditState& s);
// Enters `count` characters at the cursor, inserting or overwriting; refused whole with one
// bell when the line would grow past the limit.
void enter_chars(EditState& s, const std::uint8_t* chars, std::uint16_t count);
// True for the characters that words are made of: digits and the letters A to Z, a to z.
bool is_word_char(std::uint8_t ch);

}  // namespace kelvn
