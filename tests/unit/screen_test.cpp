// The screen model on the simulated PC: wrapping, the new row for a text that does not fit, the
// character rules, scrolling, clearing, the screen at start and redirected standard output, also
// through the room that the host machine lends for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "console_fixture.h"
#include "platform/posix/posix_machine.h"

namespace console_test {
namespace {

using kelvn::CursorShape;

class ScreenTest : public Console {};

// Rows and columns count from 1, as the screen model does. The 100 characters on 40 columns fill
// two rows and 20 cells of the third, so the last one is at row 3, column 20, and the line end
// leaves the cursor on row 4.
struct WrapCase {
  int width;
  int length;
  int last_row;     // row of the last character
  int last_column;  // its column
  int cursor_row;   // row of the cursor after the line
};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << c.length << " characters on " << c.width << " columns";
}

class ScreenWrap : public Console, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ScreenWrap, PrintLineFromColumnOneEndsAtColumnOneOfTheNextRow) {
  const WrapCase c = GetParam();
  // This must come before the run, because the screen takes up the mode it finds at its start. The
  // comma makes both assignments depend on the condition.
  if (c.width == 40) pc.mode = 1, pc.columns = 40;
  run([&] { screen.print_line(std::string(c.length, 'x')); });
  if (c.length > 0) {
    // The cell buffer counts from 0 while the case counts from 1, hence the two subtractions. An
    // empty line has no last character, so it is left out.
    EXPECT_EQ(pc.buffer.at(c.last_row - 1, c.last_column - 1).ch, 'x');
  }
  EXPECT_EQ(screen.row(), c.cursor_row);
  EXPECT_EQ(screen.column(), 1);
  // No blank row: the row of the cursor is the first one without text.
  EXPECT_EQ(pc.row_text(c.cursor_row), "");
  // Together with the check above, this pins the cursor to the row directly after the text. A line
  // of exactly 80 characters on 80 columns must give row 2, not row 3.
  if (c.length > 0) {
    EXPECT_NE(pc.row_text(c.cursor_row - 1), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ScreenWrap,
                         ::testing::Values(WrapCase{80, 0, 1, 1, 2},  // an empty line
                                           WrapCase{80, 79, 1, 79, 2},
                                           WrapCase{80, 80, 1, 80, 2},  // fills one row
                                           WrapCase{80, 81, 2, 1, 3},   // one over
                                           WrapCase{40, 40, 1, 40, 2}, WrapCase{40, 41, 2, 1, 3},
                                           WrapCase{40, 100, 3, 20, 4}));

TEST_F(ScreenTest, EmptyLineWritesNothing) {
  run([&] {
    screen.output_text("abc");
    // The cursor goes back onto the written text, so an empty line that blanked its row or cells
    // would be noticed.
    screen.place_cursor(1, 1);
    screen.print_line("");
  });
  EXPECT_EQ(pc.row_text(1), "abc");
  EXPECT_EQ(screen.row(), 2);
}

TEST_F(ScreenTest, ATextThatDoesNotFitTheRestOfTheRowStartsOnANewOne) {
  run([&] {
    screen.output_text(std::string(70, 'a'));
    screen.print_line("0123456789");  // 10 fit in columns 71 to 80
    screen.output_text(std::string(70, 'b'));
    // The row holds 70 characters, and 70 + 11 = 81 is one more than the width, so the whole text
    // moves to row 3. The earlier line came to exactly 80 and stayed on row 1, and its line end
    // used up the pending wrap without adding a blank row.
    screen.print_line("0123456789X");  // 11 do not
  });
  EXPECT_EQ(pc.row_text(1), std::string(70, 'a') + "0123456789");
  EXPECT_EQ(pc.row_text(2), std::string(70, 'b'));
  EXPECT_EQ(pc.row_text(3), "0123456789X");
  EXPECT_EQ(screen.row(), 4);
}

TEST_F(ScreenTest, ATextAtThePendingWrapNeedsNoExtraRow) {
  run([&] {
    // Filling the row leaves the cursor at column 81 of row 1, the pending wrap. The next glyph
    // goes to row 2, and the line end after it gives row 3.
    screen.output_text(std::string(80, 'a'));
    screen.print_line("b");
  });
  EXPECT_EQ(pc.row_text(2), "b");
  EXPECT_EQ(screen.row(), 3);
}

TEST_F(ScreenTest, PendingWrapShowsTheCursorOnTheLastColumn) {
  run([&] {
    screen.output_text(std::string(80, 'a'));
    EXPECT_TRUE(screen.wrap_pending());
    // Column 81 has no cell, so the machine's cursor is shown at column 80 while the model keeps
    // 81. Showing the cursor must not resolve the wrap.
    screen.show_cursor({7, 7});
  });
  EXPECT_EQ(screen.column(), 81);
  EXPECT_EQ(cursor(), std::make_pair(1, 80));
}

// Characters written at a given place, and where the cursor ends.
struct CharCase {
  const char* name;
  int row, column;  // cursor before
  std::uint8_t ch;
  // On the 80-column screen, column 81 means that the row is full and the wrap is still pending.
  int row_after, column_after;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

class ScreenChar : public Console, public ::testing::WithParamInterface<CharCase> {};

TEST_P(ScreenChar, MovesTheCursorByTheCharacterRules) {
  const CharCase c = GetParam();
  run([&] {
    screen.place_cursor(c.row, c.column);
    screen.output_char(c.ch);
  });
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()),
            std::make_pair(c.row_after, c.column_after))
      << c.name;
}

// Tab stops lie at columns 9, 17 and so on, so a tab from 9 goes to 17 and one from 16 also goes
// to 17. From column 80 the next stop is 81, the pending wrap, whereas cursor right from there
// goes straight to the next row. Movements stop at row 24, since row 25 is the bottom line.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScreenChar,
    ::testing::Values(
        CharCase{"tab at 1", 5, 1, 9, 5, 9}, CharCase{"tab at 9", 5, 9, 9, 5, 17},
        CharCase{"tab at 16", 5, 16, 9, 5, 17}, CharCase{"tab at 80", 5, 80, 9, 5, 81},
        CharCase{"glyph at pending wrap", 5, 81, 'x', 6, 2},
        CharCase{"backspace is a glyph", 5, 5, 8, 5, 6}, CharCase{"line feed", 5, 5, 10, 6, 1},
        CharCase{"carriage return", 5, 5, 13, 6, 1}, CharCase{"home", 5, 5, 11, 1, 1},
        CharCase{"right", 5, 5, 28, 5, 6}, CharCase{"right from column W", 5, 80, 28, 6, 1},
        CharCase{"right on the last text row", 24, 80, 28, 24, 80},
        CharCase{"left", 5, 5, 29, 5, 4}, CharCase{"left from column 1", 5, 1, 29, 4, 80},
        CharCase{"left at row 1, column 1", 1, 1, 29, 1, 1}, CharCase{"up", 5, 5, 30, 4, 5},
        CharCase{"up on row 1", 1, 5, 30, 1, 5}, CharCase{"down", 5, 5, 31, 6, 5},
        CharCase{"down on the last text row", 24, 5, 31, 24, 5}, CharCase{"bell", 5, 5, 7, 5, 5}));

