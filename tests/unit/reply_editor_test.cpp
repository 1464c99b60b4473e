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

// Runs the reply editor against a simulated PC and checks what it leaves behind. Each test queues
// keys, or bytes of redirected input, before the editor runs, because nothing can be typed once it
// is waiting. It then compares the finished reply, the screen rows, the cursor and its shape, the
// bells or the services called. A script without Enter ends the run while the editor waits for a
// key, which is how the tests look at a half-edited line. Tests that need several machines build a
// SimPc and a ConsoleRig of their own for each one, so no screen or cursor state carries over.
class Editor : public Console {};

// A script of keys and the reply it gives.
struct KeysCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  std::string reply;
  // The exact number of rings, so 0 demands silence as well.
  int bells;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class EditorKeys : public Console, public ::testing::WithParamInterface<KeysCase> {};

// Enter is added here, so a case must not bring its own. The expected row has its trailing blanks
// cut off: for "right at the end" the reply is "abc " but the row is compared with "Name: abc".
TEST_P(EditorKeys, GiveTheReply) {
  const KeysCase& c = GetParam();
  pc.type(c.keys, keys::enter);
  EXPECT_EQ(reply_after("Name: "), c.reply) << c.name;
  EXPECT_EQ(pc.bells, c.bells) << c.name;
  // What the screen shows is the reply.
  EXPECT_EQ(pc.row_text(1),
            ("Name: " + c.reply).erase(("Name: " + c.reply).find_last_not_of(' ') + 1))
      << c.name;
}

using namespace keys;
// Colon and backslash separate words here. From the end at 13, Ctrl-Left lands on the G at 9; from
// 0, Ctrl-Right lands on the D at 3.
const std::string door = "C:\\DOORS\\GAME";

