#include "platform/posix/key_decoder.h"

#include <array>
#include <string_view>

#include "platform/pc_keyboard.h"
#include "platform/posix/cp437.h"

namespace kelvn::posix {
namespace {

using Bytes = std::span<const std::uint8_t>;

// ---- The PC side: keys without a character, by their make codes ----------------------------

enum class Pc : std::uint8_t {
  up,
  down,
  left,
  right,
  home,
  end,
  ins,
  del,
  pgup,
  pgdn,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  shift_tab,
  count,
};

enum Modifier : std::uint8_t { plain = 0, shift = 1, ctrl = 2, alt = 3 };

// The PC key each sequence names; its BIOS codes in each shift state are the PC keyboard's.
struct PcKey {
  std::uint8_t make;
  bool grey;  // the cursor keys of terminals are the enhanced keyboard's grey ones
};

constexpr std::array<PcKey, static_cast<int>(Pc::count)> pc_keys = {{
    {0x48, true},   // Up
    {0x50, true},   // Down
    {0x4B, true},   // Left
    {0x4D, true},   // Right
    {0x47, true},   // Home
    {0x4F, true},   // End
    {0x52, true},   // Ins
    {0x53, true},   // Del
    {0x49, true},   // PgUp
    {0x51, true},   // PgDn
    {0x3B, false},  // F1
    {0x3C, false},  // F2
    {0x3D, false},  // F3
    {0x3E, false},  // F4
    {0x3F, false},  // F5
    {0x40, false},  // F6
    {0x41, false},  // F7
    {0x42, false},  // F8
    {0x43, false},  // F9
    {0x44, false},  // F10
    {0x57, false},  // F11
    {0x58, false},  // F12
    {0x0F, false},  // Shift-Tab: the Tab key, with Shift whatever else is held
}};

Decoded key_of(Key k, std::size_t length) { return {Decoded::Kind::key, k, length}; }
Decoded ignored(std::size_t length) { return {Decoded::Kind::ignored, {}, length}; }
Decoded incomplete() { return {}; }

Decoded pc_key(Pc id, Modifier m, bool enhanced, std::size_t length) {
  const PcKey& k = pc_keys[static_cast<int>(id)];
  Keystroke stroke;
  stroke.make = k.make;
  stroke.grey = k.grey;
  stroke.shift = m == shift || id == Pc::shift_tab;
  stroke.ctrl = m == ctrl;
  stroke.alt = m == alt;
  // The standard functions pass over keys that the 84-key keyboard lacks.
  const std::optional<Key> key = bios_key(stroke, enhanced);
  return key ? key_of(*key, length) : ignored(length);
}

// ---- Single bytes -----------------------------------------------------------------------------

// The keys that give the control codes, with their scan codes. Terminals send 7Fh for the
// Backspace key and 08h for Ctrl-H; Enter arrives as a carriage return.
constexpr std::array<Key, 32> control_keys = {{
    {0x00, 0x03},  // Ctrl-2
    {0x01, 0x1E},  // Ctrl-A
    {0x02, 0x30},  // Ctrl-B
    {0x03, 0x2E},  // Ctrl-C
    {0x04, 0x20},  // Ctrl-D
    {0x05, 0x12},  // Ctrl-E
    {0x06, 0x21},  // Ctrl-F
    {0x07, 0x22},  // Ctrl-G
    {0x08, 0x23},  // Ctrl-H
    {0x09, 0x0F},  // Tab
    {0x0A, 0x24},  // Ctrl-J, which terminals also send for Ctrl-Enter
    {0x0B, 0x25},  // Ctrl-K
    {0x0C, 0x26},  // Ctrl-L
    {0x0D, 0x1C},  // Enter
    {0x0E, 0x31},  // Ctrl-N
    {0x0F, 0x18},  // Ctrl-O
    {0x10, 0x19},  // Ctrl-P
    {0x11, 0x10},  // Ctrl-Q
    {0x12, 0x13},  // Ctrl-R
    {0x13, 0x1F},  // Ctrl-S
    {0x14, 0x14},  // Ctrl-T
    {0x15, 0x16},  // Ctrl-U
    {0x16, 0x2F},  // Ctrl-V
    {0x17, 0x11},  // Ctrl-W
    {0x18, 0x2D},  // Ctrl-X
    {0x19, 0x15},  // Ctrl-Y
    {0x1A, 0x2C},  // Ctrl-Z
    {0x1B, 0x01},  // Esc
    {0x1C, 0x2B},  // Ctrl-backslash
    {0x1D, 0x1B},  // Ctrl-]
    {0x1E, 0x07},  // Ctrl-6
    {0x1F, 0x0C},  // Ctrl-minus
}};
constexpr Key backspace_key = {0x08, 0x0E};

// The US keyboard: each key with its unshifted and shifted character and its scan code.
struct TypingKey {
  char plain;
  char shifted;
  std::uint8_t scan;
};
constexpr TypingKey typing_keys[] = {
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},
    {'h', 'H', 0x23},  {'j', 'J', 0x24},  {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},  {' ', ' ', 0x39},
};

const TypingKey* typing_key(std::uint8_t ch) {
  for (const TypingKey& k : typing_keys)
    if (k.plain == static_cast<char>(ch) || k.shifted == static_cast<char>(ch)) return &k;
  return nullptr;
}

Decoded printable(std::uint8_t ch) {
  const TypingKey* k = typing_key(ch);
  return key_of({ch, k ? k->scan : std::uint8_t{0}}, 1);
}

// Alt with a letter, a top-row digit, minus or equals: Esc and the key, as terminals send Alt,
// with the key's Alt code. Alt with any other key (punctuation, or what Shift made of a digit)
// gives nothing, as the standard functions have it, whichever functions are asked for.
Decoded alt_key(std::uint8_t ch) {
  const TypingKey* k = typing_key(ch);
  const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  if (k == nullptr || (k->plain != static_cast<char>(ch) && !letter)) return ignored(2);
  Keystroke stroke;
  stroke.make = k->scan;
  stroke.alt = true;
  const std::optional<Key> key = bios_key(stroke, false);
  return key ? key_of(*key, 2) : ignored(2);
}

Decoded utf8(Bytes in, bool more_may_follow) {
  const std::uint8_t lead = in[0];
  std::size_t need = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    need = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 4;
    cp = lead & 0x07;
  } else {
    return ignored(1);  // a stray continuation byte, or a terminal not speaking UTF-8
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= in.size()) return more_may_follow ? incomplete() : ignored(i);
    if ((in[i] & 0xC0) != 0x80) return ignored(i);
    cp = (cp << 6) | (in[i] & 0x3F);
  }
  const auto byte = cp437_from_unicode(cp);
  if (!byte) return ignored(need);
  return key_of({*byte, 0x00}, need);
}