TEST_F(ScreenTest, TabWritesSpacesAndGlyphsAreStoredWithAttributeSeven) {
  run([&] {
    // Codes 1 and 8 have no control meaning for the screen: both are stored as glyphs in the first
    // two cells.
    screen.output_text("\x01\x08");
    screen.place_cursor(2, 1);
    // The cell gets a glyph first, so that a tab which only moved the cursor would leave the x
    // behind and fail the check for blanks.
    screen.output_char('x');
    screen.place_cursor(2, 1);
    screen.output_char(9);
  });
  EXPECT_EQ(pc.buffer.at(0, 0), (kelvn::Cell{1, 7}));
  EXPECT_EQ(pc.buffer.at(0, 1), (kelvn::Cell{8, 7}));
  for (int c = 0; c < 8; ++c) EXPECT_EQ(pc.buffer.at(1, c).ch, ' ');
}

TEST_F(ScreenTest, BellGoesThroughDirectConsoleOutput) {
  run([&] { screen.output_char(7); });
  EXPECT_EQ(pc.bells, 1);
  EXPECT_EQ(pc.console_out, "\x07");
}

TEST_F(ScreenTest, LineFeedOnTheLastTextRowScrollsOnlyTheTextArea) {
  run([&] {
    // The bottom line has to hold text before the scroll, or a scroll that took row 25 along would
    // go unnoticed.
    screen.write_bottom_line("BOTTOM");
    screen.print_line("first");
    screen.place_cursor(24, 1);
    screen.print_line("last");
  });
  EXPECT_EQ(pc.row_text(1), "");  // "first" scrolled away
  EXPECT_EQ(pc.row_text(23), "last");
  EXPECT_EQ(pc.row_text(24), "");
  EXPECT_EQ(pc.row_text(25), "BOTTOM");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.scrolls(), 1);
  // This stops the test when there was no scroll, because the next line indexes the list of calls.
  // The expected detail gives the corners counted from 0, which are rows 1 to 24 over 80 columns,
  // and a distance of one row.
  ASSERT_EQ(calls_named("scroll_up"), 1);
  EXPECT_EQ(pc.calls("scroll_up")[0].detail, "0,0-23,79 1");
}

