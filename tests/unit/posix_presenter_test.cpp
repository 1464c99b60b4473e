// The terminal presenter: what it sends for a change, for a scroll, on a small terminal and
// when it gives the terminal back.
#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(rig.present({0, 0}, hidden), "\x1b[1;1HAbcD\x1b[1;21HU");
}

TEST(Presenter, CursorShapesBecomeUnderlineAndBlock) {
  struct Case {
    CursorShape shape;
    bool visible;
    CursorStyle style;
  };
  for (const Case& c : {Case{{7, 7}, true, CursorStyle::underline},
                        Case{{6, 7}, true, CursorStyle::underline},
                        Case{{4, 7}, true, CursorStyle::block},
                        Case{{0, 7}, true, CursorStyle::block},
                        Case{{12, 12}, true, CursorStyle::underline},   // monochrome overwrite
                        Case{{11, 12}, true, CursorStyle::underline},
                        Case{{4, 12}, true, CursorStyle::block},        // monochrome insert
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
  EXPECT_NE(drawn.find("\x1b[10;1H1"), std::string::npos);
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
  EXPECT_EQ(rig.sent, "\x1b[0m\x1b[?7h\x1b[18;1H\x1b[0 q\x1b[?25h");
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
  for (const TerminalSize size : {TerminalSize{25, 80}, TerminalSize{30, 100}, TerminalSize{24, 60}}) {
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
