// Whole runs that meet file faults: the report line, where it appears, and the files left.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "whole_run.h"

namespace {

// Group 1 is the message, group 2 the segment and group 3 the offset. Used with regex_match, the
// form has to cover the whole line.
const std::regex report_form(
    "([A-Za-z/ -]+) in module KELVNCFG at address ([0-9A-F]{4}):([0-9A-F]{4})");

// Only the offset is compared between runs. A line that is no report comes back inside the marker
// text, so that a failed comparison shows it.
std::string offset_of(const std::string& line) {
  std::smatch m;
  return std::regex_match(line, m, report_form) ? m[3].str() : "<no report: " + line + ">";
}

TEST(FaultRuns, AReadOnlySettingsFileFailsRightAfterTheHeadingAndStaysAsItWas) {
  WholeRun r;
  r.pc.files["C:\\KELVN.CFG"] = {"old\r\n", true};
  // The file is opened before the first prompt, so this reply is never shown on the screen.
  r.pc.type("never asked\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.row_text(4), "- KELVN.CFG Options -");
  EXPECT_EQ(r.pc.row_text(5), "");
  EXPECT_TRUE(std::regex_match(r.pc.row_text(6), report_form)) << r.pc.screen_text();
  EXPECT_EQ(r.pc.row_text(6).substr(0, 22), "Path/File access error");
  // The report ends its line and the end prompt begins with a line end of its own.
  EXPECT_EQ(r.pc.row_text(7), "");
  EXPECT_EQ(r.pc.row_text(8), "Hit any key to return to system");
  EXPECT_EQ(r.cfg(), "old\r\n");
  // No batch file existed before, and the run ends before it would be opened.
  EXPECT_EQ(r.bat(), "<none>");
}

TEST(FaultRuns, AWriteProtectedDiskFailsAtTheCloseAfterBothReplies) {
  WholeRun r;
  r.pc.files["C:\\KELVN.CFG"] = {"old\r\n", false};
  // Unlike a read-only file, a protected disk lets the open through: both prompts are still
  // answered, and the error comes up only when the lines go to disk.
  r.pc.write_protected = true;
  r.pc.type("North\rOwl\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_EQ(r.pc.row_text(7), "Enter the SysOp's name : Owl");
  const std::string line = r.row_starting("Permission denied");
  EXPECT_TRUE(std::regex_match(line, report_form)) << r.pc.screen_text();
  EXPECT_EQ(r.cfg(), "old\r\n");
  EXPECT_FALSE(r.pc.calls("reset_disks").empty());
}

TEST(FaultRuns, ADiskThatFillsUpKeepsTheBytesThatFitted) {
  WholeRun r;
  sim::Fault full;
  full.kind = sim::Fault::Kind::short_write;
  full.service = "write";
  full.path = "C:\\KELVN.CFG";
  full.skip = 1;  // the zero-byte write that cuts the file goes through
  // The two lines make 27 bytes, of which the disk takes the first five, "North".
  full.bytes_left = 5;
  r.pc.faults.push_back(full);
  r.pc.type("North Star BBS\rNight Owl\r");
  EXPECT_EQ(r.go(), 0);
  EXPECT_TRUE(std::regex_match(r.row_starting("Disk full"), report_form)) << r.pc.screen_text();
  EXPECT_EQ(r.cfg(), "North");
}

// The same call site always gives the same offset, and different call sites different ones.
TEST(FaultRuns, EachCallSiteReportsItsOwnFixedOffset) {
  // Each call is a fresh run with one read-only file, which selects the open that fails. The batch
  // file is opened after both settings replies, so that case needs two of them typed.
  auto report_for = [](bool batch_read_only, const std::string& typed) {
    WholeRun r;
    if (batch_read_only) {
      r.pc.files["C:\\KELVN.BAT"] = {"", true};
    } else {
      r.pc.files["C:\\KELVN.CFG"] = {"", true};
    }
    r.pc.type(typed);
    r.go();
    return offset_of(r.row_starting("Path/File access error"));
  };
  const std::string settings_open = report_for(false, "");
  const std::string batch_open = report_for(true, "a\rb\r");
  EXPECT_EQ(settings_open, report_for(false, ""));
  EXPECT_NE(settings_open, batch_open);
  // Different replies reach the same open, so the offset must not depend on what was typed.
  EXPECT_EQ(batch_open, report_for(true, "other\rreplies\r"));
}

TEST(FaultRuns, RedirectedOutputGetsTheReportAsItsLastLineAndNoEndPrompt) {
  WholeRun r;
  r.pc.stdout_is_console = false;
  r.pc.files["C:\\KELVN.CFG"] = {"", true};
  EXPECT_EQ(r.go(), 0);
  const std::string& out = r.pc.stdout_bytes;
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  // Searching from size - 3 skips the final line end and finds the one before it. The report lies
  // between them, so two bytes are dropped on each side, four in all.
  const auto start = out.rfind("\r\n", out.size() - 3);
  EXPECT_TRUE(std::regex_match(out.substr(start + 2, out.size() - start - 4), report_form)) << out;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
}

}  // namespace