TEST_F(ScreenTest, LineFeedFromTheBottomLineCountsAsTheLastTextRow) {
  run([&] {
    screen.write_bottom_line("BOTTOM");
    // Row 25 lies outside the text area. The line feed treats it as row 24, so the cursor ends on
    // row 24 and the bottom line is not moved.
    screen.place_cursor(25, 3);
    screen.output_line_feed();
  });
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(pc.row_text(25), "BOTTOM");
}

TEST_F(ScreenTest, FormFeedClearsTheTextAreaAndTheBottomLine) {
  run([&] {
    screen.write_bottom_line("BOTTOM");
    screen.print_line("text");
    screen.output_char(12);
  });
  // The screen text has a newline after each row and no trailing blanks, so 25 newlines mean that
  // all 25 rows are empty.
  EXPECT_EQ(pc.screen_text(), std::string(25, '\n'));
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(1, 1));
}

struct ClearCase {
  std::int16_t mode;
  bool text_cleared;
  bool bottom_cleared;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << "mode " << c.mode; }

class ScreenClear : public Console, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ScreenClear, ClearsByMode) {
  const ClearCase c = GetParam();
  run([&] {
    screen.write_bottom_line("BOTTOM");
    screen.print_line("text");
    // This text leaves the cursor at row 2, column 3, so a mode that keeps the cursor can be told
    // from one that sends it to row 1, column 1.
    screen.output_text("ab");
    screen.clear(c.mode);
  });
  EXPECT_EQ(pc.row_text(1), c.text_cleared ? "" : "text");
  EXPECT_EQ(pc.row_text(25), c.bottom_cleared ? "" : "BOTTOM");
  const auto expected = c.text_cleared ? std::make_pair(1, 1) : std::make_pair(2, 3);
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()), expected);
  EXPECT_TRUE(sink.errors.empty());
}

// Modes -1 and 0 clear both areas, and mode 2 leaves the bottom line alone. Mode 1 clears nothing
// here and must leave the cursor where it was, without raising an error.
INSTANTIATE_TEST_SUITE_P(Modes, ScreenClear,
                         ::testing::Values(ClearCase{-1, true, true}, ClearCase{0, true, true},
                                           ClearCase{1, false, false}, ClearCase{2, true, false}));

TEST_F(ScreenTest, ClearWithAnUnknownModeRaisesFiveAndChangesNothing) {
  for (const std::int16_t mode : {3, -2, 32767}) {
    // Each mode gets its own machine and rig, so that the list of errors holds those of one call
    // only.
    sim::SimPc fresh;
    ConsoleRig console{fresh};
    std::string before;
    console.run([&] {
      console.screen.print_line("text");
      before = fresh.screen_text();
      console.screen.clear(mode);
    });
    EXPECT_EQ(console.sink.errors, std::vector<std::uint16_t>{5}) << mode;
    // The comparison takes the screen as the sink recorded it when the error came, not as it
    // stands once the run is over.
    EXPECT_EQ(console.sink.screen_at_first_error, before);
  }
}

