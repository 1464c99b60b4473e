// The terminal presenter: what it sends for a change, for a scroll, on a small terminal and
// when it gives the terminal back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/presenter.h"

namespace {

using kelvn::Cell;
using kelvn::CursorPos;
using kelvn::CursorShape;
using kelvn::DisplayBuffer;
using namespace kelvn::posix;

constexpr CursorShape overwrite{7, 7};
constexpr CursorShape insert{4, 7};
constexpr CursorShape hidden{0x20, 0};

void write_text(DisplayBuffer& d, int row, int column, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    d.put(row, column + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 7});
}

struct Rig {
  explicit Rig(TerminalSize size = {24, 80}) : presenter(size), out(sent) {}
  std::string present(CursorPos cursor, CursorShape shape = overwrite) {
    sent.clear();
    presenter.present(display, cursor, shape, out);
    return sent;
  }
  DisplayBuffer display;
  Presenter presenter;
  std::string sent;
  Ecma48 out;
};

TEST(Presenter, ClaimKeepsTheOldScreenInHistoryAndNeverUsesTheAlternateScreen) {
  Rig rig;
  const std::string first = rig.present({0, 0});
  // The old contents scroll up: 24 line feeds from the bottom row.
  EXPECT_NE(first.find("\x1b[24;1H" + std::string(24, '\n')), std::string::npos);
  EXPECT_EQ(first.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(first.find("\x1b[?47h"), std::string::npos);
  EXPECT_NE(first.find("\x1b[?7l"), std::string::npos);  // no wrap while drawing
  EXPECT_NE(first.find("\x1b="), std::string::npos);     // the keypad sends ESC O M for Enter
  // Nothing changed: nothing sent.
  EXPECT_EQ(rig.present({0, 0}), "");
}

TEST(Presenter, TypingOneCharacterSendsTheCellAndTheCursorMoveOnly) {
  Rig rig;
  write_text(rig.display, 5, 0, "Enter the BBS name     : ");
  rig.present({5, 25});
  rig.display.put(5, 25, Cell{'N', 7});
  const std::string typed = rig.present({5, 26});
  // The terminal's cursor already stands there and moves on with the character by itself.
  EXPECT_EQ(typed, "N");
  rig.display.put(5, 26, Cell{'o', 7});
  rig.display.put(5, 27, Cell{'r', 7});
  EXPECT_EQ(rig.present({5, 28}), "or");
}

TEST(Presenter, ShortGapsAreWrittenThroughAndLongOnesJumped) {
  Rig rig;
  write_text(rig.display, 0, 0, "abcdefghijklmnopqrstuvwxyz");
  rig.present({0, 0}, hidden);
  rig.display.put(0, 0, Cell{'A', 7});
  rig.display.put(0, 3, Cell{'D', 7});
  rig.display.put(0, 20, Cell{'U', 7});
  // The moves are the shortest: a carriage return, then a relative jump.
  EXPECT_EQ(rig.present({0, 0}, hidden), "\rAbcD\x1b[16CU");
}

TEST(Presenter, TheCursorTakesTheShortestWayToItsPlace) {
  struct Case {
    const char* what;
    CursorPos to;
    const char* sent;
  };
  // From column 36 of "Enter the BBS name     : North Star" (the cursor after the reply).
  for (const Case& c : {
           Case{"one left: a backspace", {5, 34}, "\b"},
           Case{"four left: backspaces", {5, 31}, "\b\b\b\b"},
           Case{"ten left: a relative move", {5, 25}, "\x1b[10D"},
           Case{"to column 1: a carriage return", {5, 0}, "\r"},
           Case{"near column 1: a return and the cells", {5, 2}, "\rEn"},
           Case{"one right over a blank: the blank", {5, 36}, " "},
           Case{"ten right: a relative move", {5, 45}, "\x1b[10C"},
           Case{"one row down: a line feed", {6, 35}, "\n"},
           Case{"rows up: a relative move", {2, 35}, "\x1b[3A"},
           Case{"far away: the absolute place", {20, 60}, "\x1b[21;61H"},
       }) {
    Rig rig;
    write_text(rig.display, 5, 0, "Enter the BBS name     : North Star");
    rig.present({5, 35}, hidden);
    EXPECT_EQ(rig.present(c.to, hidden), "") << c.what;  // a hidden cursor is not moved
    EXPECT_EQ(rig.present(c.to), c.sent + std::string("\x1b[3 q\x1b[?25h")) << c.what;
  }
}

// A reply's row as editing leaves it, and the bytes that bring the terminal from one to the next
// with the cursor visible throughout.
TEST(Presenter, AnEditedRowsEndIsSentTheCheapestWay) {
  const std::string prompt = "Enter the BBS name     : ";
  struct Case {
    const char* what;
    std::string before;
    CursorPos before_cursor;
    std::string after;
    CursorPos after_cursor;
    const char* sent;
  };
  for (const Case& c : {
           Case{"the letter that fills the last column, the cursor to the next row",
                prompt + std::string(54, 'n'),
                {5, 79},
                prompt + std::string(54, 'n') + "x",
                {6, 0},
                "x\n\r"},
           Case{"a reply erased: the rest of the row",
                prompt + "North Star",
                {5, 35},
                prompt,
                {5, 25},
                "\x1b[10D\x1b[K"},
           Case{"two characters erased at the end",
                prompt + "North Star",
                {5, 35},
                prompt + "North St",
                {5, 33},
                "\b\b\x1b[K"},
           Case{"one character: a blank written",
                prompt + "North Star",
                {5, 35},
                prompt + "North Sta",
                {5, 34},
                "\b \b"},
           Case{"blanks before text further on are written",
                prompt + "North Star   x",
                {5, 35},
                prompt + "No" + std::string(11, ' ') + "x",
                {5, 27},
                "\x1b[8D        \x1b[8D"},
       }) {
    Rig rig;
    write_text(rig.display, 5, 0, c.before);
    rig.present(c.before_cursor);
    write_text(rig.display, 5, 0, c.after + std::string(80 - c.after.size(), ' '));
    EXPECT_EQ(rig.present(c.after_cursor), c.sent) << c.what;
  }
}

TEST(Presenter, CursorShapesBecomeUnderlineAndBlock) {
  struct Case {
    CursorShape shape;
    bool visible;
    CursorStyle style;
  };
  for (const Case& c :
       {Case{{7, 7}, true, CursorStyle::underline}, Case{{6, 7}, true, CursorStyle::underline},
        Case{{4, 7}, true, CursorStyle::block}, Case{{0, 7}, true, CursorStyle::block},
        Case{{12, 12}, true, CursorStyle::underline},  // monochrome overwrite
        Case{{11, 12}, true, CursorStyle::underline},
        Case{{4, 12}, true, CursorStyle::block},  // monochrome insert
        Case{{0x20, 0}, false, CursorStyle::underline},
        Case{{0x26, 7}, false, CursorStyle::underline}}) {
    const CursorLook look = cursor_look(c.shape);
    EXPECT_EQ(look.visible, c.visible) << int(c.shape.start) << "-" << int(c.shape.end);
    if (c.visible) {
      EXPECT_EQ(look.style, c.style) << int(c.shape.start) << "-" << int(c.shape.end);
    }
  }
}

TEST(Presenter, TheCursorIsShownOnlyWhenAskedAndItsStyleSentOnChange) {
  Rig rig;
  rig.present({0, 0}, hidden);
  const std::string shown = rig.present({0, 0}, overwrite);
  EXPECT_NE(shown.find("\x1b[3 q"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(rig.present({0, 0}, overwrite), "");
  EXPECT_EQ(rig.present({0, 0}, insert), "\x1b[1 q");
  EXPECT_EQ(rig.present({0, 0}, hidden), "\x1b[?25l");
}

TEST(Presenter, AScrollOfRowsTheTerminalShowsMovesThemWithAScrollRegion) {
  Rig rig({25, 80});
  for (int r = 0; r < 24; ++r) write_text(rig.display, r, 0, "row " + std::to_string(r));
  write_text(rig.display, 24, 0, "bottom line");
  rig.present({23, 0}, hidden);
  rig.display.scroll_up(0, 23, 0, 79, 7, 1);
  rig.sent.clear();
  rig.presenter.scrolled(rig.display, 0, 23, 1, rig.out);
  EXPECT_EQ(rig.sent, "\x1b[1;24r\x1b[24;1H\n\x1b[r");
  // The terminal now shows what the display holds: nothing left to draw.
  EXPECT_EQ(rig.present({23, 0}, hidden), "");
}

TEST(Presenter, ASmallTerminalShowsTheRowsAroundTheCursor) {
  Rig rig({10, 80});
  for (int r = 0; r < 24; ++r) write_text(rig.display, r, 0, "row " + std::to_string(r));
  rig.present({3, 0}, hidden);
  EXPECT_EQ(rig.presenter.top(), 0);
  rig.present({15, 0}, hidden);
  EXPECT_EQ(rig.presenter.top(), 6);  // the cursor's row is the terminal's last
  // With text on the bottom line (the function-key line) the window ends with it.
  write_text(rig.display, 24, 0, "1       2");
  const std::string drawn = rig.present({15, 0}, hidden);
  EXPECT_EQ(rig.presenter.top(), 15);
  // Drawn on the terminal's last row, reached from the row above by a line feed; each row's
  // blank end erased.
  EXPECT_NE(drawn.find("row 23\x1b[K\n\r1       2\x1b[K"), std::string::npos)
      << ::testing::PrintToString(drawn);
  // ... as long as the cursor stays inside it.
  rig.present({2, 0}, hidden);
  EXPECT_EQ(rig.presenter.top(), 2);
}

TEST(Presenter, ANarrowTerminalFollowsTheCursorColumn) {
  Rig rig({25, 40});
  write_text(rig.display, 0, 0, std::string(70, 'x'));
  rig.present({0, 10});
  EXPECT_EQ(rig.presenter.left(), 0);
  rig.present({0, 60});
  EXPECT_EQ(rig.presenter.left(), 21);
}

TEST(Presenter, ReleaseLeavesTheCursorBelowTheTextVisibleInTheTerminalsStyle) {
  Rig rig;
  write_text(rig.display, 16, 0, "KELVN.BAT written to current directory.");
  rig.present({17, 0}, hidden);
  rig.sent.clear();
  rig.presenter.release(rig.display, {17, 0}, rig.out);
  EXPECT_EQ(rig.sent, "\x1b[0m\x1b[?7h\x1b[18;1H\x1b[0 q\x1b[?25h\x1b>\x1b[?1036l\x1b[?1039l");
}

// The modes the program changes go back as the terminal reported them; a mode it did not
// report, or reported as unknown (state 0), goes back to a terminal's default.
TEST(Presenter, ReleaseGivesBackTheModesAsTheTerminalReportedThem) {
  Rig rig;
  rig.present({0, 0}, hidden);
  const std::string claimed = rig.sent;
  EXPECT_NE(claimed.find("\x1b=\x1b[?1036h\x1b[?1039h"), std::string::npos) << claimed;
  rig.presenter.keep_terminal_mode(66, 1);    // the keypad in application mode
  rig.presenter.keep_terminal_mode(7, 4);     // wrap permanently off
  rig.presenter.keep_terminal_mode(1036, 3);  // Meta permanently sends Esc
  rig.presenter.keep_terminal_mode(1039, 0);  // not known: off, as by default
  rig.presenter.keep_terminal_mode(1, 1);     // a mode the program leaves alone
  rig.sent.clear();
  rig.presenter.release(rig.display, {0, 0}, rig.out);
  EXPECT_EQ(rig.sent, "\x1b[0m\x1b[?7l\x1b[1;1H\x1b[0 q\x1b[?25h\x1b=\x1b[?1036h\x1b[?1039l");
}

TEST(Presenter, RowsAwayFromTheCursorAreDrawnWithTheCursorHidden) {
  Rig rig;
  for (int r = 0; r < 24; ++r) write_text(rig.display, r, 0, "row " + std::to_string(r));
  rig.present({5, 10});
  // Ctrl-T on 24 rows: the function-key line moves the window down and every row is drawn.
  write_text(rig.display, 24, 0, "1       2");
  std::string drawn = rig.present({5, 10});
  EXPECT_EQ(rig.presenter.top(), 1);
  EXPECT_EQ(drawn.substr(0, 6), "\x1b[?25l") << drawn;
  EXPECT_EQ(drawn.substr(drawn.size() - 6), "\x1b[?25h") << drawn;
  // A message on another row likewise; the cursor's own row (typing) is drawn around it.
  write_text(rig.display, 8, 0, "Redo from start");
  drawn = rig.present({6, 10});
  EXPECT_EQ(drawn.substr(0, 6), "\x1b[?25l") << drawn;
  rig.display.put(6, 10, Cell{'x', 7});
  EXPECT_EQ(rig.present({6, 11}), "x");
}

// Where the shell's next line starts after the end: a clean row below everything shown.
TEST(Presenter, TheShellsLineStartsOnACleanRowBelowEverythingShown) {
  struct Case {
    const char* what;
    TerminalSize size;
    std::vector<int> rows_with_text;  // display rows
    CursorPos cursor;
    std::string sent;
  };
  for (const Case& c : {
           Case{"cursor below the last line", {24, 80}, {16}, {17, 0}, ""},
           Case{"a row left unfinished", {24, 80}, {16}, {16, 23}, "\r\n"},
           // The end leaves the cursor at the start of the end prompt's row.
           Case{"end prompt on the last row", {24, 80}, {22, 23}, {23, 0}, "\r\n"},
           Case{"end prompt above the cursor's row", {25, 80}, {10, 12}, {11, 0}, "\x1b[14;1H"},
           // The function-key line keeps the window ending with row 25, one row below the last.
           Case{"function-key line on 24 rows", {24, 80}, {22, 23, 24}, {23, 0}, "\x1b[24;1H\n"},
           Case{"function-key line on 25 rows", {25, 80}, {23, 24}, {23, 0}, "\x1b[25;1H\n"},
           Case{"a taller terminal", {40, 80}, {3, 24}, {4, 0}, "\x1b[26;1H"},
       }) {
    Rig rig(c.size);
    for (int r : c.rows_with_text) write_text(rig.display, r, 0, "text");
    rig.present(c.cursor, hidden);
    rig.presenter.release(rig.display, c.cursor, rig.out);
    rig.sent.clear();
    rig.presenter.step_below(rig.display, c.cursor, rig.out);
    EXPECT_EQ(rig.sent, c.sent) << c.what;
  }
}

TEST(Presenter, ReleaseGivesBackTheStyleTheTerminalReported) {
  Rig rig;
  rig.presenter.keep_terminal_cursor_style(6);  // a steady bar
  rig.present({0, 0}, insert);
  rig.sent.clear();
  rig.presenter.release(rig.display, {0, 0}, rig.out);
  EXPECT_NE(rig.sent.find("\x1b[6 q"), std::string::npos) << rig.sent;
  EXPECT_EQ(rig.sent.find("\x1b[0 q"), std::string::npos) << rig.sent;
}

TEST(Presenter, ANewSizeRedrawsEverything) {
  Rig rig;
  write_text(rig.display, 0, 0, "Kelvane");
  rig.present({0, 0});
  rig.presenter.resize({30, 100});
  const std::string again = rig.present({0, 0});
  // The terminal moved its cursor as it resized: the redraw places it again first.
  EXPECT_NE(again.find("\x1b[2J\x1b[1;1HKelvane"), std::string::npos);
}

TEST(Presenter, DuringAPendingWrapTheCursorStaysOnTheLastColumn) {
  // The column after the last is the pending wrap; a wider terminal has a column there.
  for (const TerminalSize size :
       {TerminalSize{25, 80}, TerminalSize{30, 100}, TerminalSize{24, 60}}) {
    Rig rig(size);
    write_text(rig.display, 3, 0, std::string(80, 'x'));
    rig.present({3, 80});
    rig.sent.clear();
    rig.presenter.release(rig.display, {3, 80}, rig.out);
    const int column = size.columns < 80 ? size.columns : 80;
    EXPECT_NE(rig.sent.find("\x1b[4;" + std::to_string(column) + "H"), std::string::npos)
        << size.columns << ": " << rig.sent;
    EXPECT_EQ(rig.presenter.left(), 80 - column);
  }
}

}  // namespace
