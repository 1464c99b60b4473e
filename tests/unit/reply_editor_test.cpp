// The reply editor on the simulated PC: the keys, insert and overwrite, the type-ahead group and
// the length limit, the echo across rows, Ctrl-T, the break and redirected input.
#include <gtest/gtest.h>

#include <random>

#include "console/editing_commands.h"
#include "console_fixture.h"
#include "tapped_machine.h"

namespace console_test {
namespace {

using kelvn::CursorShape;

class Editor : public Console {};

// A script of keys and the reply it gives.
struct KeysCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  std::string reply;
  int bells;
};

Key ch(char c) { return {static_cast<std::uint8_t>(c), 0}; }
std::vector<Key> text(const std::string& s) {
  std::vector<Key> out;
  for (const char c : s) out.push_back(ch(c));
  return out;
}
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class EditorKeys : public Console, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(EditorKeys, GiveTheReply) {
  const KeysCase& c = GetParam();
  for (const Key& k : c.keys) pc.keys.push_back(k);
  pc.keys.push_back(keys::enter);
  EXPECT_EQ(reply_after("Name: "), c.reply) << c.name;
  EXPECT_EQ(pc.bells, c.bells) << c.name;
  // What the screen shows is the reply.
  EXPECT_EQ(pc.row_text(1), ("Name: " + c.reply).erase(("Name: " + c.reply).find_last_not_of(' ') + 1))
      << c.name;
}

using namespace keys;
const std::string door = "C:\\DOORS\\GAME";

INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        KeysCase{"overwrite by default", text("abc") + std::vector<Key>{home} + text("x"), "xbc", 0},
        KeysCase{"insert", text("ac") + std::vector<Key>{left, ins} + text("b"), "abc", 0},
        KeysCase{"ctrl-r is ins", text("ac") + std::vector<Key>{left, ctrl_r} + text("b"), "abc", 0},
        KeysCase{"left ends insert", text("ac") + std::vector<Key>{left, ins, left} + text("x"),
                 "xc", 0},
        KeysCase{"backspace", text("abc") + std::vector<Key>{backspace}, "ab", 0},
        KeysCase{"backspace in the middle", text("abc") + std::vector<Key>{left, backspace}, "ac", 0},
        KeysCase{"backspace at 0", text("abc") + std::vector<Key>{home, backspace}, "bc", 0},
        KeysCase{"backspace on empty", {backspace}, "", 0},
        KeysCase{"del", text("abc") + std::vector<Key>{home, del}, "bc", 0},
        KeysCase{"del at the end", text("abc") + std::vector<Key>{del}, "abc", 0},
        KeysCase{"right at the end", text("abc") + std::vector<Key>{right}, "abc ", 0},
        KeysCase{"right inside", text("abc") + std::vector<Key>{home, right} + text("x"), "axc", 0},
        KeysCase{"tab at 3", text("abc") + std::vector<Key>{tab} + text("x"), "abc     x", 0},
        KeysCase{"tab at 8", text("abcdefgh") + std::vector<Key>{tab} + text("x"),
                 "abcdefgh        x", 0},
        KeysCase{"tab in insert mode", text("ab") + std::vector<Key>{home, ins, tab},
                 "        ab", 0},
        KeysCase{"ctrl-left to the word before", text(door) + std::vector<Key>{ctrl_left} + text("X"),
                 "C:\\DOORS\\XAME", 0},
        KeysCase{"ctrl-right to the next word",
                 text(door) + std::vector<Key>{home, ctrl_right} + text("X"), "C:\\XOORS\\GAME", 0},
        KeysCase{"ctrl-right stops at the end", text("ab  ") + std::vector<Key>{home, ctrl_right} +
                                                    text("X"),
                 "ab  X", 0},
        KeysCase{"ctrl-left stops at 0", text("  ab") + std::vector<Key>{ctrl_left, ctrl_left} +
                                             text("X"),
                 "X ab", 0},
        KeysCase{"end", text("abc") + std::vector<Key>{home, end} + text("d"), "abcd", 0},
        KeysCase{"ctrl-end", text("abcdef") + std::vector<Key>{home, right, ctrl_end}, "a", 0},
        KeysCase{"esc", text("abc") + std::vector<Key>{esc}, "", 0},
        KeysCase{"esc then type", text("abc") + std::vector<Key>{esc} + text("d"), "d", 0},
        KeysCase{"ctrl-enter does nothing", text("ab") + std::vector<Key>{ctrl_enter} + text("c"),
                 "abc", 0},
        KeysCase{"ctrl-a is a character", std::vector<Key>{ctrl_a}, "\x01", 0},
        KeysCase{"ctrl-backspace enters 127", text("ab") + std::vector<Key>{ctrl_backspace},
                 "ab\x7f", 0},
        KeysCase{"253 is ignored", text("a") + std::vector<Key>{{253, 0}} + text("b"), "ab", 0},
        KeysCase{"224 from the keypad is a character", std::vector<Key>{{0xE0, 0}}, "\xe0", 0},
        KeysCase{"224 on a letter key is a character", std::vector<Key>{{0xE0, 0x2F}}, "\xe0", 0},
        KeysCase{"f1 does nothing", text("a") + std::vector<Key>{f1} + text("b"), "ab", 0},
        KeysCase{"f10 to f12 do nothing", text("a") + std::vector<Key>{{0, 0x44}, {0, 0x85}, {0, 0x86}} +
                                              text("b"),
                 "ab", 0},
        KeysCase{"grey home and end, keypad ctrl-enter",
                 text("ab") + std::vector<Key>{{0xE0, 0x47}} + text("x") +
                     std::vector<Key>{{0xE0, 0x4F}, {0x0A, 0xE0}} + text("y"),
                 "xby", 0},
        KeysCase{"rejected keys ring", text("a") + std::vector<Key>{alt_x, up, pg_up, shift_f1,
                                                                    {7, 0x22}, {12, 0x26}},
                 "a", 6},
        KeysCase{"the other rejected keys ring",
                 text("a") + std::vector<Key>{{0, 0x50},    // Down
                                              {0, 0x51},    // PgDn
                                              {0, 0x77},    // Ctrl-Home
                                              {0, 0x76},    // Ctrl-PgDn
                                              {0, 0x84},    // Ctrl-PgUp
                                              {0, 0x0F},    // Shift-Tab
                                              {0, 0x03},    // Ctrl-2
                                              {0, 0x72},    // Ctrl-PrtSc
                                              {0, 0x78},    // Alt-1
                                              {0, 0x83},    // Alt-equals
                                              {0x1E, 0x07}, // Ctrl-6
                                              {0x1F, 0x0C}, // Ctrl-minus
                                              {0, 0x71},    // Alt-F10
                                              {0, 0x87},    // Shift-F11
                                              {0, 0x8A},    // Ctrl-F12
                                              {0, 0x8C}},   // Alt-F12
                 "a", 16},
        KeysCase{"unknown keys are ignored", text("a") + std::vector<Key>{{0, 0x97}, {0, 0x01}},
                 "a", 0}));