TEST_F(ScreenTest, ClearModeOneBeforeAnyOutputDoesNotFinishTheStart) {
  pc.rows = 30;  // a mode that the first real screen operation replaces
  run([&] { screen.clear(1); });
  EXPECT_EQ(calls_named("set_video_mode"), 0);
  EXPECT_FALSE(screen.used());
}

struct StartCase {
  const char* name;
  std::uint8_t mode;
  int columns;
  int rows;
  kelvn::Adapter adapter;
  bool mode_set;  // the first operation sets a 25-row text mode
  int width;
  int height;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ScreenStart : public Console, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ScreenStart, KeepsOrReplacesTheModeFoundAtStart) {
  const StartCase c = GetParam();
  pc.mode = c.mode;
  pc.columns = c.columns;
  pc.rows = c.rows;
  pc.adapter_kind = c.adapter;
  // The start cursor counts from 0, so this is row 4, column 6. With a kept mode the x therefore
  // follows five blanks on row 4.
  pc.start_cursor = {3, 5};
  run([&] { screen.print_line("x"); });
  EXPECT_EQ(calls_named("set_video_mode"), c.mode_set ? 1 : 0) << c.name;
  EXPECT_EQ(screen.width(), c.width) << c.name;
  EXPECT_EQ(screen.height(), c.height) << c.name;
  // A new mode starts the cursor at row 1, column 1; a kept one where the BIOS had it.
  EXPECT_EQ(pc.row_text(c.mode_set ? 1 : 4), c.mode_set ? "x" : "     x") << c.name;
}

// Whether a mode is kept depends on the adapter as well as the size: 50 rows stay on VGA but are
// replaced on EGA, where 43 rows stay. Thirty rows are replaced even on VGA, and so is the
// graphics mode although its case has 80 columns and 25 rows.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenStart,
    ::testing::Values(StartCase{"80x25", 3, 80, 25, kelvn::Adapter::vga, false, 80, 25},
                      StartCase{"40x25", 1, 40, 25, kelvn::Adapter::cga, false, 40, 25},
                      StartCase{"mono", 7, 80, 25, kelvn::Adapter::mda, false, 80, 25},
                      StartCase{"43 rows on EGA", 3, 80, 43, kelvn::Adapter::ega, false, 80, 43},
                      StartCase{"50 rows on VGA", 3, 80, 50, kelvn::Adapter::vga, false, 80, 50},
                      StartCase{"50 rows on EGA", 3, 80, 50, kelvn::Adapter::ega, true, 80, 25},
                      StartCase{"30 rows on VGA", 3, 80, 30, kelvn::Adapter::vga, true, 80, 25},
                      StartCase{"graphics", 0x12, 80, 25, kelvn::Adapter::vga, true, 80, 25}));

TEST_F(ScreenTest, CursorOnTheBottomLineAtStartScrollsOnceAtFirstUse) {
  // Row 24 counted from 0 is row 25 of the screen, the bottom line, where no text may start.
  pc.start_cursor = {24, 10};
  run([&] {
    // The model already reports the last text row, but the display has not moved yet: the scroll
    // waits for the first output. The column is kept, so the x lands after ten blanks.
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(calls_named("scroll_up"), 0);
    screen.output_text("x");
  });
  EXPECT_EQ(calls_named("scroll_up"), 1);
  EXPECT_EQ(pc.row_text(24), std::string(10, ' ') + "x");
}

TEST_F(ScreenTest, TheCursorIsHiddenFromTheFirstOperationAndGivenBackAtTheEnd) {
  pc.start_shape = {6, 7};
  run([&] {
    screen.print_line("hello");
    EXPECT_TRUE(pc.shape.start & CursorShape::hidden_bit);
    screen.show_cursor({4, 7});
    EXPECT_EQ(pc.shape, (CursorShape{4, 7}));
    screen.hide_cursor();
    // Giving the cursor back restores the shape found at the start, not the one shown last, and
    // puts it at the model's position, the row after the printed line.
    screen.restore_at_end(false);
  });
  EXPECT_EQ(pc.shape, (CursorShape{6, 7}));
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  // Writing while hidden made no BIOS cursor call per character.
  EXPECT_LE(calls_named("set_cursor_position"), 2);
}