// ---- Escape sequences ---------------------------------------------------------------------------

// A control sequence as read: ESC [ or ESC O, up to two numeric parameters and a final byte.
struct Sequence {
  std::uint8_t introducer = 0;  // '[' or 'O'
  int p1 = -1;                  // -1 when absent
  int p2 = -1;
  std::uint8_t final = 0;
};

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 (Meta 8 counts as Alt). The PC
// keyboard lets Alt win over Ctrl, and Ctrl over Shift.
Modifier xterm_modifier(int p) {
  if (p < 2) return plain;
  const int bits = p - 1;
  if (bits & (2 | 8)) return alt;
  if (bits & 4) return ctrl;
  return shift;
}

// Keys named by a number and a final '~' (or rxvt's '^' for Ctrl, '$' for Shift, '@' for both).
struct TildeKey {
  int number;
  Pc key;
  Modifier implied;  // the rxvt and Linux console send shifted F3 to F10 as numbers of their own
};
constexpr TildeKey tilde_keys[] = {
    {1, Pc::home, plain}, {2, Pc::ins, plain},  {3, Pc::del, plain},  {4, Pc::end, plain},
    {5, Pc::pgup, plain}, {6, Pc::pgdn, plain}, {7, Pc::home, plain}, {8, Pc::end, plain},
    {11, Pc::f1, plain},  {12, Pc::f2, plain},  {13, Pc::f3, plain},  {14, Pc::f4, plain},
    {15, Pc::f5, plain},  {17, Pc::f6, plain},  {18, Pc::f7, plain},  {19, Pc::f8, plain},
    {20, Pc::f9, plain},  {21, Pc::f10, plain}, {23, Pc::f11, plain}, {24, Pc::f12, plain},
    {25, Pc::f3, shift},  {26, Pc::f4, shift},  {28, Pc::f5, shift},  {29, Pc::f6, shift},
    {31, Pc::f7, shift},  {32, Pc::f8, shift},  {33, Pc::f9, shift},  {34, Pc::f10, shift},
};

