// File name resolution on the simulated PC: drives, current directories, dots and bad names.
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

#include "files/name_resolution.h"
#include "sim_pc.h"

namespace {

// Records the first error raised and jumps back out of the resolution.
class Catcher final : public kelvn::ErrorSink {
 public:
  std::jmp_buf back{};
  std::uint16_t raised = 0;
  [[noreturn]] void do_raise(std::uint16_t n) override {
    raised = n;
    std::longjmp(back, 1);
  }
  [[noreturn]] void do_report_break() override { std::longjmp(back, 2); }
  [[noreturn]] void do_end_program() override { std::longjmp(back, 3); }
};

struct Outcome {
  std::string path;  // "DEVICE" for a device name
  std::uint16_t error = 0;
};

// Resolves `name` with drive C: current, C:'s current directory `cwd` and A:'s `cwd_a`.
Outcome resolve(sim::SimPc& pc, const std::string& name) {
  Catcher catcher;
  kelvn::ResolvedName out;
  if (setjmp(catcher.back) != 0) return {"", catcher.raised};
  kelvn::resolve_name(pc, catcher, name, out);
  return {out.device ? "DEVICE" : std::string(out.view()), 0};
}

struct Case {
  const char* cwd;
  const char* name;
  const char* path;  // expected path, or nullptr when `error` is raised
  std::uint16_t error;
};

TEST(NameResolution, ResolvesAgainstTheCurrentDriveAndDirectory) {
  const Case cases[] = {
      {"DOORS\\KV", "KELVN.CFG", "C:\\DOORS\\KV\\KELVN.CFG", 0},
      {"", "KELVN.CFG", "C:\\KELVN.CFG", 0},
      {"", "kelvn.cfg", "C:\\KELVN.CFG", 0},
      {"DOORS", "A:KELVN.CFG", "A:\\FLOPPY\\KELVN.CFG", 0},
      {"DOORS", "a:\\x", "A:\\X", 0},
      {"DOORS\\KV", "\\KELVN.CFG", "C:\\KELVN.CFG", 0},
      {"DOORS\\KV", "/sub/kelvn.cfg", "C:/SUB/KELVN.CFG", 0},
      {"DOORS", "SUB\\..\\KELVN.CFG", "C:\\DOORS\\KELVN.CFG", 0},
      {"DOORS", ".\\KELVN.CFG", "C:\\DOORS\\KELVN.CFG", 0},
      {"DOORS\\KV", "..\\KELVN.CFG", "C:\\DOORS\\KELVN.CFG", 0},
      {"DOORS\\KV", "..\\..\\KELVN.CFG", "C:\\KELVN.CFG", 0},
      {"DOORS\\KV", "..", "C:\\DOORS", 0},
      {"DOORS", "..", "C:\\", 0},
      {"DOORS", "X/./Y/../Z.B", "C:\\DOORS\\X/Z.B", 0},
      {"", "\xE9t\xE9.txt", "C:\\\xE9T\xE9.TXT", 0},  // bytes above 127 are kept as they are
      {"", "A B", "C:\\A B", 0},
      {"", "*\\x", "C:\\*\\X", 0},  // wildcards only matter in the last component
      {"", "LPT1:", "DEVICE", 0},
      {"", "lpt1:X", "DEVICE", 0},
      {"", "PIPE:ANY", "DEVICE", 0},
      {"", "LPT4:", nullptr, 64},  // not a device, and a second colon
      {"", "", nullptr, 52},
      {"", "..\\KELVN.CFG", nullptr, 64},
      {"DOORS", "..\\..\\X", nullptr, 64},
      {"", "A,B", nullptr, 64},
      {"", "A+B", nullptr, 64},
      {"", "A\tB", nullptr, 64},
      {"", "A\"B", nullptr, 64},
      {"", "A|B", nullptr, 64},
      {"", "A.B.C", nullptr, 64},
      {"", ".X", nullptr, 64},
      {"", "..X", nullptr, 64},
      {"", "...", nullptr, 64},
      {"", "SUB\\...\\X", nullptr, 64},
      {"", "KELVN.*", nullptr, 64},
      {"", "SUB\\K?LVN", nullptr, 64},
  };
  for (const Case& c : cases) {
    sim::SimPc pc;
    pc.cwd[3] = c.cwd;
    pc.cwd[1] = "FLOPPY";
    const Outcome got = resolve(pc, c.name);
    SCOPED_TRACE(std::string("name '") + c.name + "' in '" + c.cwd + "'");
    EXPECT_EQ(got.error, c.error);
    if (c.path != nullptr) {
      EXPECT_EQ(got.path, c.path);
    }
  }
}

TEST(NameResolution, PathsAreLimitedTo129Characters) {
  sim::SimPc pc;
  // "C:\" and 126 more characters make 129.
  const std::string longest(126, 'A');
  EXPECT_EQ(resolve(pc, longest).path, "C:\\" + longest);
  EXPECT_EQ(resolve(pc, longest + "A").error, 64);
  // The limit holds while the path is built, even if a ".." would shorten it again.
  EXPECT_EQ(resolve(pc, std::string(125, 'A') + "\\..\\B").error, 64);
  // The current directory counts too.
  pc.cwd[3] = std::string(60, 'D');
  EXPECT_EQ(resolve(pc, std::string(65, 'F')).path.size(), 129u);
  EXPECT_EQ(resolve(pc, std::string(66, 'F')).error, 64);
}

TEST(NameResolution, AnUnreadableCurrentDirectoryIsDeviceUnavailable) {
  sim::SimPc pc;
  pc.current_directory_fails = true;
  EXPECT_EQ(resolve(pc, "KELVN.CFG").error, 68);
  // A name from the root does not need the current directory.
  EXPECT_EQ(resolve(pc, "\\KELVN.CFG").path, "C:\\KELVN.CFG");
}

}  // namespace
