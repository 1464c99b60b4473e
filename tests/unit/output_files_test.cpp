// Output text files on the simulated PC: the bytes, the DOS call sequence, and every failure
// with what it leaves on the disk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files_rig.h"

namespace {

using files_test::critical;
using files_test::fault;
using files_test::Rig;
using kelvn::CriticalError;
using kelvn::DosError;
using sim::Fault;

// Each test builds a fresh Rig, puts files and faults on its simulated PC, and drives the output
// files inside rig.run, which leaves the raised error numbers in rig.errors. Afterwards the test
// compares those numbers, the bytes on the disk and the logged DOS calls. The failure tests are
// tables: one table covers a single open, the other a fixed run of open, two printed lines and
// close. A raised error ends the body given to run, and the files still open are closed at its
// end, so the checks after it see the final state.
const std::string cfg = "C:\\KELVN.CFG";

// The old settings file is longer than the new one, so a missing cut would leave its tail behind.
// The lower-case name must reach the existing KELVN.BAT.
TEST(OutputFiles, LinesReachTheFileAsTheirBytesAndCrLf) {
  Rig rig;
  rig.pc.files[cfg] = {"an old settings file, longer than the new one\r\n", false};
  rig.pc.files["C:\\KELVN.BAT"] = {"old", false};
  rig.run([&] {
    rig.write_file("KELVN.CFG", {"abc", "de"});
    // The length 3 is given because the text holds a zero byte, at which a plain literal would
    // end.
    rig.write_file("kelvn.bat", {"", std::string("\x1A\x00\xFF", 3)});
  });
  EXPECT_TRUE(rig.errors.empty());
  EXPECT_EQ(rig.pc.file(cfg), "abc\r\nde\r\n");  // nothing added, no end-of-file byte
  // Seven bytes: CR LF for the empty line, then the three bytes unchanged, 1Ah included, and their
  // CR LF.
  EXPECT_EQ(rig.pc.file("C:\\KELVN.BAT"), std::string("\r\n\x1A\x00\xFF\r\n", 7));
  EXPECT_FALSE(rig.files.any_open());
}

// The second open is needed because the handle from the create is closed at once and the writes go
// through a new one.
TEST(OutputFiles, OpensWriteOnlyAndCreatesMissingFilesThenOpensThemAgain) {
  Rig rig;
  rig.run([&] { rig.write_file("KELVN.CFG", {"x"}); });
  std::vector<std::string> sequence;
  // Other DOS services are left out of the comparison, so only the order of these four is fixed.
  for (const auto& c : rig.pc.log)
    if (c.name == "open" || c.name == "create" || c.name == "close" || c.name == "write")
      sequence.push_back(c.name + " " + c.detail);
  // The first open fails on the missing file and leads to the create. The zero-byte write is the
  // cut, put off until the first write-out, and the 3 bytes are "x" and CR LF.
  EXPECT_EQ(sequence, (std::vector<std::string>{"open C:\\KELVN.CFG 1", "create C:\\KELVN.CFG 0",
                                                "close C:\\KELVN.CFG", "open C:\\KELVN.CFG 1",
                                                "write C:\\KELVN.CFG 0", "write C:\\KELVN.CFG 3",
                                                "close C:\\KELVN.CFG"}));
}

// A full buffer of 512 bytes waits until another byte needs the room, so a text of exactly 512
// bytes is written by the close alone. The first write-out is preceded by the zero-byte write that
// cuts the old file, whether it happens in a print or at the close.
TEST(OutputFiles, TheBufferGoesOutOnlyWhenAFurtherByteArrives) {
  struct Case {
    std::vector<std::size_t> line_lengths;   // each line also gets CR LF
    std::vector<std::size_t> during_prints;  // writes made by print_line
    std::vector<std::size_t> at_close;       // writes made by the close
  };
  // Lengths 300 and 300 make 302 + 302 = 604 bytes: 512 go out during the second print and 92 at
  // the close. Lengths 1022 and 510 make 1024 + 512 = 1536 bytes: the 513th and the 1025th byte
  // each send a block, and the last 512 wait for the close.
  const Case cases[] = {
      {{3, 2}, {}, {0, 9}},         {{}, {}, {0}},  // never printed to: still cut at the close
      {{510}, {}, {0, 512}},                        // exactly full
      {{511}, {0, 512}, {1}},                       // the 513th byte sends the first 512
      {{300, 300}, {0, 512}, {92}}, {{1022, 510}, {0, 512, 512}, {512}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // With 2000 bytes the old file is longer than the largest new text, 1536 bytes, so in each
    // case a missing cut would show as trailing 'o's.
    rig.pc.files[cfg] = {std::string(2000, 'o'), false};
    std::vector<std::size_t> before_close;
    std::string content_before_close;
    rig.run([&] {
      rig.files.open_for_output("KELVN.CFG", 1);
      for (std::size_t n : c.line_lengths) {
        // The selection is used up by one printed line, so it is made again for each.
        rig.files.select(1);
        rig.files.print_line(std::string(n, 'x'));
      }
      // Taken before the close, so that writes made by print_line can be told from those the close
      // makes.
      before_close = rig.writes(cfg);
      content_before_close = *rig.pc.file(cfg);
      const std::int16_t one[] = {1};
      rig.files.close_files(one);
    });
    std::string expected;
    for (std::size_t n : c.line_lengths) expected += std::string(n, 'x') + "\r\n";
    SCOPED_TRACE(testing::Message() << expected.size() << " bytes");
    EXPECT_EQ(before_close, c.during_prints);
    // The log is compared as a whole, so the writes of the close must follow those of the prints
    // with nothing in between.
    std::vector<std::size_t> all = c.during_prints;
    all.insert(all.end(), c.at_close.begin(), c.at_close.end());
    EXPECT_EQ(rig.writes(cfg), all);
    EXPECT_EQ(rig.pc.file(cfg), expected);
    // Until the first write-out the old contents are untouched.
    if (c.during_prints.empty()) {
      // Even the cut has not happened yet: a run that ended here without a close would leave the
      // old file complete.
      EXPECT_EQ(content_before_close, std::string(2000, 'o'));
    }
  }
}

// Closing numbers that were never opened, even ones outside the valid range such as 0 and 300,
// raises nothing, while selecting a closed number raises 52.
TEST(OutputFiles, SelectionLastsOneLineAndClosingUnopenedNumbersIsQuiet) {
  Rig rig;
  rig.run([&] {
    rig.files.open_for_output("KELVN.CFG", 1);
    rig.files.select(1);
    EXPECT_TRUE(rig.files.selected());
    rig.files.print_line("a");
    EXPECT_FALSE(rig.files.selected());
    const std::int16_t others[] = {2, 0, 300};
    rig.files.close_files(others);
    // File 1 was not in the list and must have survived it.
    EXPECT_TRUE(rig.files.any_open());
    rig.files.close_files({});  // an empty list closes everything
    EXPECT_FALSE(rig.files.any_open());
    // Last in the body because it raises: the 52 expected below comes from here and from none of
    // the closes above.
    rig.files.select(1);
  });
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{52});
  EXPECT_EQ(rig.pc.file(cfg), "a\r\n");
}

// ---- Failures at the open ------------------------------------------------------------------

struct OpenCase {
  // Shown with a failing check, to tell which row of the table it came from.
  const char* what;
  // Prepares the disk and the faults before the open is tried.
  std::function<void(Rig&)> setup;
  std::string name;
  std::int16_t number;
  // The one error the open must raise; a second one would fail the case too.
  std::uint16_t error;
  std::optional<std::string> remains;  // KELVN.CFG afterwards; nullopt: no such file
};

// Runs one open on its own Rig, so that faults and files cannot leak into the next case. The
// ASSERT leaves only this helper, and the caller's loop goes on with the other rows.
void expect_open_case(const OpenCase& c) {
  Rig rig;
  c.setup(rig);
  rig.run([&] { rig.files.open_for_output(c.name, c.number); });
  SCOPED_TRACE(c.what);
  ASSERT_EQ(rig.errors, std::vector<std::uint16_t>{c.error});
  EXPECT_EQ(rig.pc.file(cfg), c.remains);
  EXPECT_FALSE(rig.files.any_open());
  // The open itself never writes, not even the zero-byte cut, which is why an existing file still
  // holds "old" after a failure.
  EXPECT_EQ(rig.writes(cfg), std::vector<std::size_t>{});
}

// For cases that start without a KELVN.CFG; an open that gets far enough then goes on to the
// create.
const auto nothing = [](Rig&) {};
const auto existing = [](Rig& r) { r.pc.files[cfg] = {"old", false}; };

// Where the second open or the close after the create fails, the new file stays behind empty, so
// those rows expect "" and not a missing file.
TEST(OutputFiles, FailuresAtTheOpenRaiseTheirErrorAndLeaveTheDiskAsItWas) {
  const OpenCase cases[] = {
      {"empty name", existing, "", 1, 52, "old"},
      {"comma in the name", existing, "KELVN,CFG", 1, 64, "old"},
      {"device name", nothing, "LPT1:", 1, 68, std::nullopt},
      {"file number 0", existing, "KELVN.CFG", 0, 52, "old"},
      {"file number 256", existing, "KELVN.CFG", 256, 52, "old"},
      {"the name is judged before the number", existing, "KELVN,CFG", 0, 64, "old"},
      {"the number is judged before a device", nothing, "LPT1:", 0, 52, std::nullopt},
      {"path not found", nothing, "NODIR\\KELVN.CFG", 1, 76, std::nullopt},
      {"read-only file",
       [](Rig& r) {
         // The second member marks the file read-only.
         r.pc.files[cfg] = {"old", true};
       },
       "KELVN.CFG", 1, 75, "old"},
      {"directory of that name", [](Rig& r) { r.pc.directories.insert(cfg); }, "KELVN.CFG", 1, 75,
       std::nullopt},
      {"sharing violation",
       [](Rig& r) {
         existing(r);
         // DOS gives the same access_denied for several causes. The last number is the extended
         // error, and 32 or 33 turns the 75 of a plain refusal into 70.
         r.pc.faults.push_back(fault("open", DosError::access_denied, 32));
       },
       "KELVN.CFG", 1, 70, "old"},
      {"lock violation",
       [](Rig& r) {
         existing(r);
         r.pc.faults.push_back(fault("open", DosError::access_denied, 33));
       },
       "KELVN.CFG", 1, 70, "old"},
      {"sharing violation on DOS 2, which cannot say why",
       [](Rig& r) {
         existing(r);
         // On this version the extended error plays no part, so the same fault that gives 70 above
         // gives 75 here.
         r.pc.dos = {2, 11};
         r.pc.faults.push_back(fault("open", DosError::access_denied, 32));
       },
       "KELVN.CFG", 1, 75, "old"},
      {"no free handle",
       [](Rig& r) {
         existing(r);
         r.pc.faults.push_back(fault("open", DosError::too_many_open_files, 4));
       },
       "KELVN.CFG", 1, 67, "old"},
      {"directory full at the create",
       [](Rig& r) { r.pc.faults.push_back(fault("create", DosError::access_denied, 82)); },
       "KELVN.CFG", 1, 67, std::nullopt},
      {"create refused on DOS 2",
       [](Rig& r) {
         // A refused create is reported as 67 on DOS 2, while the same fault on the Rig's usual
         // version gives 75, as the next case shows.
         r.pc.dos = {2, 11};
         r.pc.faults.push_back(fault("create", DosError::access_denied, 5));
       },
       "KELVN.CFG", 1, 67, std::nullopt},
      {"create refused on DOS 3",
       [](Rig& r) { r.pc.faults.push_back(fault("create", DosError::access_denied, 5)); },
       "KELVN.CFG", 1, 75, std::nullopt},
      {"create finds no file",
       [](Rig& r) { r.pc.faults.push_back(fault("create", DosError::file_not_found, 2)); },
       "KELVN.CFG", 1, 53, std::nullopt},
      {"create out of handles",
       [](Rig& r) { r.pc.faults.push_back(fault("create", DosError::too_many_open_files, 4)); },
       "KELVN.CFG", 1, 67, std::nullopt},
      {"close after the create fails",
       [](Rig& r) { r.pc.faults.push_back(fault("close", DosError::access_denied, 5)); },
       "KELVN.CFG", 1, 75, ""},
      {"drive not ready at the close after the create",
       [](Rig& r) {
         // The create has already succeeded when the close fails, so the empty file remains.
         r.pc.faults.push_back(critical("close", {2, true, 0}, 21));
       },
       "KELVN.CFG", 1, 71, ""},
      {"second open meets a sharing violation",
       [](Rig& r) { r.pc.faults.push_back(fault("open", DosError::access_denied, 32, 1)); },
       "KELVN.CFG", 1, 70, ""},
      {"second open finds no file",
       [](Rig& r) { r.pc.faults.push_back(fault("open", DosError::file_not_found, 2, 1)); },
       "KELVN.CFG", 1, 53, ""},
      {"second open out of handles",
       [](Rig& r) { r.pc.faults.push_back(fault("open", DosError::too_many_open_files, 4, 1)); },
       "KELVN.CFG", 1, 67, ""},
      {"write-protected disk, missing file", [](Rig& r) { r.pc.write_protected = true; },
       "KELVN.CFG", 1, 70, std::nullopt},
      {"drive not ready",
       [](Rig& r) {
         // The critical error's code picks the number raised: 2 gives 71 here, and in the next two
         // cases 7 gives 72 and 8 gives 57.
         r.pc.faults.push_back(critical("open", {2, true, 0}));
       },
       "A:KELVN.CFG", 1, 71, std::nullopt},
      {"unknown media",
       [](Rig& r) {
         r.pc.faults.push_back(critical("create", {7, true, 0}));
       },
       "KELVN.CFG", 1, 72, std::nullopt},
      {"sector not found",
       [](Rig& r) {
         r.pc.faults.push_back(critical("create", {8, true, 0}));
       },
       "KELVN.CFG", 1, 57, std::nullopt},
  };
  for (const OpenCase& c : cases) expect_open_case(c);
}

// The three spellings lead to the same full path, so the comparison must be made on the resolved
// name and not on the text passed in.
TEST(OutputFiles, AFileOrPathAlreadyOpenIsNotOpenedAgain) {
  for (const char* second : {"KELVN.CFG", "kelvn.cfg", ".\\KELVN.CFG"}) {
    Rig rig;
    rig.pc.files[cfg] = {"old", false};
    rig.run([&] {
      rig.files.open_for_output("KELVN.CFG", 1);
      rig.files.select(1);
      rig.files.print_line("new");
      rig.files.open_for_output(second, 2);
    });
    EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{55}) << second;
    // The second request is refused before it reaches DOS.
    EXPECT_EQ(rig.count("open"), 1u);
    EXPECT_EQ(rig.pc.file(cfg), "new\r\n");  // the first one, closed by the end
  }
  // A number already open is refused before the name is looked at any further.
  struct Second {
    const char* name;
    std::int16_t number;
    std::uint16_t error;
  };
  // Number 1 is taken, so even the device name gives 55; with the free number 2 the same name gets
  // as far as 68.
  for (const Second s : {Second{"B.TXT", 1, 55}, Second{"LPT1:", 1, 55}, Second{"LPT1:", 2, 68}}) {
    Rig rig;
    rig.run([&] {
      rig.files.open_for_output("A.TXT", 1);
      rig.files.open_for_output(s.name, s.number);
    });
    EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{s.error}) << s.name << " as " << s.number;
    // The refusal comes before a create could leave an empty B.TXT.
    EXPECT_FALSE(rig.pc.file("C:\\B.TXT"));
  }
}

