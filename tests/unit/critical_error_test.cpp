// The critical-error handler: the choice of run-time error, the disk reset, the sharing flag,
// the nesting guard and the release of the file being closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/critical_error.h"
#include "files_rig.h"

namespace {

using files_test::Rig;
using kelvn::CriticalError;
using kelvn::CriticalResponse;
using sim::Fault;

TEST(CriticalError, TheFirstMatchingRowChoosesTheError) {
  struct Case {
    CriticalError e;
    bool sharing;
    std::uint16_t error;
  };
  constexpr std::uint16_t char_device = 0x8000;  // bit 15 alone does not make a disk driver
  const Case cases[] = {
      {{0x02, true, 0}, true, 70},   // the sharing flag comes before the code
      {{0x00, true, 0}, false, 70},  // write protect
      {{0x00, false, char_device}, false, 70},
      {{0x01, true, 0}, false, 68},             // unknown unit
      {{0x09, false, char_device}, false, 27},  // out of paper
      {{0x0A, true, 0}, false, 25},             // write fault, disk or device
      {{0x0A, false, char_device}, false, 25},
      {{0x02, true, 0}, false, 71},  // disk not ready
      {{0x07, true, 0}, false, 72},  // unknown media
      {{0x04, true, 0}, false, 57},  // CRC error and the other disk faults
      {{0x0C, true, 0}, false, 57},
      {{0x02, false, char_device}, false, 24},  // a device that is not ready times out
      {{0x07, false, char_device}, false, 57},
      {{0x02, false, 0x0080}, false, 71},  // bit 7 of the attribute: a disk after all
      {{0x07, false, 0x0080 | char_device}, false, 72},
      {{0x02, false, 0x0000}, false, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvn::critical_run_time_error(c.e, c.sharing), c.error)
        << "code " << int(c.e.code) << " disk " << c.e.disk_error << " attribute "
        << c.e.driver_attribute;
  }
}

// The DOS calls of the run from the first critical error until the error was raised, by name
// (the report and the end prompt follow).
std::vector<std::string> calls_from_critical(const Rig& rig) {
  std::vector<std::string> names;
  bool seen = false;
  for (std::size_t i = 0; i < rig.log_at_first_error; ++i) {
    const sim::Call& c = rig.pc.log[i];
    seen = seen || c.name == "critical_error";
    if (seen) names.push_back(c.name);
  }
  return names;
}

TEST(CriticalError, AWriteProtectedDiskIsResetBeforeTheErrorIsRaised) {
  Rig rig;
  rig.pc.write_protected = true;
  rig.run([&] { rig.files.open_for_output("KELVN.CFG", 1); });
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{70});
  EXPECT_EQ(calls_from_critical(rig),
            (std::vector<std::string>{"critical_error", "reset_disks", "extended_error"}));
  EXPECT_FALSE(rig.pc.file("C:\\KELVN.CFG"));
}

TEST(CriticalError, OnlyAWriteProtectErrorResetsAndDos2IsNotAskedForTheExtendedError) {
  Rig rig;
  rig.pc.dos = {2, 11};
  rig.pc.faults.push_back(files_test::critical("create", {0x02, true, 0}, 32));
  rig.run([&] { rig.files.open_for_output("KELVN.CFG", 1); });
  // Without the extended error the sharing violation cannot be seen: the code decides.
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{71});
  EXPECT_EQ(calls_from_critical(rig), std::vector<std::string>{"critical_error"});
}

TEST(CriticalError, ACriticalErrorDuringTheResetIsAnsweredWithIgnore) {
  Rig rig;
  rig.pc.write_protected = true;
  rig.pc.faults.push_back(files_test::critical("reset_disks", {0x02, true, 0}, 21));
  rig.run([&] { rig.files.open_for_output("KELVN.CFG", 1); });
  // The nested error changes nothing: the write protect is what is reported.
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{70});
  std::vector<std::string> responses;
  for (const auto& c : rig.pc.calls("critical_response")) responses.push_back(c.detail);
  EXPECT_EQ(responses, std::vector<std::string>{std::to_string(int(CriticalResponse::ignore))});
}

TEST(CriticalError, TheFileBeingClosedIsReleasedAndNotClosedAgainByTheEnd) {
  // At its close the file's write meets the error; the handler closes the handle itself (a
  // critical error there is ignored) and the end finds nothing left to close.
  Rig rig;
  rig.pc.faults.push_back(files_test::critical("write", {0x02, true, 0}, 21, 1));
  rig.pc.faults.push_back(files_test::critical("close", {0x0C, true, 0}, 31, 1));
  rig.run([&] { rig.write_file("KELVN.CFG", {"abc"}); });
  EXPECT_EQ(rig.errors, std::vector<std::uint16_t>{71});
  EXPECT_FALSE(rig.files.any_open());
  // One close for the create, one by the handler's release; none by the end.
  EXPECT_EQ(rig.count("close"), 2u);
  EXPECT_EQ(rig.pc.file("C:\\KELVN.CFG"), "");
}

}  // namespace
