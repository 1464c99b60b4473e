// The terminal key decoder: what the common terminals send for the keys of the reply editor,
// and the PC key codes they must become.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/key_decoder.h"

namespace {

using kelvn::Key;
using kelvn::posix::decode_key;
using kelvn::posix::Decoded;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct KeyCase {
  const char* what;
  std::string sent;
  Key plain;     // with the standard BIOS functions
  Key enhanced;  // with the enhanced ones
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, DecodeToThePcKeyCode) {
  const KeyCase& c = GetParam();
  for (const bool enhanced : {false, true}) {
    const Decoded d = decode_key(bytes(c.sent), true, enhanced);
    const Key want = enhanced ? c.enhanced : c.plain;
    ASSERT_EQ(d.kind, Decoded::Kind::key) << (enhanced ? "enhanced" : "standard");
    EXPECT_EQ(d.length, c.sent.size());
    EXPECT_EQ(d.key.ch, want.ch) << (enhanced ? "enhanced" : "standard");
    EXPECT_EQ(d.key.scan, want.scan) << (enhanced ? "enhanced" : "standard");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Keys,
    ::testing::Values(
        // The editing keys of the reply editor, as xterm, VTE and tmux send them.
        KeyCase{"Left", "\x1b[D", {0, 0x4B}, {0xE0, 0x4B}},
        KeyCase{"Right", "\x1b[C", {0, 0x4D}, {0xE0, 0x4D}},
        KeyCase{"Left in cursor-key mode", "\x1bOD", {0, 0x4B}, {0xE0, 0x4B}},
        KeyCase{"Ctrl-Left xterm", "\x1b[1;5D", {0, 0x73}, {0xE0, 0x73}},
        KeyCase{"Ctrl-Right xterm", "\x1b[1;5C", {0, 0x74}, {0xE0, 0x74}},
        KeyCase{"Ctrl-Left rxvt", "\x1bOd", {0, 0x73}, {0xE0, 0x73}},
        KeyCase{"Ctrl-Right old xterm", "\x1bO5C", {0, 0x74}, {0xE0, 0x74}},
        KeyCase{"Ctrl-Left old rxvt", "\x1b[5D", {0, 0x73}, {0xE0, 0x73}},
        KeyCase{"Ctrl-Right old rxvt", "\x1b[5C", {0, 0x74}, {0xE0, 0x74}},
        KeyCase{"Shift-Left rxvt", "\x1b[d", {0, 0x4B}, {0xE0, 0x4B}},
        KeyCase{"Home xterm", "\x1b[H", {0, 0x47}, {0xE0, 0x47}},
        KeyCase{"Home tmux and Linux", "\x1b[1~", {0, 0x47}, {0xE0, 0x47}},
        KeyCase{"Home rxvt", "\x1b[7~", {0, 0x47}, {0xE0, 0x47}},
        KeyCase{"End xterm", "\x1b[F", {0, 0x4F}, {0xE0, 0x4F}},
        KeyCase{"End cursor-key mode", "\x1bOF", {0, 0x4F}, {0xE0, 0x4F}},
        KeyCase{"End tmux and Linux", "\x1b[4~", {0, 0x4F}, {0xE0, 0x4F}},
        KeyCase{"End rxvt", "\x1b[8~", {0, 0x4F}, {0xE0, 0x4F}},
        KeyCase{"Ctrl-End xterm", "\x1b[1;5F", {0, 0x75}, {0xE0, 0x75}},
        KeyCase{"Ctrl-End tmux", "\x1b[4;5~", {0, 0x75}, {0xE0, 0x75}},
        KeyCase{"Ctrl-End rxvt", "\x1b[8^", {0, 0x75}, {0xE0, 0x75}},
        KeyCase{"Ins", "\x1b[2~", {0, 0x52}, {0xE0, 0x52}},
        KeyCase{"Del", "\x1b[3~", {0, 0x53}, {0xE0, 0x53}},
        KeyCase{"F1 xterm", "\x1bOP", {0, 0x3B}, {0, 0x3B}},
        KeyCase{"F1 rxvt", "\x1b[11~", {0, 0x3B}, {0, 0x3B}},
        KeyCase{"F1 Linux console", "\x1b[[A", {0, 0x3B}, {0, 0x3B}},
        KeyCase{"F5 Linux console", "\x1b[[E", {0, 0x3F}, {0, 0x3F}},
        KeyCase{"F10", "\x1b[21~", {0, 0x44}, {0, 0x44}},
        KeyCase{"Shift-F1 xterm", "\x1b[1;2P", {0, 0x54}, {0, 0x54}},
        KeyCase{"Ctrl-F5 xterm", "\x1b[15;5~", {0, 0x62}, {0, 0x62}},
        KeyCase{"Alt-F2 xterm", "\x1b[1;3Q", {0, 0x69}, {0, 0x69}},
        KeyCase{"Shift-F3 rxvt and Linux", "\x1b[25~", {0, 0x56}, {0, 0x56}},
        KeyCase{"Ctrl-F1 rxvt", "\x1b[11^", {0, 0x5E}, {0, 0x5E}},
        KeyCase{"Up", "\x1b[A", {0, 0x48}, {0xE0, 0x48}},
        KeyCase{"PgUp", "\x1b[5~", {0, 0x49}, {0xE0, 0x49}},
        KeyCase{"Ctrl-Home", "\x1b[1;5H", {0, 0x77}, {0xE0, 0x77}},
        KeyCase{"Ctrl-PgDn", "\x1b[6;5~", {0, 0x76}, {0xE0, 0x76}},
        KeyCase{"Shift-Tab", "\x1b[Z", {0, 0x0F}, {0, 0x0F}},
        // Single bytes.
        KeyCase{"Enter", "\r", {0x0D, 0x1C}, {0x0D, 0x1C}},
        KeyCase{"Backspace", "\x7f", {0x08, 0x0E}, {0x08, 0x0E}},
        KeyCase{"Ctrl-H", "\x08", {0x08, 0x23}, {0x08, 0x23}},
        KeyCase{"Tab", "\t", {0x09, 0x0F}, {0x09, 0x0F}},
        KeyCase{"Ctrl-C", "\x03", {0x03, 0x2E}, {0x03, 0x2E}},
        KeyCase{"Ctrl-T", "\x14", {0x14, 0x14}, {0x14, 0x14}},
        KeyCase{"Ctrl-Enter", "\n", {0x0A, 0x24}, {0x0A, 0x24}},
        KeyCase{"Ctrl-backslash", "\x1c", {0x1C, 0x2B}, {0x1C, 0x2B}},
        KeyCase{"Ctrl-2", std::string(1, '\0'), {0x00, 0x03}, {0x00, 0x03}},
        KeyCase{"a", "a", {'a', 0x1E}, {'a', 0x1E}}, KeyCase{"A", "A", {'A', 0x1E}, {'A', 0x1E}},
        KeyCase{"backslash", "\\", {'\\', 0x2B}, {'\\', 0x2B}},
        KeyCase{"space", " ", {' ', 0x39}, {' ', 0x39}},
        // Alt sends Esc first.
        KeyCase{"Alt-X", "\x1bx", {0, 0x2D}, {0, 0x2D}},
        KeyCase{"Alt-1",
                "\x1b"
                "1",
                {0, 0x78},
                {0, 0x78}},
        KeyCase{"Alt-equals", "\x1b=", {0, 0x83}, {0, 0x83}},
        // The numeric keypad in application mode types what the PC keypad types.
        KeyCase{"keypad Enter", "\x1bOM", {0x0D, 0x1C}, {0x0D, 0xE0}},
        KeyCase{"keypad 0", "\x1bOp", {'0', 0x52}, {'0', 0x52}},
        KeyCase{"keypad 7", "\x1bOw", {'7', 0x47}, {'7', 0x47}},
        KeyCase{"keypad 9", "\x1bOy", {'9', 0x49}, {'9', 0x49}},
        KeyCase{"keypad point", "\x1bOn", {'.', 0x53}, {'.', 0x53}},
        KeyCase{"keypad minus", "\x1bOm", {'-', 0x4A}, {'-', 0x4A}},
        KeyCase{"keypad plus", "\x1bOk", {'+', 0x4E}, {'+', 0x4E}},
        KeyCase{"keypad times", "\x1bOj", {'*', 0x37}, {'*', 0x37}},
        KeyCase{"keypad slash", "\x1bOo", {'/', 0x35}, {'/', 0xE0}},
        // UTF-8 characters become their PC bytes, as Alt and the keypad type them.
        KeyCase{"e acute", "\xc3\xa9", {0x82, 0}, {0x82, 0}},
        KeyCase{"box corner", "\xe2\x94\x8c", {0xDA, 0}, {0xDA, 0}},
        KeyCase{"house", "\xe2\x8c\x82", {0x7F, 0}, {0x7F, 0}}));

// Keys that only the enhanced keyboard has: the standard functions pass over them.
TEST(KeyDecoder, EnhancedOnlyKeysAreDroppedByTheStandardFunctions) {
  for (const char* sent : {"\x1b[23~", "\x1b[24~", "\x1b[1;5A", "\x1b[1;3D", "\x1b[3;5~"}) {
    const Decoded standard = decode_key(bytes(sent), true, false);
    EXPECT_EQ(standard.kind, Decoded::Kind::ignored) << sent + 1;
    EXPECT_EQ(standard.length, std::string(sent).size());
    EXPECT_EQ(decode_key(bytes(sent), true, true).kind, Decoded::Kind::key) << sent + 1;
  }
  EXPECT_EQ(decode_key(bytes("\x1b[23~"), true, true).key, (Key{0, 0x85}));  // F11
}

TEST(KeyDecoder, EscAloneIsToldFromASequenceByWhatFollows) {
  // Esc and nothing yet: wait, unless the wait is over.
  EXPECT_EQ(decode_key(bytes("\x1b"), true, true).kind, Decoded::Kind::incomplete);
  const Decoded esc = decode_key(bytes("\x1b"), false, true);
  EXPECT_EQ(esc.key, (Key{0x1B, 0x01}));
  EXPECT_EQ(esc.length, 1u);
  // The start of a sequence waits for its end.
  for (const char* part : {"\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b[["})
    EXPECT_EQ(decode_key(bytes(part), true, true).kind, Decoded::Kind::incomplete) << part + 1;
  // A cut sequence is Esc, and the rest is read as keys of its own.
  const Decoded cut = decode_key(bytes("\x1b[1;"), false, true);
  EXPECT_EQ(cut.key, (Key{0x1B, 0x01}));
  EXPECT_EQ(cut.length, 1u);
  // Alt-P, which begins what a terminal's answer begins with, once nothing followed it.
  EXPECT_EQ(decode_key(bytes("\x1bP"), true, true).kind, Decoded::Kind::incomplete);
  EXPECT_EQ(decode_key(bytes("\x1bP"), false, true).key, (Key{0, 0x19}));
}

// Alt with a key that sends a control code, a blank or a character beyond ASCII comes as Esc
// and that byte: one key, which the PC gives the editor as nothing. Read as Esc and the key,
// Alt-Enter would erase the reply and end it, and Alt-Backspace would erase it.
TEST(KeyDecoder, AltWithAControlKeyOrABlankIsOneIgnoredKey) {
  for (const char* sent : {"\x1b\r", "\x1b\x7f", "\x1b\x08", "\x1b\t", "\x1b ", "\x1b\n",
                           "\x1b\x03", "\x1b\xc3\xa9", "\x1b\x1b[D", "\x1b\x1bOC"}) {
    const Decoded d = decode_key(bytes(sent), true, true);
    EXPECT_EQ(d.kind, Decoded::Kind::ignored) << testing::PrintToString(sent);
    EXPECT_EQ(d.length, std::string(sent).size()) << testing::PrintToString(sent);
  }
  // Alt-Esc, once nothing followed it; the key after it is one of its own.
  EXPECT_EQ(decode_key(bytes("\x1b\x1b"), true, true).kind, Decoded::Kind::incomplete);
  for (const char* sent : {"\x1b\x1b", "\x1b\x1bx"}) {
    const Decoded d = decode_key(bytes(sent), false, true);
    EXPECT_EQ(d.kind, Decoded::Kind::ignored);
    EXPECT_EQ(d.length, 2u);
  }
  // An Alt key whose character is still arriving waits for it.
  EXPECT_EQ(decode_key(bytes("\x1b\xc3"), true, true).kind, Decoded::Kind::incomplete);
}

// The terminal's answers to the program's queries may arrive after their wait: read as keys,
// they would type "1$r2 q" or ";6;9c" into the reply.
TEST(KeyDecoder, TerminalAnswersAreSkippedWhole) {
  for (const std::string& sent :
       {std::string("\x1bP1$r2 q\x1b\\"), std::string("\x1bP0$r\x1b\\"),
        std::string("\x1bP1$r6 q\x07"), std::string("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c")}) {
    const Decoded d = decode_key(bytes(sent + "x"), true, true);
    EXPECT_EQ(d.kind, Decoded::Kind::ignored) << testing::PrintToString(sent);
    EXPECT_EQ(d.length, sent.size()) << testing::PrintToString(sent);
    EXPECT_EQ(decode_key(bytes(sent.substr(0, 5)), true, true).kind, Decoded::Kind::incomplete);
  }
}

TEST(KeyDecoder, AnswersToTheQueriesAreToldApart) {
  using Kind = kelvn::posix::Answer::Kind;
  struct Case {
    std::string sent;
    Kind kind;
    int value;
    std::size_t length;
  };
  for (const Case& c : {
           Case{"\x1bP1$r6 q\x1b\\x", Kind::cursor_style, 6, 10},  // a steady bar
           Case{"\x1bP1$r0 q\x07", Kind::cursor_style, 0, 9},
           Case{"\x1bP0$r\x1b\\", Kind::refused, 0, 7},  // the query is not known
           Case{"\x1bP1$r9 q\x1b\\", Kind::refused, 0, 10},
           Case{"\x1bP1$r\"p\x1b\\", Kind::refused, 0, 9},
           Case{"\x1b[?62;22c", Kind::attributes, 0, 9},
           Case{"\x1bP1$r6 q", Kind::none, 0, 0},  // not complete yet
           Case{"\x1b[1;5D", Kind::none, 0, 0},
           Case{"x", Kind::none, 0, 0},
       }) {
    const kelvn::posix::Answer a = kelvn::posix::decode_answer(bytes(c.sent));
    EXPECT_EQ(a.kind, c.kind) << testing::PrintToString(c.sent);
    EXPECT_EQ(a.value, c.value) << testing::PrintToString(c.sent);
    EXPECT_EQ(a.length, c.length) << testing::PrintToString(c.sent);
  }
}

// A mode report (DECRQM's answer) ends in "$y": skipped whole, where rxvt's Shift-Insert
// (ESC [ 2 $) followed by a typed y stays a key and a character.
TEST(KeyDecoder, ModeReportsAreAnswersAndNoKeys) {
  using Kind = kelvn::posix::Answer::Kind;
  struct Case {
    std::string sent;
    Kind kind;
    int mode;
    int value;
    std::size_t length;
  };
  for (const Case& c : {
           Case{"\x1b[?66;1$yx", Kind::mode, 66, 1, 9},  // the keypad in application mode
           Case{"\x1b[?1036;2$y", Kind::mode, 1036, 2, 11},
           Case{"\x1b[?7;0$y", Kind::mode, 7, 0, 8},   // not known to the terminal
           Case{"\x1b[?7$y", Kind::refused, 0, 0, 6},  // no state
           Case{"\x1b[?;1$y", Kind::refused, 0, 0, 7},
           Case{"\x1b[?66;1$", Kind::none, 0, 0, 0},  // not complete yet
       }) {
    const kelvn::posix::Answer a = kelvn::posix::decode_answer(bytes(c.sent));
    EXPECT_EQ(a.kind, c.kind) << testing::PrintToString(c.sent);
    EXPECT_EQ(a.mode, c.mode) << testing::PrintToString(c.sent);
    EXPECT_EQ(a.value, c.value) << testing::PrintToString(c.sent);
    EXPECT_EQ(a.length, c.length) << testing::PrintToString(c.sent);
  }
  const Decoded shift_insert = decode_key(bytes("\x1b[2$y"), true, true);
  EXPECT_EQ(shift_insert.kind, Decoded::Kind::key);
  EXPECT_EQ(shift_insert.length, 4u);
}

// An Esc that ends no string cuts an answer short, anywhere in it: the bytes before it are a
// broken answer (skipped, not read as a style), and the Esc begins the next key.
TEST(KeyDecoder, AnswersCutByAnEscAreRefusedUpToTheEsc) {
  using Kind = kelvn::posix::Answer::Kind;
  for (const std::string cut :
       {"\x1bP1$r", "\x1bP1$r6", "\x1bP1$r6 ", "\x1bP1$r6 q", "\x1bP1$", "\x1bP0$r"}) {
    const std::string sent = cut + "\x1b[A";
    const kelvn::posix::Answer a = kelvn::posix::decode_answer(bytes(sent));
    EXPECT_EQ(a.kind, Kind::refused) << testing::PrintToString(sent);
    EXPECT_EQ(a.length, cut.size()) << testing::PrintToString(sent);
  }
}

// The start of an answer that has not come whole: what else it may be.
TEST(KeyDecoder, TheStartOfAnAnswerIsToldFromTheStartOfAKey) {
  using kelvn::posix::AnswerStart;
  struct Case {
    const char* sent;
    AnswerStart start;
  };
  const Case cases[] = {
      {"\x1b", AnswerStart::maybe},       // Esc, or any answer
      {"\x1b[", AnswerStart::maybe},      // a cursor key's start, or an answer's
      {"\x1b[?62;2", AnswerStart::only},  // device attributes or a mode's state
      {"\x1b[1;5", AnswerStart::none},    // Ctrl with a cursor key
      {"\x1bP", AnswerStart::maybe},      // Alt-P, or a status string
      {"\x1bP1$r6", AnswerStart::only},   // the cursor style
      {"\x1bP0$", AnswerStart::only},     // a status the terminal does not know
      {"\x1bO", AnswerStart::none},       // a keypad key in application mode
      {"a", AnswerStart::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kelvn::posix::answer_start(bytes(c.sent)), c.start) << c.sent + 1;
}

TEST(KeyDecoder, SequencesOfNoKeyAreSkippedWhole) {
  for (const char* sent : {"\x1b[I", "\x1b[O", "\x1b[?1;2c", "\x1b[99~", "\x1b[200~", "\x1bOz",
                           "\x1b[1;5X", "\x1b;"}) {
    const Decoded d = decode_key(bytes(sent), true, true);
    EXPECT_EQ(d.kind, Decoded::Kind::ignored) << sent + 1;
    EXPECT_EQ(d.length, std::string(sent).size()) << sent + 1;
  }
}

TEST(KeyDecoder, Utf8WithoutAPcFormIsIgnoredAndPartsWait) {
  const Decoded euro = decode_key(bytes("\xe2\x82\xac"), true, true);  // the euro sign
  EXPECT_EQ(euro.kind, Decoded::Kind::ignored);
  EXPECT_EQ(euro.length, 3u);
  EXPECT_EQ(decode_key(bytes("\xe2\x94"), true, true).kind, Decoded::Kind::incomplete);
  // A stray continuation byte, or a Latin-1 byte from a terminal not speaking UTF-8.
  EXPECT_EQ(decode_key(bytes("\xa9x"), true, true).kind, Decoded::Kind::ignored);
  EXPECT_EQ(decode_key(bytes("\xa9x"), true, true).length, 1u);
  // The picture glyphs of the control codes are not typed as those codes (13 would be Enter).
  EXPECT_EQ(decode_key(bytes("\xe2\x99\xaa"), true, true).kind, Decoded::Kind::ignored);  // note
}

TEST(KeyDecoder, ABurstDecodesKeyByKey) {
  const std::string burst = "a\x1b[1;5D\x1b[3~\r";
  std::span<const std::uint8_t> rest = bytes(burst);
  std::vector<Key> keys;
  while (!rest.empty()) {
    const Decoded d = decode_key(rest, true, true);
    ASSERT_EQ(d.kind, Decoded::Kind::key);
    keys.push_back(d.key);
    rest = rest.subspan(d.length);
  }
  EXPECT_EQ(keys, (std::vector<Key>{{'a', 0x1E}, {0xE0, 0x73}, {0xE0, 0x53}, {0x0D, 0x1C}}));
}

}  // namespace