TEST_F(Editor, InsertModeShowsTheLowerHalfAndLeftSwitchesItOff) {
  type("ac");
  press({keys::left, keys::ins});
  type("b");
  // The script runs out while the editor waits for the next key, with its cursor shown.
  reply_after("");
  EXPECT_EQ(pc.row_text(1), "abc");
  EXPECT_EQ(pc.shape, (CursorShape{4, 7}));
  EXPECT_EQ(cursor(), std::make_pair(1, 3));

  sim::SimPc again;
  again.keys = {{'a', 0}, keys::ins, keys::left};
  RecordingSink errors{again};
  kelvn::Screen s{again, errors};
  kelvn::ReplyEditor e{again, s, errors};
  again.run([&] {
    s.start();
    kelvn::ReplyLine line;
    e.edit_reply(line);
  });
  EXPECT_EQ(again.shape, (CursorShape{7, 7}));
}

TEST_F(Editor, MonochromeShapesUseTheFourteenLineCell) {
  pc.mode = 7;
  pc.adapter_kind = kelvn::Adapter::mda;
  press({keys::ins});
  reply_after("");
  EXPECT_EQ(pc.shape, (CursorShape{4, 12}));
}

TEST_F(Editor, TheLengthLimitRefusesWithABell) {
  const std::string full(255, 'a');
  for (const Key k : {ch('x'), keys::tab, keys::right}) {
    sim::SimPc m;
    type_into(m, full);
    m.keys.push_back(keys::f1);  // the 255 are in the line before the next key
    m.keys.push_back(k);
    m.keys.push_back(keys::backspace);
    m.keys.push_back(keys::enter);
    EXPECT_EQ(edit_on(m), std::string(254, 'a')) << int(k.ch);
    EXPECT_EQ(m.bells, 1) << int(k.ch);
  }
}

