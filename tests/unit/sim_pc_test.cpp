// The simulated PC's own behaviour that other tests rely on.
#include <gtest/gtest.h>

#include "console_fixture.h"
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

// An end that comes from within the core unwinds the test's frames around it, as a return
// would: the run out of keys in the reply editor, and a break through the end sequence.
TEST(SimPc, EndingARunRunsTheDestructorsOfTheFramesItLeaves) {
  struct Counted {
    int& destroyed;
    ~Counted() { ++destroyed; }
  };
  struct End {
    std::vector<kelvn::Key> keys;
    std::vector<kelvn::Key> keys_after_flush;  // the key that the end prompt waits for
    int code;
  };
  using console_test::keys::ctrl_c;
  using console_test::keys::enter;
  for (const End& end : {End{{}, {}, -3}, End{{ctrl_c}, {enter}, 0}}) {
    sim::SimPc pc;
    pc.keys.assign(end.keys.begin(), end.keys.end());
    pc.keys_after_flush.assign(end.keys_after_flush.begin(), end.keys_after_flush.end());
    console_test::ConsoleRig rig(pc);
    int destroyed = 0;
    const int code = rig.run([&] {
      const Counted held{destroyed};
      const std::string text(100, 'x');  // a leak under the sanitizers if left behind
      kelvn::ReplyLine line;
      rig.editor.edit_reply(line);
      ADD_FAILURE() << "the reply editor returned";
    });
    EXPECT_EQ(code, end.code);
    EXPECT_EQ(destroyed, 1) << end.code;
  }
}

}  // namespace
