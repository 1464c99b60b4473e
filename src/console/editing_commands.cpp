#include "console/editing_commands.h"

#include <array>

#include "platform/code_paths.h"

namespace kelvn {

namespace {

using Table = std::array<KeyAction, 256>;

constexpr KeyAction character{KeyKind::character, 0};
constexpr KeyAction rejected{KeyKind::rejected, 0};
constexpr KeyAction function_key{KeyKind::function_key, 0};
constexpr KeyAction editing(std::uint8_t code) { return {KeyKind::editing, code}; }

struct CodeRow {
  std::uint8_t code;
  KeyAction action;
};

// Character codes below 32 as keys: each is a character, an editing code or a rejected key.
constexpr CodeRow control_code_rows[] = {
    {0, {KeyKind::ignored, 0}},          // not a key: a byte 0 of redirected input is passed over
    {1, character},                      // Ctrl-A
    {2, editing(edit_code::word_left)},  // Ctrl-B, as Ctrl-Left
    {3, editing(edit_code::brk)},        // Ctrl-C
    {4, character},                      // Ctrl-D
    {5, editing(edit_code::erase_to_end)},    // Ctrl-E, as Ctrl-End
    {6, editing(edit_code::word_right)},      // Ctrl-F, as Ctrl-Right
    {7, rejected},                            // Ctrl-G
    {8, editing(edit_code::backspace)},       // Backspace, Ctrl-H
    {9, editing(edit_code::tab)},             // Tab, Ctrl-I
    {10, editing(edit_code::nothing)},        // Ctrl-Enter, Ctrl-J
    {11, editing(edit_code::home)},           // Ctrl-K, as Home
    {12, rejected},                           // Ctrl-L
    {13, editing(edit_code::enter)},          // Enter, Ctrl-M
    {14, editing(edit_code::end)},            // Ctrl-N, as End
    {15, character},                          // Ctrl-O
    {16, character},                          // Ctrl-P
    {17, character},                          // Ctrl-Q
    {18, editing(edit_code::insert)},         // Ctrl-R, as Ins
    {19, character},                          // Ctrl-S
    {20, editing(edit_code::function_keys)},  // Ctrl-T
    {21, editing(edit_code::erase_all)},      // Ctrl-U, as Esc
    {22, character},                          // Ctrl-V
    {23, character},                          // Ctrl-W
    {24, character},                          // Ctrl-X
    {25, character},                          // Ctrl-Y
    {26, character},                          // Ctrl-Z
    {27, editing(edit_code::erase_all)},      // Esc
    {28, editing(edit_code::right)},          // Ctrl-\, as Right
    {29, editing(edit_code::left)},           // Ctrl-], as Left
    {30, rejected},                           // Ctrl-6, as Up
    {31, rejected},                           // Ctrl-minus, as Down
};

// Character codes as bytes of redirected input: 32 to 255 are all characters.
constexpr Table make_byte_table() {
  Table t{};
  for (int code = 32; code < 256; ++code) t[code] = {KeyKind::character, 0};
  for (const CodeRow& row : control_code_rows) t[row.code] = row.action;
  for (int code = 0; code < 256; ++code)
    if (t[code].kind == KeyKind::character) t[code].code = static_cast<std::uint8_t>(code);
  return t;
}

// Character codes from the keyboard: the same, except that 253 is ignored.
constexpr Table make_character_table() {
  Table t = make_byte_table();
  t[253] = {KeyKind::ignored, 0};
  return t;
}

struct ScanRow {
  std::uint8_t first;
  std::uint8_t last;
  KeyAction action;
};

// Keys without a character code, by PC scan code. Scan codes not listed are ignored keys.
constexpr ScanRow scan_rows[] = {
    {0x00, 0x00, editing(edit_code::brk)},           // Ctrl-Break
    {0x03, 0x03, rejected},                          // Ctrl-2
    {0x0F, 0x0F, rejected},                          // Shift-Tab
    {0x10, 0x19, rejected},                          // Alt-Q to Alt-P
    {0x1E, 0x26, rejected},                          // Alt-A to Alt-L
    {0x2C, 0x32, rejected},                          // Alt-Z to Alt-M
    {0x3B, 0x44, function_key},                      // F1 to F10
    {0x47, 0x47, editing(edit_code::home)},          // Home
    {0x48, 0x48, rejected},                          // Up
    {0x49, 0x49, rejected},                          // PgUp
    {0x4B, 0x4B, editing(edit_code::left)},          // Left
    {0x4D, 0x4D, editing(edit_code::right)},         // Right
    {0x4F, 0x4F, editing(edit_code::end)},           // End
    {0x50, 0x50, rejected},                          // Down
    {0x51, 0x51, rejected},                          // PgDn
    {0x52, 0x52, editing(edit_code::insert)},        // Ins
    {0x53, 0x53, editing(edit_code::del)},           // Del
    {0x54, 0x71, rejected},                          // Shift-, Ctrl- and Alt-F1 to F10
    {0x72, 0x72, rejected},                          // Ctrl-PrtSc
    {0x73, 0x73, editing(edit_code::word_left)},     // Ctrl-Left
    {0x74, 0x74, editing(edit_code::word_right)},    // Ctrl-Right
    {0x75, 0x75, editing(edit_code::erase_to_end)},  // Ctrl-End
    {0x76, 0x76, rejected},                          // Ctrl-PgDn
    {0x77, 0x77, rejected},                          // Ctrl-Home
    {0x78, 0x83, rejected},                          // Alt-1 to Alt-0, Alt-minus, Alt-equals
    {0x84, 0x84, rejected},                          // Ctrl-PgUp
    {0x85, 0x86, function_key},                      // F11, F12
    {0x87, 0x8C, rejected},                          // Shift-, Ctrl- and Alt-F11, F12
};

constexpr Table make_scan_table() {
  Table t{};
  for (const ScanRow& row : scan_rows)
    for (int scan = row.first; scan <= row.last; ++scan) t[scan] = row.action;
  return t;
}

// The scan codes that the enhanced keyboard service gives with E0h in place of a character:
// the grey cursor keys, alone, shifted and with Ctrl. Any other key that comes with E0h typed
// the character 224, as keyboard layouts that put it on a letter key do.
constexpr std::uint8_t grey_key_scans[] = {
    0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53,  // Home to Del
    0x73, 0x74, 0x75, 0x76, 0x77, 0x84,                          // Ctrl-Left to Ctrl-PgUp
    0x8D, 0x91, 0x92, 0x93,                                      // Ctrl-Up, -Down, -Ins, -Del
};

constexpr std::array<bool, 256> make_grey_table() {
  std::array<bool, 256> t{};
  for (const std::uint8_t scan : grey_key_scans) t[scan] = true;
  return t;
}

constexpr Table byte_table = make_byte_table();
constexpr Table character_table = make_character_table();
constexpr Table scan_table = make_scan_table();
constexpr std::array<bool, 256> grey_table = make_grey_table();

// A character joins the type-ahead group; a full group is entered first.
void take_character(EditState& s, std::uint8_t ch) {
  if (s.group.length == type_ahead_capacity) enter_group(s);
  s.group.append(ch);
}

void mark_changed(EditState& s, std::uint16_t from) {
  if (from < s.changed_from) s.changed_from = from;
}

void delete_at(EditState& s, std::uint16_t at) {
  for (std::uint16_t i = at; i + 1 < s.line.length; ++i) s.line.chars[i] = s.line.chars[i + 1];
  --s.line.length;
  mark_changed(s, at);
}

void move_to_end(EditState& s) {
  // The part after the cursor is written again on the way to the end.
  if (s.cursor < s.line.length) mark_changed(s, s.cursor);
  s.cursor = s.line.length;
}

void enter_spaces(EditState& s, std::uint16_t count) {
  std::uint8_t spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  enter_chars(s, spaces, count);
}

// ---- The commands -------------------------------------------------------------------------

void cmd_end_reply(EditState& s) {
  move_to_end(s);
  s.finished = true;
}

void cmd_break(EditState& s) {
  move_to_end(s);
  s.broke = true;
}

void cmd_backspace(EditState& s) {
  if (s.line.length == 0) return;
  if (s.cursor == 0) {
    delete_at(s, 0);
    return;
  }
  --s.cursor;
  delete_at(s, s.cursor);
}

void cmd_delete(EditState& s) {
  if (s.cursor < s.line.length) delete_at(s, s.cursor);
}

void cmd_tab(EditState& s) { enter_spaces(s, static_cast<std::uint16_t>(8 - s.cursor % 8)); }

void cmd_switch_insert(EditState& s) { s.insert = !s.insert; }

void cmd_right(EditState& s) {
  if (s.cursor < s.line.length) {
    ++s.cursor;
    return;
  }
  enter_spaces(s, 1);
}

void cmd_left(EditState& s) {
  if (s.cursor > 0) --s.cursor;
}

void cmd_word_right(EditState& s) {
  std::uint16_t i = s.cursor;
  while (i < s.line.length && is_word_char(s.line.chars[i])) ++i;
  while (i < s.line.length && !is_word_char(s.line.chars[i])) ++i;
  s.cursor = i;
}

void cmd_word_left(EditState& s) {
  std::uint16_t i = s.cursor;
  while (i > 0 && !is_word_char(s.line.chars[i - 1])) --i;
  while (i > 0 && is_word_char(s.line.chars[i - 1])) --i;
  s.cursor = i;
}

void cmd_home(EditState& s) { s.cursor = 0; }

void cmd_end(EditState& s) { s.cursor = s.line.length; }

void cmd_erase_to_end(EditState& s) {
  if (s.cursor == s.line.length) return;
  s.line.length = s.cursor;
  mark_changed(s, s.cursor);
}

void cmd_erase_all(EditState& s) {
  if (s.line.length != 0) mark_changed(s, 0);
  s.line.length = 0;
  s.cursor = 0;
}

void cmd_nothing(EditState&) {}

void cmd_function_keys(EditState& s) { s.toggle_function_keys = true; }

enum class InsertRule : std::uint8_t { kept, off, switched };

struct EditingCommand {
  std::uint8_t code;
  InsertRule insert;  // what the command does to insert mode before it runs
  void (*run)(EditState&);
};

// Searched in order, so the two that end every line of redirected input come first.
constexpr EditingCommand commands[] = {
    {edit_code::enter, InsertRule::off, cmd_end_reply},       // Enter: end the reply
    {edit_code::nothing, InsertRule::off, cmd_nothing},       // Ctrl-Enter, a line feed
    {edit_code::backspace, InsertRule::kept, cmd_backspace},  // delete before the cursor
    {edit_code::del, InsertRule::kept, cmd_delete},           // delete under the cursor
    {edit_code::tab, InsertRule::kept, cmd_tab},              // spaces to the next multiple of 8
    {edit_code::insert, InsertRule::switched, cmd_switch_insert},  // Ins: insert mode on or off
    {edit_code::right, InsertRule::off, cmd_right},                // right, or a space at the end
    {edit_code::left, InsertRule::off, cmd_left},                  // left
    {edit_code::word_right, InsertRule::off, cmd_word_right},      // to the next word
    {edit_code::word_left, InsertRule::off, cmd_word_left},        // to the word before
    {edit_code::home, InsertRule::off, cmd_home},                  // to position 0
    {edit_code::end, InsertRule::off, cmd_end},                    // to the end
    {edit_code::erase_to_end, InsertRule::off, cmd_erase_to_end},  // erase from the cursor on
    {edit_code::erase_all, InsertRule::off, cmd_erase_all},        // Esc: erase the reply
    {edit_code::function_keys, InsertRule::kept, cmd_function_keys},  // Ctrl-T
    {edit_code::brk, InsertRule::off, cmd_break},                     // Ctrl-C, Ctrl-Break
};

// On a host a command is found by its code in an index made from the list; the DOS build
// searches the list and keeps its data small.
constexpr bool indexed_commands = hosted_fast_paths;
constexpr std::size_t command_codes = 128;

// The command of a code as the list gives it: its first row with that code.
constexpr const EditingCommand* search_commands(std::uint8_t code) {
  for (const EditingCommand& c : commands)
    if (c.code == code) return &c;
  return nullptr;
}

// For each code below 128, 1 + the place in the list of its first row, or 0 for none.
constexpr std::array<std::uint8_t, command_codes> make_command_index() {
  std::array<std::uint8_t, command_codes> index{};
  for (std::size_t i = sizeof commands / sizeof commands[0]; i-- != 0;)
    index[commands[i].code] = static_cast<std::uint8_t>(i + 1);
  return index;
}

constexpr std::array<std::uint8_t, command_codes> command_index = make_command_index();

constexpr const EditingCommand* find_indexed(std::uint8_t code) {
  if (code >= command_codes || command_index[code] == 0) return nullptr;
  return &commands[command_index[code] - 1];
}

// Every code names one command, each below the index's end, and the index finds for every code
// the row that the search finds: the two ways give the same command.
constexpr bool index_agrees_with_list() {
  for (const EditingCommand& c : commands) {
    if (c.code >= command_codes || search_commands(c.code) != &c) return false;
  }
  for (unsigned code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    if (find_indexed(byte) != search_commands(byte)) return false;
  }
  return true;
}
static_assert(index_agrees_with_list(), "two commands for a code, or the index and list apart");

const EditingCommand* find_command(std::uint8_t code) {
  if constexpr (indexed_commands) return find_indexed(code);
  return search_commands(code);
}

// Inline where it is used: the 16-bit build calls it from apply_key alone, where a call of its
// own would only add code, and the host's run of redirected input makes no call for it per key.
[[gnu::always_inline]] inline void run_command(EditState& s, std::uint8_t code) {
  const EditingCommand* c = find_command(code);
  if (c == nullptr) return;
  if (c->insert == InsertRule::off) s.insert = false;
  c->run(s);
}

// What a byte of redirected input does to a reply that has only begun, for take_plain_reply:
// a character, nothing (no key that runs a command, switches insert mode on or rings), the end
// of the reply, or something else.
enum class InputRole : std::uint8_t { other, character, nothing, end };

constexpr InputRole role_of(KeyAction action) {
  if (action.kind == KeyKind::character) return InputRole::character;
  if (action.kind == KeyKind::ignored) return InputRole::nothing;
  if (action.kind != KeyKind::editing) return InputRole::other;
  for (const EditingCommand& c : commands) {
    if (c.code != action.code) continue;
    if (c.run == cmd_end_reply) return InputRole::end;
    if (c.run == cmd_nothing && c.insert != InsertRule::switched) return InputRole::nothing;
  }
  return InputRole::other;
}

constexpr std::array<InputRole, 256> make_input_roles() {
  std::array<InputRole, 256> roles{};
  for (int b = 0; b < 256; ++b) roles[b] = role_of(byte_table[b]);
  return roles;
}

constexpr std::array<InputRole, 256> input_roles = make_input_roles();

}  // namespace

KeyAction classify_key(Key key) {
  // Keys without a character come with code 0, or E0h for the grey keys of an enhanced
  // keyboard; E0h with any other scan code (0 from Alt and the keypad) is the character 224.
  const bool extended = key.ch == 0 || (key.ch == 0xE0 && grey_table[key.scan]);
  return extended ? scan_table[key.scan] : character_table[key.ch];
}

KeyAction classify_input_byte(std::uint8_t byte) { return byte_table[byte]; }

bool is_word_char(std::uint8_t ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

void enter_chars(EditState& s, const std::uint8_t* chars, std::uint16_t count) {
  if (count == 0) return;
  if (s.line.length_after_put(s.cursor, count, s.insert) > max_reply_length) {
    ++s.bells;
    return;
  }
  s.line.put(s.cursor, chars, count, s.insert);
  mark_changed(s, s.cursor);
  s.cursor = static_cast<std::uint16_t>(s.cursor + count);
}

void enter_group(EditState& s) {
  enter_chars(s, s.group.chars, s.group.length);
  s.group.length = 0;
}

namespace {

// One key, as apply_key and apply_input act on it.
[[gnu::always_inline]] inline void act_on_key(EditState& s, KeyAction action) {
  switch (action.kind) {
    case KeyKind::character:
      take_character(s, action.code);
      return;
    case KeyKind::editing:
      enter_group(s);
      run_command(s, action.code);
      return;
    case KeyKind::rejected:
      enter_group(s);
      ++s.bells;
      return;
    case KeyKind::function_key:
      enter_group(s);
      return;
    case KeyKind::ignored:
      return;
  }
}

// apply_input() leaves the bells to be rung once this many wait: the count is a byte.
constexpr std::uint8_t bells_rung_at = 240;

// Every byte from 32 up is a character, so a run of characters is found by looking for the
// bytes below 32 alone.
constexpr bool all_from_32_characters = [] {
  for (int b = 32; b < 256; ++b)
    if (byte_table[b].kind != KeyKind::character) return false;
  return true;
}();
static_assert(all_from_32_characters);

// A high bit for each byte of `word` below 32 (and perhaps for bytes after such a one).
constexpr std::uint64_t below_32(std::uint64_t word) {
  return (word - 0x2020202020202020) & ~word & 0x8080808080808080;
}

// Where the run of characters that begins at `from` ends: the first byte from there that is no
// character, or the end. Sixteen bytes at a time while none of them is below 32; kept out of
// line, where its few registers stay its own.
[[gnu::noinline]] std::size_t end_of_characters(std::span<const std::uint8_t> bytes,
                                                std::size_t from) {
  constexpr std::size_t step = 16;
  const std::uint8_t* const at = bytes.data();
  std::size_t i = from;
  for (;;) {
    for (; i + step <= bytes.size(); i += step) {
      std::uint64_t words[2];
      __builtin_memcpy(words, at + i, step);
      if ((below_32(words[0]) | below_32(words[1])) != 0) break;
    }
    const std::size_t stop = i + step < bytes.size() ? i + step : bytes.size();
    for (; i < stop; ++i)
      if (byte_table[at[i]].kind != KeyKind::character) return i;
    if (i == bytes.size()) return i;
  }
}

// A character that finds the group full where a full group cannot be entered: it and the
// characters after it are taken as one by one, where every 16 of them ring once and leave the
// line as it is. Only the characters of the group left at the end are kept; the others would be
// refused before anything reads them. Returns where the run ends.
std::size_t refuse_run(EditState& s, std::span<const std::uint8_t> bytes, std::size_t from) {
  // No more than the state's count holds before it is rung.
  const std::size_t room = s.bells < bells_rung_at ? bells_rung_at - s.bells : 1;
  const std::size_t most = from + room * type_ahead_capacity;
  const std::size_t end =
      end_of_characters(bytes.first(most < bytes.size() ? most : bytes.size()), from);
  const std::size_t held = type_ahead_capacity - 1 + (end - from);
  s.bells = static_cast<std::uint16_t>(s.bells + held / type_ahead_capacity);
  s.group.length = static_cast<std::uint8_t>(held % type_ahead_capacity + 1);
  const std::uint8_t* kept = bytes.data() + end - s.group.length;
  for (std::uint8_t i = 0; i < s.group.length; ++i) s.group.chars[i] = byte_table[kept[i]].code;
  return end;
}

}  // namespace

void apply_key(EditState& s, KeyAction action) { act_on_key(s, action); }

std::size_t apply_input(EditState& s, std::span<const std::uint8_t> bytes) {
  for (std::size_t taken = 0; taken < bytes.size();) {
    const KeyAction action = byte_table[bytes[taken++]];
    if (action.kind == KeyKind::character) {
      // Past the limit a long run costs what finding its end costs.
      if (s.group.length == type_ahead_capacity &&
          s.line.length_after_put(s.cursor, type_ahead_capacity, s.insert) > max_reply_length) {
        taken = refuse_run(s, bytes, taken - 1);
        if (s.bells >= bells_rung_at) return taken;
        continue;
      }
      take_character(s, action.code);
      continue;
    }
    act_on_key(s, action);
    if (s.finished | s.broke | s.toggle_function_keys | (s.bells >= bells_rung_at)) return taken;
  }
  return bytes.size();
}

// From a new state, characters that fit go into the group and from it into the line 16 at a time
// with no refusal, so the line is the characters; the keys before them find nothing to enter and
// leave insert mode off.
std::size_t take_plain_reply(std::span<const std::uint8_t> bytes, ReplyLine& line) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  InputRole role = InputRole::nothing;
  while (role == InputRole::nothing) {
    if (at == end) return 0;
    role = input_roles[*at++];
  }
  line.length = 0;
  while (role == InputRole::character) {
    if (line.length == max_reply_length || at == end) return 0;
    line.append(at[-1]);
    role = input_roles[*at++];
  }
  if (role != InputRole::end) return 0;
  return static_cast<std::size_t>(at - bytes.data());
}

}  // namespace kelvn