TEST_F(ScreenTest, RestoreAtEndErasesAFunctionKeyLineAndResetsAReplacedMode) {
  run([&] {
    screen.write_bottom_line("1       2");
    screen.restore_at_end(true);
  });
  EXPECT_EQ(pc.row_text(25), "");
  // The 25-row mode was kept at the start, so there is nothing to set back.
  EXPECT_EQ(calls_named("set_video_mode"), 0);

  sim::SimPc tall;
  // Thirty rows force a replacement at the first print, which is the first mode call. The second
  // comes from the restore and sets mode 3 again.
  tall.rows = 30;
  ConsoleRig console{tall};
  console.run([&] {
    console.screen.print_line("x");
    console.screen.restore_at_end(false);
  });
  ASSERT_EQ(tall.calls("set_video_mode").size(), 2u);
  EXPECT_EQ(tall.calls("set_video_mode")[1].detail, "3");
}

TEST_F(ScreenTest, ReportLineEndStaysOnTheLastTextRow) {
  run([&] {
    screen.place_cursor(10, 7);
    screen.follow_report_line_end();
    EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(11, 1));
    // From row 10 the report moved on to row 11, but from row 24 only the column changes.
    screen.place_cursor(24, 7);
    screen.follow_report_line_end();
    EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(24, 1));
  });
}

TEST_F(ScreenTest, ConsoleFlagsComeFromTheDeviceInformation) {
  pc.stdout_is_console = false;
  // The body does nothing: the flags come from the set-up of the run itself.
  run([&] {});
  EXPECT_TRUE(screen.flags().stdout_redirected);
  EXPECT_FALSE(screen.flags().stdin_redirected);
}

class RedirectedScreen : public Console {
 protected:
  // This changes only the fixture's own machine, before the test body begins. Tests that create
  // further machines have to redirect those themselves.
  RedirectedScreen() { pc.stdout_is_console = false; }
};

TEST_F(RedirectedScreen, PrintLineWritesBytesOneWriteEachAndLeavesTheDisplay) {
  run([&] { screen.print_line("abc"); });
  EXPECT_EQ(pc.stdout_bytes, "abc\r\n");
  // Three letters, the carriage return and the line feed each take one write.
  EXPECT_EQ(calls_named("write"), 5);
  EXPECT_EQ(pc.screen_text(), std::string(25, '\n'));
  EXPECT_EQ(screen.output_column(), 1);
}

TEST_F(RedirectedScreen, OutputColumnFollowsTheBytes) {
  struct Case {
    const char* text;
    int column;
  };
  // After "a" the column is 2 and the tab takes it to 9. Codes 11 and 12 put the column back to 1.
  // The bell counts as a column here, so "ab" and a bell give 4, although on the display it does
  // not move the cursor.
  for (const Case c : {Case{"abc", 4}, Case{"a\t", 9}, Case{"12345678\t", 17}, Case{"ab\x0b", 1},
                       Case{"ab\x0c", 1}, Case{"ab\x07", 4}}) {
    sim::SimPc out;
    out.stdout_is_console = false;
    ConsoleRig console{out};
    console.run([&] { console.screen.output_text(c.text); });
    EXPECT_EQ(console.screen.output_column(), c.column) << c.text;
    EXPECT_EQ(out.stdout_bytes, c.text) << c.text;
  }
}

TEST_F(RedirectedScreen, ZeroIsNotWrittenAndLineEndsBecomeCrLf) {
  // The length is given because the text holds a NUL, where a plain C string would end. A single
  // line feed and a single carriage return each become the pair.
  run([&] { screen.output_text(std::string("a\0b\nc\rd", 7)); });
  EXPECT_EQ(pc.stdout_bytes, "ab\r\nc\r\nd");
}