// Keys named by their final byte after ESC [ or ESC O. Lower-case arrows are rxvt's: Shift
// after ESC [, Ctrl after ESC O.
struct LetterKey {
  std::uint8_t final;
  Pc key;
  Modifier csi_implied;
  Modifier ss3_implied;
};
constexpr LetterKey letter_keys[] = {
    {'A', Pc::up, plain, plain},        {'B', Pc::down, plain, plain},
    {'C', Pc::right, plain, plain},     {'D', Pc::left, plain, plain},
    {'H', Pc::home, plain, plain},      {'F', Pc::end, plain, plain},
    {'P', Pc::f1, plain, plain},        {'Q', Pc::f2, plain, plain},
    {'R', Pc::f3, plain, plain},        {'S', Pc::f4, plain, plain},
    {'Z', Pc::shift_tab, plain, plain}, {'a', Pc::up, shift, ctrl},
    {'b', Pc::down, shift, ctrl},       {'c', Pc::right, shift, ctrl},
    {'d', Pc::left, shift, ctrl},
};

Modifier stronger(Modifier a, Modifier b) { return a > b ? a : b; }

// The numeric keypad in application mode, ESC O and a final byte: the keys type what the PC's
// keypad types with Num Lock on, with its scan codes; the grey / and Enter of the enhanced
// keyboard come as E0h in place of their scan code with the enhanced functions.
struct KeypadKey {
  std::uint8_t final;
  std::uint8_t ch;
  std::uint8_t scan;
  bool grey;
};
constexpr KeypadKey keypad_keys[] = {
    {'M', 0x0D, 0x1C, true},  // Enter
    {'j', '*', 0x37, false},  // *
    {'k', '+', 0x4E, false},  // +
    {'l', ',', 0x33, false},  // the comma of a VT keypad: the PC's comma key
    {'m', '-', 0x4A, false},  // -
    {'n', '.', 0x53, false},  // .
    {'o', '/', 0x35, true},   // /
    {'p', '0', 0x52, false},  // 0, the Ins key's place
    {'q', '1', 0x4F, false},  // 1, End
    {'r', '2', 0x50, false},  // 2, Down
    {'s', '3', 0x51, false},  // 3, PgDn
    {'t', '4', 0x4B, false},  // 4, Left
    {'u', '5', 0x4C, false},  // 5, the middle
    {'v', '6', 0x4D, false},  // 6, Right
    {'w', '7', 0x47, false},  // 7, Home
    {'x', '8', 0x48, false},  // 8, Up
    {'y', '9', 0x49, false},  // 9, PgUp
    {'X', '=', 0x0D, false},  // the equals of xterm's keypad: the PC's equals key
};

