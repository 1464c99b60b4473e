// The keyboard of a terminal read as the PC keyboard: the byte sequences that terminals send
// (xterm and its descendants, VTE, tmux and screen, the Linux console, rxvt) decoded into the
// key codes of the BIOS keyboard service, a character code and a scan code.
//
// Plain characters come with the scan code of their key on a US keyboard; a UTF-8 character
// becomes its PC character-set byte with scan code 0, as Alt and the numeric keypad give it, or
// is ignored when the set has no such character. The grey cursor keys come as E0h and their
// scan code when the enhanced functions are asked for, and keys that only the enhanced keyboard
// has (F11, F12, Ctrl-Up, Alt with a cursor key, ...) are dropped without them, as the BIOS
// drops them. A lone Esc is told from the start of a sequence by the caller: it passes
// `more_may_follow` until a short time without further bytes has passed. Alt with a key that
// sends a control code, a blank, Esc or a character beyond ASCII comes as Esc and that key: one
// key that the PC keyboard gives the editor as nothing (ignored), never Esc and then the key.
// The numeric keypad in application mode types what the PC's keypad types with Num Lock on.
// The answers of the terminal to the program's queries are no keys and are skipped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace kelvn::posix {

struct Decoded {
  enum class Kind : std::uint8_t {
    key,         // `key` was typed; `length` bytes make it
    ignored,     // `length` bytes make a key that the PC keyboard does not give
    incomplete,  // the bytes so far begin a longer sequence; wait for more
  };
  Kind kind = Kind::incomplete;
  Key key{};
  std::size_t length = 0;
};

// Decodes the first key of `input`. With `more_may_follow`, a prefix of a longer sequence is
// reported incomplete; without it, it is taken as typed (a lone Esc, or Esc and what follows).
Decoded decode_key(std::span<const std::uint8_t> input, bool more_may_follow, bool enhanced);

// A terminal's answer to one of the program's queries, at the start of the input: its cursor
// style (DECRQSS for DECSCUSR), the state of a DEC private mode (DECRQM) or its device
// attributes (DA1, which every terminal answers and so marks the end of the answers). The key
// decoder skips these as keys of no use.
struct Answer {
  enum class Kind : std::uint8_t {
    none,          // no answer here (a key, or not complete yet)
    cursor_style,  // `value` is the DECSCUSR parameter, 0 to 6
    mode,          // `mode` is the private mode's number, `value` its DECRQM state, 0 to 4
    refused,       // the terminal does not know the query (or gave a style it has no number for)
    attributes,
  };
  Kind kind = Kind::none;
  int value = 0;
  std::size_t length = 0;
  int mode = 0;
};
Answer decode_answer(std::span<const std::uint8_t> input);

// How the start of `input`, a sequence not yet whole, stands to the terminal's answers, which a
// slow link may bring in parts: their bytes are never to be typed.
enum class AnswerStart : std::uint8_t {
  none,   // no answer begins so
  maybe,  // an answer or a key: Esc, Esc [, or Esc P and what follows it
  only,   // an answer and no key: Esc [ ?, Esc P 0 $ or Esc P 1 $
};
AnswerStart answer_start(std::span<const std::uint8_t> input);

}  // namespace kelvn::posix