// Texts are searched for controls a word at a time: a control is found wherever it falls in
// the words or the bytes after the last whole word, through output_text and print_line alike.
TEST_F(RedirectedScreen, AControlIsFoundAtEveryPlaceInTextsOfEveryShortLength) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const bool line : {false, true}) {
        // A line feed at `at`, and after it a NUL as the last byte, which is not written.
        const bool last = at == length - 1;
        // For length 5 and place 2 the text is two x, a line feed, an x and a NUL. The expected
        // bytes are two x, the line end and one x, and the column is then 5 - 2 - 1 = 2.
        std::string text(length, 'x');
        text[at] = '\n';
        // When the line feed is itself the last byte, the NUL would overwrite it, so it is left
        // out.
        if (!last) text.back() = '\0';
        std::string expected = text.substr(0, at) + "\r\n" + text.substr(at + 1);
        if (!last) expected.pop_back();
        if (line) expected += "\r\n";
        sim::SimPc out;
        out.stdout_is_console = false;
        ConsoleRig console{out};
        console.run([&] {
          if (line) console.screen.print_line(text);
          else console.screen.output_text(text);
        });
        EXPECT_EQ(out.stdout_bytes, expected) << length << " " << at << " " << line;
        EXPECT_EQ(console.screen.output_column(),
                  line || last ? 1 : static_cast<int>(length - at - 1));
      }
    }
  }
}

TEST_F(RedirectedScreen, ATextThatDoesNotFitFollowsTheOutputColumnAndNothingWraps) {
  run([&] {
    screen.output_text(std::string(75, 'a'));
    // The column is 76 and 75 + 10 is more than 80, so a line end goes out first. The 100 letters
    // after it start at column 1 and are neither preceded by a line end nor broken at 80.
    screen.print_line("0123456789");
    screen.print_line(std::string(100, 'b'));
  });
  EXPECT_EQ(pc.stdout_bytes,
            std::string(75, 'a') + "\r\n0123456789\r\n" + std::string(100, 'b') + "\r\n");
}

TEST_F(RedirectedScreen, ClearStillActsOnTheDisplay) {
  run([&] {
    // The echo is not redirected either: no byte may have reached standard output by the end.
    screen.echo_char('x');
    screen.clear(-1);
  });
  EXPECT_EQ(pc.row_text(1), "");
  EXPECT_EQ(pc.stdout_bytes, "");
}

// ---- Redirected output through the room the host lends -----------------------------------------

// A screen over the host machine, whose redirected standard output is a scratch file: the text
// goes into the room that the machine lends, and out when the machine ends.
class HostScreen {
 public:
  HostScreen() {
    screen.start();
    // No rig runs this screen, so the flags are read from the machine by hand. Without them the
    // screen would not know that its output is redirected.
    screen.set_flags(kelvn::Screen::read_console_flags(*machine_));
  }
  // Writes `bytes` to standard output as DOS writes (of at most 64 KB - 1 each).
  void write(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 0x4000) {
      const std::string piece = bytes.substr(at, 0x4000);
      // A failed ASSERT_EQ leaves only this helper, and the calling test goes on. A write that
      // takes fewer bytes than offered counts as a failure.
      ASSERT_EQ(machine_
                    ->write(kelvn::stdout_handle,
                            {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()})
                    .value(),
                piece.size());
    }
  }
  // Everything written, once the machine has ended and sent it; the screen is done with then.
  std::string written() {
    // The file may be read only after this, since text still in the room reaches it when the
    // machine is destroyed. The scratch file itself stays until the whole object goes.
    machine_.reset();
    std::ifstream in(file_.path);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  // None of these functions may return, and no test here expects an error, so one that is raised
  // ends the test process.
  struct NoErrors final : kelvn::ErrorSink {
    [[noreturn]] void do_raise(std::uint16_t) override { std::abort(); }
    [[noreturn]] void do_report_break() override { std::abort(); }
    [[noreturn]] void do_end_program() override { std::abort(); }
  };
  struct Scratch {
    Scratch() : fd(::mkstemp(path)), input(::open("/dev/null", O_RDONLY)) {}
    ~Scratch() {
      ::close(fd);
      ::close(input);
      ::unlink(path);
    }
    // This has to stay ahead of the descriptors: members are initialised in the order of
    // declaration, and mkstemp needs the template in place to write the chosen name into it.
    char path[32] = "/tmp/kelvn-room-XXXXXX";
    int fd;
    int input;
  };
  static kelvn::posix::PosixMachine::Options options(const Scratch& file) {
    kelvn::posix::PosixMachine::Options o;
    o.input_fd = file.input;
    o.output_fd = file.fd;
    o.take_signals = false;
    o.display_on_tty = false;
    return o;
  }
  // The order of the members matters. The machine uses the descriptors of the file, and the screen
  // refers to the machine and the sink. Destruction goes the other way round, so the machine can
  // still send its text before the file is closed and removed.
  Scratch file_;
  NoErrors sink_;
  // The optional lets written() end the machine while the rest of the object lives on.
  std::optional<kelvn::posix::PosixMachine> machine_{std::in_place, options(file_)};

 public:
  kelvn::Screen screen{*machine_, *machine_, sink_};
};