Decoded keypad(const Sequence& q, bool enhanced, std::size_t length) {
  // With a modifier a keypad key gives codes of its own on the PC, none of them in use here.
  if (q.p1 >= 0 || q.p2 >= 0) return ignored(length);
  for (const KeypadKey& k : keypad_keys) {
    if (k.final != q.final) continue;
    return key_of({k.ch, static_cast<std::uint8_t>(k.grey && enhanced ? 0xE0 : k.scan)}, length);
  }
  return ignored(length);
}

Decoded from_sequence(const Sequence& q, std::size_t length, bool enhanced) {
  const bool numbered = q.final == '~' || q.final == '^' || q.final == '$' || q.final == '@';
  if (q.introducer == '[' && numbered) {
    Modifier m = xterm_modifier(q.p2);
    if (q.final == '^' || q.final == '@') m = stronger(m, ctrl);
    if (q.final == '$') m = stronger(m, shift);
    for (const TildeKey& k : tilde_keys)
      if (k.number == q.p1) return pc_key(k.key, stronger(m, k.implied), enhanced, length);
    return ignored(length);
  }
  for (const LetterKey& k : letter_keys) {
    if (k.final != q.final) continue;
    // ESC O P is F1, but ESC [ P without parameters is no key of these terminals.
    if (q.introducer == '[' && k.key >= Pc::f1 && k.key <= Pc::f4 && q.p1 < 0) break;
    // The modifier is the second parameter (ESC [ 1 ; 5 D), or the only one (ESC O 5 D, and
    // the old rxvt form ESC [ 5 D).
    const int mod = q.p2 >= 0 ? q.p2 : q.p1;
    const Modifier implied = q.introducer == '[' ? k.csi_implied : k.ss3_implied;
    return pc_key(k.key, stronger(xterm_modifier(mod), implied), enhanced, length);
  }
  if (q.introducer == 'O') return keypad(q, enhanced, length);
  return ignored(length);
}

// Terminals' answers to queries (ESC [ ? 64 ; 1 ; 2 ; 6 ; ... c) are the longest.
constexpr std::size_t longest_sequence = 64;
// Terminal answers in control strings are short; a longer one is cut there and the rest read.
constexpr std::size_t longest_string = 64;

Decoded escape(Bytes in, bool more_may_follow, bool enhanced);

// ESC [ or ESC O and the rest: parameters (digits and ';'), then a final byte. rxvt ends some
// sequences with '$', which is an intermediate byte by the standard; it is taken as final here.
Decoded control_sequence(Bytes in, bool more_may_follow, bool enhanced) {
  Sequence q;
  q.introducer = in[1];
  std::size_t i = 2;
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (q.introducer == '[' && i < in.size() && in[i] == '[') {
    if (i + 1 >= in.size()) return more_may_follow ? incomplete() : ignored(in.size());
    const std::uint8_t f = in[i + 1];
    if (f >= 'A' && f <= 'E')
      return pc_key(static_cast<Pc>(static_cast<int>(Pc::f1) + (f - 'A')), plain, enhanced, 4);
    return ignored(4);
  }
  int* param = &q.p1;
  bool odd = false;  // sub-parameters, private markers and the like: no key of ours
  bool private_marker = false;
  for (; i < in.size() && i < longest_sequence; ++i) {
    const std::uint8_t b = in[i];
    // A mode report (ESC [ ? 66 ; 2 $ y) has '$' as the intermediate byte the standard makes
    // it; the rxvt keys that end with '$' have no private marker.
    if (b == '$' && private_marker) continue;
    if (b >= '0' && b <= '9') {
      // Numbers beyond any key's are clamped; no key has one.
      *param = (*param < 0 ? 0 : *param) * 10 + (b - '0');
      if (*param > 9999) *param = 9999;
    } else if (b == ';') {
      if (param == &q.p2) odd = true;
      param = &q.p2;
    } else if (b >= 0x3C && b <= 0x3F) {
      odd = true;
      private_marker = true;
    } else if (b == ':') {
      odd = true;
    } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
      q.final = b;
      if (odd) return ignored(i + 1);
      return from_sequence(q, i + 1, enhanced);
    } else if (b >= 0x20 && b <= 0x2F) {
      odd = true;
    } else {
      // Not a sequence after all: a lone Esc, and the rest is read on its own.
      return key_of(control_keys[0x1B], 1);
    }
  }
  if (i >= longest_sequence) return ignored(i);
  return more_may_follow ? incomplete() : key_of(control_keys[0x1B], 1);
}