TEST_F(Editor, ABurstThatDoesNotFitIsRefusedWholeWithOneBell) {
  type(std::string(250, 'a'));
  press({keys::f1});  // enters what was typed so far
  type("0123456789");
  press({keys::enter});
  EXPECT_EQ(reply_after(""), std::string(250, 'a'));
  EXPECT_EQ(pc.bells, 1);
}

TEST_F(Editor, TypedAheadCharactersAreEnteredSixteenAtATime) {
  type(std::string(40, 'a'));
  press({keys::home, keys::ins});
  type(std::string(32, 'b'));
  press({keys::enter});
  std::uint32_t stores = 0;
  run([&] {
    screen.output_text("");
    const std::uint32_t before = pc.buffer.generation();
    kelvn::ReplyLine line;
    editor.edit_reply(line);
    stores = pc.buffer.generation() - before;
    EXPECT_EQ(line.view(), std::string(32, 'b') + std::string(40, 'a'));
  });
  // The a's in groups of 16, 16 and 8; then two groups of b's, each written with the rest of
  // the line after it: 40 + 56 + 56 cells, where a rewrite per key would store thousands.
  EXPECT_EQ(stores, 152u);
}

TEST_F(Editor, CharactersAreEnteredWhenNoMoreKeysWait) {
  // A wait with an empty keyboard: the group is shown before the editor waits.
  type("ab");
  reply_after("> ");
  EXPECT_EQ(pc.row_text(1), "> ab");
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
}

