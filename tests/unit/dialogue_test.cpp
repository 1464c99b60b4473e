// Whole runs of the program on the simulated PC: the screen, both files and the exit code.
#include <gtest/gtest.h>

#include <string>

#include "dialogue/texts.h"
#include "whole_run.h"

namespace {

using kelvn::Key;

// Character code and scan code of the key. Given as the second argument of type(), it follows the
// typed text and breaks the run at whatever prompt is open then.
constexpr Key ctrl_c{0x03, 0x2E};

// Answers the first three prompts, each closed by Enter: BBS name, SysOp's name and program
// directory. A test appends the choice and the path. The sizes 27 and 87 checked below depend on
// this text.
const std::string north_star = "North Star BBS\rNight Owl\rD:\\DOORS\\KV\r";

TEST(Dialogue, ARunWithTheFirstChoiceLeavesTheScreenAndBothFiles) {
  WholeRun r;
  r.pc.type(north_star + "1\rD:\\BBS\\\r");
  EXPECT_EQ(r.go(), 0);

  const std::string rows[] = {
      "Kelvane Easy Configuration v1.00",
      std::string(kelvn::texts::copyright),
      "",
      "- KELVN.CFG Options -",
      "",
      "Enter the BBS name     : North Star BBS",
      "Enter the SysOp's name : Night Owl",
      "",
      "- Batch File Options -",
      "",
      "Directory of the Kelvane program : D:\\DOORS\\KV",
      "",
      "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF",
      "Your choice: 1",
      "Enter the complete path of DOOR.SYS : D:\\BBS\\",
      "",
      "KELVN.BAT written to current directory.",
      "",
  };
  for (int i = 0; i < 18; ++i) EXPECT_EQ(r.pc.row_text(i + 1), rows[i]) << "row " << i + 1;
  // The cursor counts rows from 0 but row_text from 1, so 17 here is row 18, the empty row below
  // the closing message.
  EXPECT_EQ(r.pc.cursor.row, 17);
  EXPECT_EQ(r.pc.cursor.column, 0);

  EXPECT_EQ(r.cfg(), "North Star BBS\r\nNight Owl\r\n");
  EXPECT_EQ(r.bat(),
            "@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV\r\n"
            "KELVN.EXE DOOR.SYS\r\nEXIT\r\n");
  EXPECT_EQ(r.pc.shape, r.pc.start_shape);
}

TEST(Dialogue, TheSecondChoiceWritesTheDorinfoLines) {
  WholeRun r;
  r.pc.type(north_star + "2\rD:\\BBS\\\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.row_text(15), "Enter the complete path of DORINFO1.DEF : D:\\BBS\\");
  EXPECT_EQ(r.bat(),
            "@ECHO OFF\r\nCD D:\\DOORS\\KV\r\nCOPY D:\\BBS\\DORINFO1.DEF D:\\DOORS\\KV\r\n"
            "KELVN.EXE DORINFO1.DEF\r\nEXIT\r\n");
}

// An empty name, directory or path is accepted. The spaces belong to the fixed text around the
// replies, so CD and COPY DOOR.SYS each keep one at the end.
TEST(Dialogue, EmptyRepliesGiveEmptyLinesAndTrailingSpaces) {
  WholeRun r;
  r.pc.type("\r\r\r1\r\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.cfg(), "\r\n\r\n");
  EXPECT_EQ(r.bat(), "@ECHO OFF\r\nCD \r\nCOPY DOOR.SYS \r\nKELVN.EXE DOOR.SYS\r\nEXIT\r\n");
}

TEST(Dialogue, ALongestReplyBecomesALineOf257Bytes) {
  WholeRun r;
  const std::string name(255, 'x');
  r.pc.type(name + "\rOwl\r\\\r2\r\\\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.cfg(), name + "\r\nOwl\r\n");
}

TEST(Dialogue, AWrongChoiceRingsAndAsksAgain) {
  WholeRun r;
  r.pc.type(north_star + "3\r1\rD:\\BBS\\\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.bells, 1);
  // The message, a blank row, the menu and the prompt again, below the wrong reply.
  const char* rows[] = {"Your choice: 3",
                        "Enter 1 or 2...",
                        "",
                        "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF",
                        "Your choice: 1",
                        "Enter the complete path of DOOR.SYS : D:\\BBS\\"};
  // A refused choice adds four rows, which moves the accepted choice from row 14 to 18 and the
  // path prompt from row 15 to 19.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.pc.row_text(14 + i), rows[i]) << "row " << 14 + i;
}

TEST(Dialogue, EveryWrongChoiceRingsOnceAndLeavesNoTraceInTheBatchFile) {
  WholeRun r;
  // Six wrong replies precede the valid 1: 0, 3, 2.5, an empty one, -1 and "1 2". Two of them
  // start with a valid digit, so the whole reply has to be judged.
  r.pc.type(north_star + "0\r3\r2.5\r\r-1\r1 2\r1\rD:\\BBS\\\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.bells, 6);
  // The same size as when 1 is chosen at once: lines of 11, 16, 34, 20 and 6 bytes, line ends
  // included.
  EXPECT_EQ(r.bat().size(), 87u);
}

TEST(Dialogue, TheBatchFileHoldsOnlyTwoLinesWhileTheChoiceLoopRuns) {
  WholeRun r;
  r.pc.type(north_star + "0\r3\r", ctrl_c);
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.bells, 2);
  EXPECT_EQ(r.bat(), "@ECHO OFF\r\nCD D:\\DOORS\\KV\r\n");
}

// What a break at each prompt leaves in the two files; an earlier run's files are replaced.
struct EarlyEnd {
  // Text typed before the break. Each \r completes one reply; characters after the last \r are a
  // reply cut short.
  const char* typed;
  const char* cfg;
  const char* bat;
};

class DialogueEarlyEnd : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(DialogueEarlyEnd, LeavesTheLinesHandedOverSoFar) {
  WholeRun r;
  // Both old files are longer than what replaces them, 46 bytes against 14 and 23 against 18, so a
  // file that was not cut to zero first would show leftover bytes.
  r.pc.files["C:\\KELVN.CFG"] = {"an earlier settings file that is rather long\r\n", false};
  r.pc.files["C:\\KELVN.BAT"] = {"an earlier batch file\r\n", false};
  r.pc.type(GetParam().typed, ctrl_c);
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.cfg(), GetParam().cfg);
  EXPECT_EQ(r.bat(), GetParam().bat);
}

// KELVN.CFG is emptied before the first prompt but gets its lines only after the second reply, so
// a completed "North" alone leaves nothing. KELVN.BAT is untouched until then and gets its first
// line before the directory is asked for. A break inside the path, after a valid choice, still
// leaves two lines.
INSTANTIATE_TEST_SUITE_P(
    AtEachPrompt, DialogueEarlyEnd,
    ::testing::Values(
        EarlyEnd{"North", "", "an earlier batch file\r\n"},
        EarlyEnd{"North\rNig", "", "an earlier batch file\r\n"},
        EarlyEnd{"North\rNight\rD:", "North\r\nNight\r\n", "@ECHO OFF\r\n"},
        EarlyEnd{"North\rNight\rD:\r", "North\r\nNight\r\n", "@ECHO OFF\r\nCD D:\r\n"},
        EarlyEnd{"North\rNight\rD:\r1\rD:\\B", "North\r\nNight\r\n", "@ECHO OFF\r\nCD D:\r\n"}));

TEST(Dialogue, ABreakShowsTheTypedTextThenBreakAndTheEndPrompt) {
  WholeRun r;
  r.pc.type("North\rNig", ctrl_c);
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.row_text(7), "Enter the SysOp's name : Nig*Break*");
  EXPECT_NE(r.pc.screen_text().find("Hit any key to return to system"), std::string::npos);
}

TEST(Dialogue, RedirectedInputAndOutputAnswerAWholeRun) {
  WholeRun r;
  r.pc.stdin_is_console = false;
  r.pc.stdout_is_console = false;
  // The CR acts as Enter; the LF after it is read at the start of the next reply and changes
  // nothing there.
  r.pc.stdin_bytes = "North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n1\r\nD:\\BBS\\\r\n";
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.cfg().size(), 27u);
  EXPECT_EQ(r.bat().size(), 87u);
  // The replies appear here because the program echoes them. The text matches the screen of the
  // first test, and no end prompt follows it.
  const std::string expected = "Kelvane Easy Configuration v1.00\r\n" +
                               std::string(kelvn::texts::copyright) +
                               "\r\n\r\n- KELVN.CFG Options -\r\n\r\n"
                               "Enter the BBS name     : North Star BBS\r\n"
                               "Enter the SysOp's name : Night Owl\r\n\r\n"
                               "- Batch File Options -\r\n\r\n"
                               "Directory of the Kelvane program : D:\\DOORS\\KV\r\n\r\n"
                               "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF\r\n"
                               "Your choice: 1\r\n"
                               "Enter the complete path of DOOR.SYS : D:\\BBS\\\r\n\r\n"
                               "KELVN.BAT written to current directory.\r\n";
  EXPECT_EQ(r.pc.stdout_bytes, expected);
}

// As on DOS, the program writes its redirected text one DOS write per byte and reads its
// replies one DOS read per byte, whatever runs the host takes them in.
TEST(Dialogue, RedirectedTextGoesOutAndRepliesComeInOneDosCallPerByte) {
  WholeRun r;
  r.pc.stdin_is_console = false;
  r.pc.stdout_is_console = false;
  r.pc.stdin_bytes = "North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n3\r\n1\r\nD:\\BBS\\\r\n";
  EXPECT_EQ(r.go(), 0);
  std::size_t written = 0, read = 0;
  for (const auto& c : r.pc.calls("write")) {
    // The log also holds the writes to the two output files, which this one-byte rule does not
    // cover.
    if (c.handle != kelvn::stdout_handle) continue;
    EXPECT_EQ(c.count, 1u) << c.detail;
    ++written;
  }
  for (const auto& c : r.pc.calls("read")) {
    if (c.handle != kelvn::stdin_handle) continue;
    EXPECT_EQ(c.count, 1u) << c.detail;
    ++read;
  }
  EXPECT_EQ(written, r.pc.stdout_bytes.size() - 1);  // the bell is direct console output
  // Every byte up to the last reply's carriage return; its line feed stays unread.
  EXPECT_EQ(read, r.pc.stdin_bytes.size() - 1);
}

TEST(Dialogue, RedirectedInputThatEndsEarlyEndsWithError62) {
  WholeRun r;
  r.pc.stdin_is_console = false;
  r.pc.stdout_is_console = false;
  // The input stops after the choice, so it is the path prompt that runs out of bytes.
  r.pc.stdin_bytes = "North Star BBS\r\nNight Owl\r\nD:\\DOORS\\KV\r\n1\r\n";
  EXPECT_EQ(r.go(), 0);
  const std::string& out = r.pc.stdout_bytes;
  const auto last = out.rfind("\r\nInput past end of file in module KELVNCFG at address ");
  ASSERT_NE(last, std::string::npos) << out;
  // The 9 is the address, four digits, a colon and four digits; the 2 is the closing line end.
  // Equality means that nothing follows the report.
  EXPECT_EQ(
      out.size() - last,
      std::string("\r\nInput past end of file in module KELVNCFG at address ").size() + 9 + 2);
  EXPECT_EQ(r.bat(), "@ECHO OFF\r\nCD D:\\DOORS\\KV\r\n");
}

}  // namespace