// A device control string, ESC P ... ESC \: a terminal's answer to a query (its cursor style,
// say), which may come late, after the query's wait. It is no key, and none of its bytes are.
Decoded control_string(Bytes in, bool more_may_follow) {
  for (std::size_t i = 2; i < in.size() && i < longest_string; ++i) {
    if (in[i] == 0x07) return ignored(i + 1);  // some terminals end it with BEL
    if (in[i] != 0x1B || i + 1 >= in.size()) continue;
    if (in[i + 1] == '\\') return ignored(i + 2);
    // An Esc that ends no string begins the next key; before any byte of a string, the Esc
    // and P were Alt-P.
    return i == 2 ? alt_key('P') : ignored(i);
  }
  if (in.size() >= longest_string) return ignored(longest_string);
  return more_may_follow ? incomplete() : ignored(in.size());
}

// Esc, then Esc: Alt-Esc, or rxvt's Alt with a key that has a sequence (ESC ESC [ D). The PC
// gives neither to the editor; both are one key, so the Esc does not erase the reply.
Decoded alt_escape(Bytes in, bool more_may_follow, bool enhanced) {
  if (in.size() < 3) return more_may_follow ? incomplete() : ignored(2);
  // The second Esc begins no sequence: Alt-Esc, and what follows is a key of its own.
  if (in[2] != '[' && in[2] != 'O') return ignored(2);
  const Decoded inner = escape(in.subspan(1), more_may_follow, enhanced);
  if (inner.kind == Decoded::Kind::incomplete) return inner;
  if (inner.kind == Decoded::Kind::key && inner.length == 1) return ignored(2);
  return ignored(inner.length + 1);
}

Decoded escape(Bytes in, bool more_may_follow, bool enhanced) {
  if (in.size() < 2) return more_may_follow ? incomplete() : key_of(control_keys[0x1B], 1);
  const std::uint8_t next = in[1];
  if (next == '[' || next == 'O') {
    // Alt-[ and Alt-O alone look like the start of a sequence; the wait tells them apart.
    if (in.size() == 2 && !more_may_follow) return next == 'O' ? alt_key(next) : ignored(2);
    return control_sequence(in, more_may_follow, enhanced);
  }
  if (next == 'P' && (in.size() > 2 || more_may_follow)) return control_string(in, more_may_follow);
  if (next >= 0x21 && next <= 0x7E) return alt_key(next);
  if (next == 0x1B) return alt_escape(in, more_may_follow, enhanced);
  if (next >= 0x80) {
    // Alt with a character beyond ASCII: one key, of no use to the editor.
    const Decoded ch = decode_key(in.subspan(1), more_may_follow, enhanced);
    return ch.kind == Decoded::Kind::incomplete ? ch : ignored(ch.length + 1);
  }
  // Alt with a key that sends a control code or a blank (Alt-Enter is ESC CR, Alt-Backspace
  // ESC DEL, Alt-Tab ESC HT): one key that the PC keyboard gives the editor as nothing.
  return ignored(2);
}

}  // namespace

Decoded decode_key(Bytes in, bool more_may_follow, bool enhanced) {
  if (in.empty()) return incomplete();
  const std::uint8_t b = in[0];
  if (b == 0x1B) return escape(in, more_may_follow, enhanced);
  if (b < 0x20) return key_of(control_keys[b], 1);
  if (b == 0x7F) return key_of(backspace_key, 1);
  if (b < 0x80) return printable(b);
  return utf8(in, more_may_follow);
}

}  // namespace kelvn::posix