// Positions count within the reply, not on the screen: although the prompt takes 6 columns, a tab
// at 3 adds 5 blanks to reach 8, and a tab at 8 adds 8 to reach 16. In "left ends insert" the
// cursor goes from the c to the a with insert switched off, so x replaces the a and gives "xc".
// Backspace at 0 deletes the character under the cursor, as Del does. Each rejected key rings
// once, hence 6 and 16 bells, while ignored keys stay silent.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        KeysCase{"overwrite by default", sim::keys_of("abc", home, "x"), "xbc", 0},
        KeysCase{"insert", sim::keys_of("ac", left, ins, "b"), "abc", 0},
        KeysCase{"ctrl-r is ins", sim::keys_of("ac", left, ctrl_r, "b"), "abc", 0},
        KeysCase{"left ends insert", sim::keys_of("ac", left, ins, left, "x"), "xc", 0},
        KeysCase{"backspace", sim::keys_of("abc", backspace), "ab", 0},
        KeysCase{"backspace in the middle", sim::keys_of("abc", left, backspace), "ac", 0},
        KeysCase{"backspace at 0", sim::keys_of("abc", home, backspace), "bc", 0},
        KeysCase{"backspace on empty", sim::keys_of(backspace), "", 0},
        KeysCase{"del", sim::keys_of("abc", home, del), "bc", 0},
        KeysCase{"del at the end", sim::keys_of("abc", del), "abc", 0},
        KeysCase{"right at the end", sim::keys_of("abc", right), "abc ", 0},
        KeysCase{"right inside", sim::keys_of("abc", home, right, "x"), "axc", 0},
        KeysCase{"tab at 3", sim::keys_of("abc", tab, "x"), "abc     x", 0},
        KeysCase{"tab at 8", sim::keys_of("abcdefgh", tab, "x"), "abcdefgh        x", 0},
        KeysCase{"tab in insert mode", sim::keys_of("ab", home, ins, tab), "        ab", 0},
        KeysCase{"ctrl-left to the word before", sim::keys_of(door, ctrl_left, "X"),
                 "C:\\DOORS\\XAME", 0},
        KeysCase{"ctrl-right to the next word", sim::keys_of(door, home, ctrl_right, "X"),
                 "C:\\XOORS\\GAME", 0},
        KeysCase{"ctrl-right stops at the end", sim::keys_of("ab  ", home, ctrl_right, "X"),
                 "ab  X", 0},
        KeysCase{"ctrl-left stops at 0", sim::keys_of("  ab", ctrl_left, ctrl_left, "X"), "X ab",
                 0},
        KeysCase{"end", sim::keys_of("abc", home, end, "d"), "abcd", 0},
        KeysCase{"ctrl-end", sim::keys_of("abcdef", home, right, ctrl_end), "a", 0},
        KeysCase{"esc", sim::keys_of("abc", esc), "", 0},
        KeysCase{"esc then type", sim::keys_of("abc", esc, "d"), "d", 0},
        KeysCase{"ctrl-enter does nothing", sim::keys_of("ab", ctrl_enter, "c"), "abc", 0},
        KeysCase{"ctrl-a is a character", sim::keys_of(ctrl_a), "\x01", 0},
        KeysCase{"ctrl-backspace enters 127", sim::keys_of("ab", ctrl_backspace), "ab\x7f", 0},
        KeysCase{"253 is ignored", sim::keys_of("a", Key{253, 0}, "b"), "ab", 0},
        KeysCase{"224 from the keypad is a character", sim::keys_of(Key{0xE0, 0}), "\xe0", 0},
        KeysCase{"224 on a letter key is a character", sim::keys_of(Key{0xE0, 0x2F}), "\xe0", 0},
        KeysCase{"f1 does nothing", sim::keys_of("a", f1, "b"), "ab", 0},
        KeysCase{"f10 to f12 do nothing",
                 sim::keys_of("a", Key{0, 0x44}, Key{0, 0x85}, Key{0, 0x86}, "b"), "ab", 0},
        KeysCase{"grey home and end, keypad ctrl-enter",
                 sim::keys_of("ab", Key{0xE0, 0x47}, "x", Key{0xE0, 0x4F}, Key{0x0A, 0xE0}, "y"),
                 "xby", 0},
        KeysCase{"rejected keys ring",
                 sim::keys_of("a", alt_x, up, pg_up, shift_f1, Key{7, 0x22}, Key{12, 0x26}), "a",
                 6},
        KeysCase{"the other rejected keys ring",
                 sim::keys_of("a", Key{0, 0x50},  // Down
                              Key{0, 0x51},       // PgDn
                              Key{0, 0x77},       // Ctrl-Home
                              Key{0, 0x76},       // Ctrl-PgDn
                              Key{0, 0x84},       // Ctrl-PgUp
                              Key{0, 0x0F},       // Shift-Tab
                              Key{0, 0x03},       // Ctrl-2
                              Key{0, 0x72},       // Ctrl-PrtSc
                              Key{0, 0x78},       // Alt-1
                              Key{0, 0x83},       // Alt-equals
                              Key{0x1E, 0x07},    // Ctrl-6
                              Key{0x1F, 0x0C},    // Ctrl-minus
                              Key{0, 0x71},       // Alt-F10
                              Key{0, 0x87},       // Shift-F11
                              Key{0, 0x8A},       // Ctrl-F12
                              Key{0, 0x8C}),      // Alt-F12
                 "a", 16},
        KeysCase{"unknown keys are ignored", sim::keys_of("a", Key{0, 0x97}, Key{0, 0x01}), "a",
                 0}));

TEST_F(Editor, InsertModeShowsTheLowerHalfAndLeftSwitchesItOff) {
  pc.type("ac", keys::left, keys::ins, "b");
  // The script runs out while the editor waits for the next key, with its cursor shown.
  reply_after("");
  EXPECT_EQ(pc.row_text(1), "abc");
  // First and last scan line of the cursor: 4 to 7 is the lower half of an 8-line cell, 7 to 7 its
  // bottom line alone.
  EXPECT_EQ(pc.shape, (CursorShape{4, 7}));
  EXPECT_EQ(cursor(), std::make_pair(1, 3));

  // A fresh machine, as the first run has ended in the middle of its reply.
  sim::SimPc again;
  again.type("a", keys::ins, keys::left);
  ConsoleRig(again).reply();
  EXPECT_EQ(again.shape, (CursorShape{7, 7}));
}

TEST_F(Editor, MonochromeShapesUseTheFourteenLineCell) {
  pc.mode = 7;
  pc.adapter_kind = kelvn::Adapter::mda;
  pc.type(keys::ins);
  reply_after("");
  EXPECT_EQ(pc.shape, (CursorShape{4, 12}));
}