// Four files fit. The fifth is created, closed and opened again before the full table is noticed,
// so its handle must be given back: 5 closes after the creates, 4 for the files in the table and 1
// for F5 make 10.
TEST(OutputFiles, AFullFileTableIsOutOfMemoryAndKeepsNoHandle) {
  Rig rig;
  rig.run([&] {
    for (std::int16_t n = 1; n <= 5; ++n) rig.files.open_for_output("F" + std::to_string(n), n);
  });
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{7});
  EXPECT_EQ(rig.pc.file("C:\\F5"), "");   // created, then given up
  EXPECT_EQ(rig.count("close"), 5u * 2);  // each create's close, and every open handle
}

// ---- Failures after the open ----------------------------------------------------------------

struct WriteCase {
  const char* what;
  // Runs after the old file is in place and before the open.
  std::function<void(Rig&)> setup;
  std::size_t first_line;              // bytes of the first line before its CR LF
  std::vector<std::uint16_t> errors;   // in order: the report, then any from the end's close
  bool failed_in_print;                // the first error came from the print_line
  std::optional<std::string> remains;  // KELVN.CFG afterwards
};

// The settings file with an old version on the disk, first line `first_line` bytes of 'a',
// second line "bb".
void expect_write_case(const WriteCase& c) {
  Rig rig;
  // Because the file exists, the open needs no create and no extra close, which lets the count at
  // the end be exactly one.
  rig.pc.files[cfg] = {"old contents", false};
  c.setup(rig);
  bool printed = false;
  rig.run([&] {
    rig.files.open_for_output("KELVN.CFG", 1);
    rig.files.select(1);
    rig.files.print_line(std::string(c.first_line, 'a'));
    rig.files.select(1);
    rig.files.print_line("bb");
    // Reached only if neither print raised, so it tells a failed write-out from a failed close.
    printed = true;
    const std::int16_t one[] = {1};
    rig.files.close_files(one);
  });
  SCOPED_TRACE(c.what);
  EXPECT_EQ(rig.errors, c.errors);
  EXPECT_EQ(printed, !c.failed_in_print);
  EXPECT_EQ(rig.pc.file(cfg), c.remains);
  EXPECT_FALSE(rig.files.any_open());
  // Every handle is closed exactly once, whatever failed.
  EXPECT_EQ(rig.count("close"), 1u);
}