TEST_F(RedirectedScreen, TextThroughTheHostsRoomIsWhatDosWritesAByteAtATime) {
  // Texts of every length up to past two 16-byte blocks, plain (with the highest bytes and the
  // blank, which are plain too) or with one control at its start, middle or end, printed as a
  // line and as text from the start of a line and from further on.
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string plain(length, 'x');
    // With steps of 3 the index modulo 4 runs through 0, 3, 2 and 1, so each of the four bytes
    // turns up once the text is long enough.
    for (std::size_t i = 0; i < length; i += 3) plain[i] = "\x20\x7f\xff\x80"[i % 4];
    texts.push_back(plain);
    for (const char control : {'\0', '\a', '\t', '\n', '\r', '\x1f'})
      for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        // For an empty text the last place, length - 1, wraps round to a huge number, so this
        // check must come before the text is indexed.
        if (length == 0) continue;
        std::string text = plain;
        text[at] = control;
        texts.push_back(text);
      }
  }
  HostScreen host;
  std::vector<int> host_columns;
  std::vector<int> dos_columns;
  auto write_all = [&](kelvn::Screen& s, std::vector<int>& columns) {
    for (const std::string& text : texts)
      for (const bool line : {false, true})
        for (const bool started : {false, true}) {
          // Seventy dashes leave ten columns, so a plain line of 11 or more bytes no longer fits
          // and begins with a line end.
          if (started) s.output_text(std::string(70, '-'));
          if (line) s.print_line(text);
          else s.output_text(text);
          // The column is taken before the line feed, which would set it to 1 and hide a
          // difference.
          columns.push_back(s.output_column());
          s.output_line_feed();
        }
  };
  run([&] { write_all(screen, dos_columns); });
  write_all(host.screen, host_columns);
  EXPECT_EQ(host_columns, dos_columns);
  const std::string written = host.written();
  ASSERT_EQ(written.size(), pc.stdout_bytes.size());
  EXPECT_TRUE(written == pc.stdout_bytes);
  // This confirms that the simulated side, the measure for the other, did write its output a byte
  // at a time.
  EXPECT_EQ(calls_named("write"), static_cast<int>(pc.stdout_bytes.size()));
}

TEST_F(RedirectedScreen, WhereTheRoomRunsOutTheTextFollowsInOrder) {
  // A full buffer is sent in the middle of a line, of its line end, before the bell or after it.
  const std::string menu = "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF";
  const std::string text = menu + "\r\nab\tc\a3\r\n";
  // The filler leaves this many of the 64 KB free, so the room runs out after each byte of the
  // text in turn. The menu has 45 bytes: 46 splits its line end, 51 stops before the bell and 52
  // just after it. The largest values leave room for everything.
  for (std::size_t left = 0; left <= text.size() + 2; ++left) {
    HostScreen host;
    const std::string filler(64 * 1024 - left, 'f');
    // The filler goes to the machine and not through the screen, whose column stays at 1. The menu
    // therefore gets no line end in front of it.
    host.write(filler);
    host.screen.print_line(menu);
    host.screen.output_text("ab\tc");
    host.screen.bell();
    host.screen.output_text("3");
    host.screen.output_line_feed();
    EXPECT_TRUE(host.written() == filler + text) << left;
  }
}

}  // namespace
}  // namespace console_test