TEST_F(Editor, TheEchoBlanksWhatTheLineLost) {
  type("abcdef");
  press({keys::home, keys::del, keys::del});
  reply_after("> ");
  EXPECT_EQ(pc.row_text(1), "> cdef");
  EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

TEST_F(Editor, AReplyPastTheRowContinuesOnTheNextAndLeftGoesBack) {
  const std::string prompt = "Enter the complete path of DORINFO1.DEF : ";
  ASSERT_EQ(prompt.size(), 42u);
  type(std::string(38, 'x'));
  reply_after(prompt);
  // The end of a reply that fills the row: a blank at column 1 of the next row, cursor there.
  EXPECT_EQ(cursor(), std::make_pair(2, 1));

  sim::SimPc m;
  type_into(m, std::string(38, 'x') + "y");
  m.keys.push_back(keys::left);
  m.keys.push_back(keys::left);
  edit_on(m, prompt);
  EXPECT_EQ(m.row_text(1), prompt + std::string(38, 'x'));
  EXPECT_EQ(m.row_text(2), "y");
  EXPECT_EQ(std::make_pair(m.cursor.row + 1, m.cursor.column + 1), std::make_pair(1, 80));
}

TEST_F(Editor, AReplyFillingTheLastTextRowScrollsToMakeRoomForTheCursor) {
  type(std::string(78, 'x'));
  run([&] {
    screen.place_cursor(24, 1);
    screen.output_text("> ");
    kelvn::ReplyLine line;
    editor.edit_reply(line);
  });
  EXPECT_EQ(pc.row_text(23), "> " + std::string(78, 'x'));
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

TEST_F(Editor, APromptEndingInTheLastColumnStartsTheReplyOnTheNextRow) {
  type("abc");
  press({keys::home});
  reply_after(std::string(80, 'p'));
  EXPECT_EQ(pc.row_text(2), "abc");
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

TEST_F(Editor, AReplyOnTheLastRowScrollsAndTheEditorFollowsIt) {
  type(std::string(100, 'x'));
  press({keys::home});
  run([&] {
    screen.place_cursor(24, 1);
    screen.output_text("> ");
    kelvn::ReplyLine line;
    editor.edit_reply(line);
  });
  EXPECT_EQ(pc.row_text(23), "> " + std::string(78, 'x'));
  EXPECT_EQ(pc.row_text(24), std::string(22, 'x'));
  EXPECT_EQ(pc.row_text(25), "");
  EXPECT_EQ(cursor(), std::make_pair(23, 3));
}

TEST_F(Editor, FunctionKeyLineFields) {
  struct Case {
    int columns;
    std::string line;
  };
  for (const Case& c :
       {Case{80, "1       2       3       4       5       6       7       8       9       10"},
        Case{40, "1       2       3       4       5"}}) {
    sim::SimPc m;
    if (c.columns == 40) m.mode = 1, m.columns = 40;
    type_into(m, "ab");
    m.keys.push_back(keys::ctrl_t);
    RecordingSink errors{m};
    kelvn::Screen s{m, errors};
    kelvn::ReplyEditor e{m, s, errors};
    m.run([&] {
      s.start();
      kelvn::ReplyLine line;
      e.edit_reply(line);
    });
    EXPECT_EQ(m.row_text(25), c.line);
    EXPECT_TRUE(e.function_key_line_shown());
    EXPECT_EQ(m.row_text(1), "ab");
    EXPECT_EQ(std::make_pair(m.cursor.row + 1, m.cursor.column + 1), std::make_pair(1, 3));

    m.keys = {keys::ctrl_t, keys::enter};
    m.run([&] {
      kelvn::ReplyLine line;
      e.edit_reply(line);
    });
    EXPECT_EQ(m.row_text(25), "");
    EXPECT_FALSE(e.function_key_line_shown());
  }
}

TEST_F(Editor, BreakWritesAfterTheTypedText) {
  for (const Key brk : {keys::ctrl_c, keys::ctrl_break}) {
    sim::SimPc m;
    type_into(m, "abc");
    m.keys.push_back(keys::home);
    m.keys.push_back(brk);
    RecordingSink errors{m};
    kelvn::Screen s{m, errors};
    kelvn::ReplyEditor e{m, s, errors};
    m.run([&] {
      s.start();
      s.output_text("Dir: ");
      kelvn::ReplyLine line;
      e.edit_reply(line);
    });
    EXPECT_TRUE(errors.broke);
    EXPECT_EQ(m.row_text(1), "Dir: abc*Break*");
  }
}

// Random editing on both widths, from the top row and from the last text row (where the reply
// scrolls the text area): after Enter the text area holds the prompt and the reply from the
// start of some row, and blanks everywhere else, and the cursor stands just after the reply.
TEST_F(Editor, TheScreenAlwaysShowsTheLine) {
  const Key pool[] = {keys::backspace, keys::del,       keys::left,       keys::right,
                      keys::home,      keys::end,       keys::ctrl_left,  keys::ctrl_right,
                      keys::ctrl_end,  keys::ins,       keys::tab,        keys::f1};
  std::mt19937 random(1234);
  for (int round = 0; round < 400; ++round) {
    sim::SimPc m;
    const int width = round % 2 == 0 ? 80 : 40;
    const int first_row = round % 4 < 2 ? 1 : 24;
    if (width == 40) m.mode = 1, m.columns = 40;
    // The prompt is the only text with a 'p', so it marks where the reply's rows begin.
    const std::string prompt(1 + random() % width, 'p');
    const int presses = 20 + static_cast<int>(random() % 400);
    for (int i = 0; i < presses; ++i) {
      if (random() % 4 == 0) m.keys.push_back(pool[random() % std::size(pool)]);
      else m.keys.push_back(ch(static_cast<char>('a' + random() % 15)));
      if (random() % 50 == 0) m.keys.push_back(keys::esc);
    }
    m.keys.push_back(keys::enter);
    RecordingSink errors{m};
    kelvn::Screen s{m, errors};
    kelvn::ReplyEditor e{m, s, errors};
    std::string reply;
    m.run([&] {
      s.start();
      s.place_cursor(first_row, 1);
      s.output_text(prompt);
      kelvn::ReplyLine line;
      e.edit_reply(line);
      reply = std::string(line.view());
    });
    ASSERT_LE(reply.size(), 255u);
    std::string cells;
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < width; ++c) cells += static_cast<char>(m.buffer.at(r, c).ch);
    const std::string shown = prompt + reply;
    const std::size_t from = cells.find('p');
    ASSERT_EQ(from % width, 0u) << "round " << round;
    ASSERT_EQ(cells.substr(from, shown.size()), shown) << "round " << round;
    ASSERT_EQ(cells.find_first_not_of(' ', from + shown.size()), std::string::npos) << round;
    const int at = static_cast<int>(from + shown.size());
    ASSERT_LT(m.cursor.row, 24) << "the cursor left the text area in round " << round;
    ASSERT_EQ(std::make_pair(m.cursor.row + 0, m.cursor.column + 0),
              std::make_pair(at / width, at % width))
        << "round " << round;
  }
}

// The keyboard is asked whether a key waits before every wait for one, also with nothing typed
// ahead; redirected input is read byte by byte without asking.
TEST_F(Editor, TheKeyboardIsTestedBeforeEveryWaitButRedirectedInputIsNot) {
  for (const bool redirected : {false, true}) {
    sim::SimPc m;
    m.stdin_is_console = !redirected;
    m.stdin_bytes = "a\r";
    type_into(m, "a");
    m.keys.push_back(keys::enter);
    sim::TappedMachine tapped{m};
    std::vector<std::string> services;
    tapped.before = [&](std::string_view name) {
      if (name == "key_waiting" || name == "read_key" || name == "read") services.emplace_back(name);
    };
    RecordingSink errors{m};
    kelvn::Screen s{tapped, errors};
    kelvn::ReplyEditor e{tapped, s, errors};
    m.run([&] {
      s.start();
      s.set_flags(kelvn::Screen::read_console_flags(tapped));
      kelvn::ReplyLine line;
      e.edit_reply(line);
    });
    const std::vector<std::string> expected =
        redirected ? std::vector<std::string>{"read", "read"}
                   : std::vector<std::string>{"key_waiting", "read_key", "key_waiting", "read_key"};
    EXPECT_EQ(services, expected) << (redirected ? "redirected" : "keyboard");
  }
}

class RedirectedInput : public Console {
 protected:
  RedirectedInput() { pc.stdin_is_console = false; }
  std::vector<std::string> replies(int count) {
    std::vector<std::string> got;
    run([&] {
      for (int i = 0; i < count; ++i) {
        kelvn::ReplyLine line;
        editor.edit_reply(line);
        got.emplace_back(line.view());
      }
    });
    return got;
  }
};

TEST_F(RedirectedInput, EachLineAnswersOneReply) {
  pc.stdin_bytes = "ab\r\ncd\r\n\r\n";
  EXPECT_EQ(replies(3), (std::vector<std::string>{"ab", "cd", ""}));
  EXPECT_EQ(calls_named("read_key"), 0);
}

TEST_F(RedirectedInput, BytesActAsTheirKeys) {
  pc.stdin_bytes = std::string("abc\x08x\r") + "ab\x1b" + "c\r" + "\xfd\x7f\x01\r" + "ab\x0b\x12z\r";
  EXPECT_EQ(replies(4), (std::vector<std::string>{"abx", "c", "\xfd\x7f\x01", "zab"}));
}

TEST_F(RedirectedInput, EndOfInputRaisesSixtyTwoWithTheReplyShown) {
  pc.stdin_bytes = "ok\r\npart";
  replies(2);
  EXPECT_EQ(sink.errors, std::vector<std::uint16_t>{62});
  EXPECT_EQ(pc.row_text(1), "okpart");
}

TEST_F(RedirectedInput, ByteThreeBreaks) {
  pc.stdin_bytes = "ab\x03";
  replies(1);
  EXPECT_TRUE(sink.broke);
}

TEST_F(RedirectedInput, BothRedirectedEchoesNothingAndSendsTheReplyAtEnter) {
  pc.stdout_is_console = false;
  pc.stdin_bytes = "abc\x08\r\n";
  EXPECT_EQ(replies(1), std::vector<std::string>{"ab"});
  EXPECT_EQ(pc.stdout_bytes, "ab");
  EXPECT_EQ(pc.screen_text(), std::string(25, '\n'));
  EXPECT_EQ(calls_named("set_cursor_position"), 0);
}

TEST_F(Editor, RedirectedOutputEchoesOnTheDisplayAndSendsTheReplyOnce) {
  pc.stdout_is_console = false;
  type("abd");
  press({keys::left, keys::ins});
  type("c");
  press({keys::enter});
  EXPECT_EQ(reply_after("Name: "), "abcd");
  EXPECT_EQ(pc.stdout_bytes, "Name: abcd");
  EXPECT_EQ(pc.row_text(1), "abcd");
}

}  // namespace
}  // namespace console_test