// Makes a write take only `left` bytes, after letting `skip` writes pass. The cases skip one, the
// zero-byte cut that comes before the data.
Fault short_write(std::size_t left, int skip) {
  Fault f;
  f.kind = Fault::Kind::short_write;
  f.service = "write";
  f.bytes_left = left;
  f.skip = skip;
  return f;
}

// A first line of 3 leaves 5 + 4 = 9 bytes for the close to write. One of 510 fills the buffer
// with its CR LF, so the first 'b' forces the write-out and the second print fails. With 700, 512
// bytes go out in the first print and 88 of the remaining 194 still fit at the close: 600 in all.
TEST(OutputFiles, FailuresOfWritesAndClosesRaiseTheirErrorAndKeepWhatReachedTheDisk) {
  const WriteCase cases[] = {
      {"disk full at the close",
       [](Rig& r) { r.pc.faults.push_back(short_write(6, 1)); },
       3,
       {61},
       false,
       "aaa\r\nb"},
      {"disk full with no byte left",
       [](Rig& r) { r.pc.faults.push_back(short_write(0, 1)); },
       3,
       {61},
       false,
       ""},
      {"disk full at a write-out by print_line",
       [](Rig& r) { r.pc.faults.push_back(short_write(100, 1)); },
       510,
       {61},
       true,
       std::string(100, 'a')},
      {"disk that fills after 600 bytes",
       [](Rig& r) { r.pc.free_bytes = 600; },
       700,
       {61},
       false,
       std::string(600, 'a')},
      {"write refused at the close",
       [](Rig& r) { r.pc.faults.push_back(fault("write", DosError::access_denied, 5, 1)); },
       3,
       {75},
       false,
       ""},
      {"zero-byte write refused at the close",
       [](Rig& r) { r.pc.faults.push_back(fault("write", DosError::access_denied, 5)); },
       3,
       {75},
       false,
       "old contents"},
      {"lock violation at the close",
       [](Rig& r) { r.pc.faults.push_back(fault("write", DosError::access_denied, 33, 1)); },
       3,
       {70},
       false,
       ""},
      {"write refused on DOS 2",
       [](Rig& r) {
         // As at the open, DOS 2 gives 75 where the extended error 33 would otherwise give 70.
         r.pc.dos = {2, 11};
         r.pc.faults.push_back(fault("write", DosError::access_denied, 33, 1));
       },
       3,
       {75},
       false,
       ""},
      {"write refused at a write-out by print_line: the rest goes out at the end",
       [](Rig& r) { r.pc.faults.push_back(fault("write", DosError::access_denied, 5, 1)); },
       510,
       {75},
       true,
       ""},
      {"close refused",
       [](Rig& r) { r.pc.faults.push_back(fault("close", DosError::access_denied, 5)); },
       3,
       {75},
       false,
       "aaa\r\nbb\r\n"},
      {"write-protected disk, existing file: 70 at the close",
       [](Rig& r) { r.pc.write_protected = true; },
       3,
       {70},
       false,
       "old contents"},
      {"write-protected disk at a write-out by print_line",
       [](Rig& r) { r.pc.write_protected = true; },
       510,
       {70},
       true,
       "old contents"},
      // The buffer's bytes count as sent before the cut: sending them later, uncut, would mix
      // them with the old contents.
      {"cut refused at a write-out by print_line: the old file stays whole",
       [](Rig& r) { r.pc.faults.push_back(fault("write", DosError::access_denied, 5)); },
       510,
       {75},
       true,
       "old contents"},
      {"drive not ready at the close",
       [](Rig& r) {
         // The final 1 lets the cut through, so the old contents are already gone when the data
         // fails.
         r.pc.faults.push_back(critical("write", {2, true, 0}, 21, 1));
       },
       3,
       {71},
       false,
       ""},
      {"unknown media at a write-out by print_line",
       [](Rig& r) {
         r.pc.faults.push_back(critical("write", {7, true, 0}, 26, 1));
       },
       510,
       {72},
       true,
       ""},
      {"critical error in the close itself",
       [](Rig& r) {
         // The data was written before the close was tried, so the file is complete although an
         // error is raised.
         r.pc.faults.push_back(critical("close", {0x0C, true, 0}, 31));
       },
       3,
       {57},
       false,
       "aaa\r\nbb\r\n"},
      {"sharing violation behind a critical error",
       [](Rig& r) {
         // The critical code is the same as in the case before, but the extended error 32 takes
         // precedence and gives 70 in place of 57.
         r.pc.faults.push_back(critical("write", {0x0C, true, 0}, 32, 1));
       },
       3,
       {70},
       false,
       ""},
      {"failed write-out by print_line, then the end's close fails too",
       [](Rig& r) {
         r.pc.faults.push_back(fault("write", DosError::access_denied, 32, 1));
         // The first error does not stop the clean-up: the end's close still runs, and its own
         // failure is reported second.
         r.pc.faults.push_back(fault("close", DosError::access_denied, 5));
       },
       510,
       {70, 75},
       true,
       ""},
  };
  for (const WriteCase& c : cases) expect_write_case(c);
}

}  // namespace