namespace kelvn::posix {
namespace {

bool begins_with(Bytes in, std::string_view prefix) {
  if (in.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (in[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  return true;
}

// The body of a valid DECRQSS answer for DECSCUSR: digits, a blank and q.
Answer cursor_style_answer(Bytes body, std::size_t length) {
  int value = 0;
  std::size_t i = 0;
  for (; i < body.size() && i < 2 && body[i] >= '0' && body[i] <= '9'; ++i)
    value = value * 10 + (body[i] - '0');
  const bool well_formed = i > 0 && begins_with(body.subspan(i), " q") && body.size() == i + 2;
  if (!well_formed || value > 6) return {Answer::Kind::refused, 0, length};
  return {Answer::Kind::cursor_style, value, length};
}

// The length of the terminator (ESC \ or BEL) that ends the control string `s`, or 0 when it
// has none.
std::size_t terminator_length(Bytes s) {
  if (s.back() == 0x07) return 1;
  if (s.size() >= 4 && s[s.size() - 2] == 0x1B && s.back() == '\\') return 2;
  return 0;
}

// Up to five digits of `s` from `i` on, as a number in `n`; false when there is none.
bool read_number(Bytes s, std::size_t& i, int& n) {
  const std::size_t start = i;
  for (n = 0; i < s.size() && i - start < 5 && s[i] >= '0' && s[i] <= '9'; ++i)
    n = n * 10 + (s[i] - '0');
  return i > start;
}

// The body of a DECRQM answer for a DEC private mode after ESC [ ?: the mode's number, ';',
// its state, "$y".
Answer mode_answer(Bytes body, std::size_t length) {
  int mode = 0;
  int state = 0;
  std::size_t i = 0;
  const bool well_formed = read_number(body, i, mode) && i < body.size() && body[i++] == ';' &&
                           read_number(body, i, state) && body.size() == i + 2 && body[i] == '$';
  if (!well_formed) return {Answer::Kind::refused, 0, length};
  return {Answer::Kind::mode, state, length, mode};
}

}  // namespace

Answer decode_answer(Bytes in) {
  if (in.size() < 3 || in[0] != 0x1B) return {};
  const Decoded d = decode_key(in, true, true);
  if (d.kind != Decoded::Kind::ignored) return {};
  const Bytes answer = in.first(d.length);
  if (begins_with(answer, "\x1b[?") && answer.back() == 'c')
    return {Answer::Kind::attributes, 0, d.length};
  if (begins_with(answer, "\x1b[?") && answer.back() == 'y')
    return mode_answer(answer.subspan(3), d.length);
  if (!begins_with(answer, "\x1bP")) return {};
  const std::size_t ending = terminator_length(answer);
  // A string cut short (by an Esc that ends no string, or at its longest) is no answer to read,
  // however far it got; the body is taken only between a whole prefix and a terminator.
  constexpr std::size_t prefix = 5;  // ESC P 1 $ r
  if (ending == 0 || answer.size() < prefix + ending || !begins_with(answer, "\x1bP1$r"))
    return {Answer::Kind::refused, 0, d.length};
  return cursor_style_answer(answer.subspan(prefix, answer.size() - prefix - ending), d.length);
}

AnswerStart answer_start(Bytes in) {
  if (in.empty() || in[0] != 0x1B) return AnswerStart::none;
  if (in.size() == 1) return AnswerStart::maybe;
  if (in[1] == '[') {
    if (in.size() == 2) return AnswerStart::maybe;
    return in[2] == '?' ? AnswerStart::only : AnswerStart::none;
  }
  if (in[1] != 'P') return AnswerStart::none;
  // A status string's answer: ESC P, then 1 (or 0 for a request the terminal refused) and $.
  const bool status = in.size() >= 4 && (in[2] == '0' || in[2] == '1') && in[3] == '$';
  return status ? AnswerStart::only : AnswerStart::maybe;
}

}  // namespace kelvn::posix