// Characters that would take the line past 255 are refused whole, with one bell, whichever
// key brings them: a character, Tab's spaces, Right's space at the end, a burst typed ahead.
TEST_F(Editor, TheLengthLimitRefusesWithABell) {
  struct Case {
    const char* name;
    std::size_t typed;      // characters in the line before the keys (F1 enters them)
    std::vector<Key> keys;  // Enter follows
    std::size_t reply;      // characters in the reply, all of them the typed ones
  };
  const Case cases[] = {
      {"a character", 255, sim::keys_of("x", keys::backspace), 254},
      {"tab", 255, sim::keys_of(keys::tab, keys::backspace), 254},
      {"right at the end", 255, sim::keys_of(keys::right, keys::backspace), 254},
      {"a burst that does not fit", 250, sim::keys_of("0123456789"), 250},
  };
  for (const Case& c : cases) {
    sim::SimPc m;
    m.type(std::string(c.typed, 'a'), keys::f1);
    m.type(c.keys, keys::enter);
    EXPECT_EQ(ConsoleRig(m).reply_after(""), std::string(c.reply, 'a')) << c.name;
    EXPECT_EQ(m.bells, 1) << c.name;
  }
}

TEST_F(Editor, TypedAheadCharactersAreEnteredSixteenAtATime) {
  pc.type(std::string(40, 'a'), keys::home, keys::ins, std::string(32, 'b'), keys::enter);
  std::uint32_t stores = 0;
  run([&] {
    screen.output_text("");
    // Read after the empty output, so that whatever it stores stays out of the count. The total
    // below works out only if the counter rises by one for each cell stored.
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
  pc.type("ab");
  // With no Enter and no editing key after "ab", only the empty keyboard can have made the editor
  // show the group.
  reply_after("> ");
  EXPECT_EQ(pc.row_text(1), "> ab");
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
}

TEST_F(Editor, TheEchoBlanksWhatTheLineLost) {
  pc.type("abcdef", keys::home, keys::del, keys::del);
  reply_after("> ");
  // The line shrinks from six characters to four. If the two cells behind it were not blanked, the
  // row would read "> cdefef".
  EXPECT_EQ(pc.row_text(1), "> cdef");
  EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

// Where a reply's rows go: past the row's end onto the next, and on the last text row up with
// the text area as it scrolls, the cursor following. The script runs out while the editor waits
// for the next key.
TEST_F(Editor, AReplyPastItsRowGoesOnOnTheNextAndTheCursorFollows) {
  struct Case {
    const char* name;
    int row;  // where the prompt is written
    std::string prompt;
    std::vector<Key> keys;
    std::vector<std::pair<int, std::string>> rows;  // rows and the text each shows
    std::pair<int, int> cursor;
  };
  const std::string dorinfo = "Enter the complete path of DORINFO1.DEF : ";
  const std::string p80(80, 'p');
  const std::string x38(38, 'x'), x78(78, 'x');
  const Case cases[] = {
      // A reply that fills the row: a blank at column 1 of the next row, the cursor there.
      {"filling the row", 1, dorinfo, sim::keys_of(x38), {{1, dorinfo + x38}, {2, ""}}, {2, 1}},
      {"left goes back",
       1,
       dorinfo,
       sim::keys_of(x38 + "y", keys::left, keys::left),
       {{1, dorinfo + x38}, {2, "y"}},
       {1, 80}},
      {"a prompt ending in the last column",
       1,
       p80,
       sim::keys_of("abc", keys::home),
       {{1, p80}, {2, "abc"}},
       {2, 1}},
      {"filling the last text row",
       24,
       "> ",
       sim::keys_of(x78),
       {{23, "> " + x78}, {24, ""}},
       {24, 1}},
      {"past the last text row",
       24,
       "> ",
       sim::keys_of(std::string(100, 'x'), keys::home),
       {{23, "> " + x78}, {24, std::string(22, 'x')}, {25, ""}},
       {23, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimPc m;
    m.type(c.keys);
    ConsoleRig console{m};
    console.run([&] {
      console.screen.place_cursor(c.row, 1);
      console.screen.output_text(c.prompt);
      kelvn::ReplyLine line;
      console.editor.edit_reply(line);
    });
    for (const auto& [row, text] : c.rows) EXPECT_EQ(m.row_text(row), text) << "row " << row;
    EXPECT_EQ(std::make_pair(m.cursor.row + 1, m.cursor.column + 1), c.cursor);
  }
}

TEST_F(Editor, FunctionKeyLineFields) {
  struct Case {
    int columns;
    std::string line;
  };
  // Each field is 8 columns wide, so 80 columns hold ten and 40 columns hold five.
  for (const Case& c :
       {Case{80, "1       2       3       4       5       6       7       8       9       10"},
        Case{40, "1       2       3       4       5"}}) {
    sim::SimPc m;
    // Video mode 1 is a 40-column text mode; the comma puts both assignments under the one
    // condition.
    if (c.columns == 40) m.mode = 1, m.columns = 40;
    m.type("ab", keys::ctrl_t);
    ConsoleRig console{m};
    console.reply();
    EXPECT_EQ(m.row_text(25), c.line);
    EXPECT_TRUE(console.editor.function_key_line_shown());
    EXPECT_EQ(m.row_text(1), "ab");
    // Drawing on row 25 must leave the cursor where typing goes on, just after "ab".
    EXPECT_EQ(std::make_pair(m.cursor.row + 1, m.cursor.column + 1), std::make_pair(1, 3));

    // The same console goes on reading, as the program's next question does.
    m.type(keys::ctrl_t, keys::enter);
    m.run([&] {
      kelvn::ReplyLine line;
      console.editor.edit_reply(line);
    });
    EXPECT_EQ(m.row_text(25), "");
    EXPECT_FALSE(console.editor.function_key_line_shown());
  }
}

TEST_F(Editor, BreakWritesAfterTheTypedText) {
  for (const Key brk : {keys::ctrl_c, keys::ctrl_break}) {
    sim::SimPc m;
    // Home puts the cursor on the a, so the break text would overwrite the reply if it were
    // written at the cursor.
    m.type("abc", keys::home, brk);
    ConsoleRig console{m};
    console.reply_after("Dir: ");
    EXPECT_TRUE(console.sink.broke);
    EXPECT_EQ(m.row_text(1), "Dir: abc*Break*");
  }
}

// Random editing on both widths, from the top row and from the last text row (where the reply
// scrolls the text area): after Enter the text area holds the prompt and the reply from the
// start of some row, and blanks everywhere else, and the cursor stands just after the reply.
TEST_F(Editor, TheScreenAlwaysShowsTheLine) {
  const Key pool[] = {keys::backspace, keys::del, keys::left,      keys::right,
                      keys::home,      keys::end, keys::ctrl_left, keys::ctrl_right,
                      keys::ctrl_end,  keys::ins, keys::tab,       keys::f1};
  // A fixed seed, so a failing round number can be run again with the same keys.
  std::mt19937 random(1234);
  for (int round = 0; round < 400; ++round) {
    sim::SimPc m;
    const int width = round % 2 == 0 ? 80 : 40;
    // Together with the width this gives four set-ups in turn: rounds 0 and 1 start at the top
    // with 80 and 40 columns, rounds 2 and 3 on row 24 with 80 and 40.
    const int first_row = round % 4 < 2 ? 1 : 24;
    if (width == 40) m.mode = 1, m.columns = 40;
    // The prompt is the only text with a 'p', so it marks where the reply's rows begin.
    const std::string prompt(1 + random() % width, 'p');
    const int presses = 20 + static_cast<int>(random() % 400);
    for (int i = 0; i < presses; ++i) {
      if (random() % 4 == 0) m.type(pool[random() % std::size(pool)]);
      else m.type(std::string(1, static_cast<char>('a' + random() % 15)));
      if (random() % 50 == 0) m.type(keys::esc);
    }
    m.type(keys::enter);
    ConsoleRig console{m};
    std::string reply;
    console.run([&] {
      console.screen.place_cursor(first_row, 1);
      console.screen.output_text(prompt);
      kelvn::ReplyLine line;
      console.editor.edit_reply(line);
      reply = std::string(line.view());
    });
    ASSERT_LE(reply.size(), 255u);
    // The 24 text rows joined into one string, so a reply that wraps can be compared in one piece.
    // The function-key row is left out.
    std::string cells;
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < width; ++c) cells += static_cast<char>(m.buffer.at(r, c).ch);
    const std::string shown = prompt + reply;
    // Scrolling may have moved the prompt up, so its row is looked up, not assumed. The longest
    // text, 40 + 255 cells in 40 columns, takes 8 rows and cannot push the prompt off the top.
    const std::size_t from = cells.find('p');
    ASSERT_EQ(from % width, 0u) << "round " << round;
    ASSERT_EQ(cells.substr(from, shown.size()), shown) << "round " << round;
    ASSERT_EQ(cells.find_first_not_of(' ', from + shown.size()), std::string::npos) << round;
    // The cell after the reply, counted from the top left. With 80 columns, a 10-cell prompt on
    // the top row and a reply of 75 give 85, which is row 1, column 5, both from 0.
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
    // Both sources are filled in both rounds; which one is read depends on the handle alone. The
    // bytes end at the carriage return, and exactly two reads are expected, so the editor must
    // finish there without reading on for a line feed.
    m.stdin_bytes = "a\r";
    m.type("a", keys::enter);
    sim::TappedMachine tapped{m};
    std::vector<std::string> services;
    tapped.before = [&](std::string_view name) {
      if (name == "key_waiting" || name == "read_key" || name == "read")
        services.emplace_back(name);
    };
    ConsoleRig(m, tapped).reply();
    const std::vector<std::string> expected =
        redirected ? std::vector<std::string>{"read", "read"}
                   : std::vector<std::string>{"key_waiting", "read_key", "key_waiting", "read_key"};
    EXPECT_EQ(services, expected) << (redirected ? "redirected" : "keyboard");
  }
}

class RedirectedInput : public Console {
 protected:
  RedirectedInput() { pc.stdin_is_console = false; }
  // Answers several replies within one run, with no prompt and no new line between them, so their
  // echoes follow one another on the same row.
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
  // The line feed after a carriage return must not count as an answer: "cd" has to be the second
  // reply, and only the last, empty line gives "".
  pc.stdin_bytes = "ab\r\ncd\r\n\r\n";
  EXPECT_EQ(replies(3), (std::vector<std::string>{"ab", "cd", ""}));
  EXPECT_EQ(calls_named("read_key"), 0);
}

TEST_F(RedirectedInput, BytesActAsTheirKeys) {
  pc.stdin_bytes =
      std::string("abc\x08x\r") + "ab\x1b" + "c\r" + "\xfd\x7f\x01\r" + "ab\x0b\x12z\r";
  EXPECT_EQ(replies(4), (std::vector<std::string>{"abx", "c", "\xfd\x7f\x01", "zab"}));
}

TEST_F(RedirectedInput, EndOfInputRaisesSixtyTwoWithTheReplyShown) {
  pc.stdin_bytes = "ok\r\npart";
  replies(2);
  // Exactly one error: the first line was complete and must not raise anything.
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
  // The edited reply goes out, not the raw input: neither the c nor the backspace appears, and no
  // line end follows.
  EXPECT_EQ(pc.stdout_bytes, "ab");
  // 25 line ends and nothing else, so all rows are blank.
  EXPECT_EQ(pc.screen_text(), std::string(25, '\n'));
  EXPECT_EQ(calls_named("set_cursor_position"), 0);
}

TEST_F(Editor, RedirectedOutputEchoesOnTheDisplayAndSendsTheReplyOnce) {
  pc.stdout_is_console = false;
  pc.type("abd", keys::left, keys::ins, "c", keys::enter);
  EXPECT_EQ(reply_after("Name: "), "abcd");
  // Standard output gets the final text in one piece, without the intermediate "abd" or the cursor
  // movement.
  EXPECT_EQ(pc.stdout_bytes, "Name: abcd");
  // The prompt went to the redirected output only, so the echo starts at column 1 of the display.
  EXPECT_EQ(pc.row_text(1), "abcd");
}

}  // namespace
}  // namespace console_test
