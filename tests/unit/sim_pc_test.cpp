// The simulated PC's own behaviour that other tests rely on.
#include <gtest/gtest.h>

#include "sim_pc.h"

namespace {

TEST(SimPc, WritesCutAndExtendFilesAndAreLogged) {
  sim::SimPc pc;
  pc.files["C:\\A.TXT"] = {"old contents", false};
  const int code = pc.run([&] {
    auto h = pc.open("C:\\a.txt", 1);
    ASSERT_TRUE(h.ok());
    const std::uint8_t none[1] = {};
    pc.write(h.value(), std::span<const std::uint8_t>(none, 0));
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    pc.write(h.value(), abc);
    pc.close(h.value());
    pc.terminate(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(pc.file("C:\\A.TXT"), "abc");
  EXPECT_EQ(pc.calls("write").size(), 2u);
}

TEST(SimPc, OpenReportsMissingFilesPathsAndDirectories) {
  sim::SimPc pc;
  pc.directories.insert("C:\\DOORS");
  EXPECT_EQ(pc.open("C:\\NONE.TXT", 1).error(), kelvn::DosError::file_not_found);
  EXPECT_EQ(pc.open("C:\\NODIR\\X.TXT", 1).error(), kelvn::DosError::path_not_found);
  EXPECT_EQ(pc.open("C:\\DOORS", 1).error(), kelvn::DosError::access_denied);
  pc.files["C:\\DOORS\\RO.TXT"] = {"keep", true};
  EXPECT_EQ(pc.create("C:\\DOORS\\RO.TXT", 0).error(), kelvn::DosError::access_denied);
  EXPECT_EQ(pc.extended_error().code, 5);
  // A slash names the same file as a backslash; a handle opened for reading takes no write.
  const auto reading = pc.open("c:/doors/ro.txt", 0);
  ASSERT_TRUE(reading.ok());
  const std::uint8_t x[] = {'x'};
  EXPECT_EQ(pc.write(reading.value(), x).error(), kelvn::DosError::access_denied);
  EXPECT_EQ(pc.file("C:/DOORS/RO.TXT"), "keep");
}

TEST(SimPc, ARunEndsWhenTheKeyScriptRunsOut) {
  sim::SimPc pc;
  pc.type("x");
  const int code = pc.run([&] {
    pc.read_key(true);
    pc.read_key(true);
  });
  EXPECT_EQ(code, -3);
  EXPECT_TRUE(pc.keyboard_exhausted);
}

}  // namespace
