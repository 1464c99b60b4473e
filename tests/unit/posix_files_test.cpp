// The DOS file services on the host, against real files in a scratch directory: names without
// regard to case, DOS's refusals, the zero-byte cut, full disks, the lock between runs, and a
// read-only file system (when the tests may mount one).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"

namespace {

namespace fs = std::filesystem;
using kelvn::DosError;
using kelvn::posix::PosixFiles;

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "kelvn-files-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path path;
};

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The critical errors the services deliver.
class Recorder final : public kelvn::HookSink {
 public:
  std::vector<int> codes;
  kelvn::CriticalResponse critical_error(const kelvn::CriticalError& e) override {
    codes.push_back(e.code);
    return kelvn::CriticalResponse::fail;
  }
  void divide_fault() override {}
  void overflow_trap() override {}
};

TEST(PosixFiles, NamesAreFoundWithoutRegardToCaseAndCreatedAsWritten) {
  ScratchDir dir;
  fs::create_directory(dir.path / "Doors");
  dir.put("Doors/kelvn.cfg", "old contents");
  PosixFiles files(dir.path.c_str());

  const auto opened = files.open("C:\\DOORS\\KELVN.CFG", 1);
  ASSERT_TRUE(opened.ok());
  EXPECT_GE(opened.value(), PosixFiles::first_handle);
  EXPECT_TRUE(files.owns(opened.value()));
  // The first write of the program cuts the file; then the content follows.
  EXPECT_EQ(files.write(opened.value(), bytes("")).value(), 0);
  EXPECT_EQ(files.write(opened.value(), bytes("new\r\n")).value(), 5);
  EXPECT_TRUE(files.close(opened.value()).ok());
  EXPECT_FALSE(files.owns(opened.value()));
  EXPECT_EQ(dir.get("Doors/kelvn.cfg"), "new\r\n");

  const auto created = files.create("C:/DOORS/KELVN.BAT", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(files.close(created.value()).ok());
  EXPECT_TRUE(fs::exists(dir.path / "Doors" / "KELVN.BAT"));
  // A create over an existing file empties it, under its own name.
  const auto again = files.create("C:\\DOORS\\kelvn.CFG", 0);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(files.close(again.value()).ok());
  EXPECT_EQ(dir.get("Doors/kelvn.cfg"), "");
  EXPECT_FALSE(fs::exists(dir.path / "Doors" / "kelvn.CFG"));

  std::array<char, 65> cwd{};
  cwd[0] = 'x';
  EXPECT_TRUE(files.current_directory(0, cwd).ok());
  EXPECT_EQ(cwd[0], 0);  // the start directory is the root
  EXPECT_EQ(files.current_drive(), 2);
  EXPECT_EQ(files.current_directory(1, cwd).error(), DosError::invalid_drive);
}

TEST(PosixFiles, RefusalsAreTheDosErrorsWithTheirExtendedError) {
  ScratchDir dir;
  dir.put("READONLY.CFG", "keep");
  fs::permissions(dir.path / "READONLY.CFG", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(dir.path / "KELVN.BAT");
  dir.put("PLAIN", "x");
  PosixFiles files(dir.path.c_str());
  struct Case {
    const char* what;
    bool create;
    const char* path;
    DosError error;
    std::uint16_t extended;
  };
  const Case cases[] = {
      {"missing file", false, "C:\\NONE.CFG", DosError::file_not_found, 2},
      {"missing directory", false, "C:\\NODIR\\X.CFG", DosError::path_not_found, 3},
      {"file as a directory", true, "C:\\PLAIN\\X.CFG", DosError::path_not_found, 3},
      {"above the root", false, "C:\\..\\X", DosError::path_not_found, 3},
      {"another drive", false, "A:\\X", DosError::path_not_found, 15},
      // Read-only even for root, as the DOS attribute is.
      {"read-only file", false, "C:\\READONLY.CFG", DosError::access_denied, 5},
      {"create over a read-only file", true, "C:\\READONLY.CFG", DosError::access_denied, 5},
      {"directory of that name", false, "C:\\KELVN.BAT", DosError::access_denied, 5},
      {"create over a directory", true, "C:\\kelvn.bat", DosError::access_denied, 5},
  };
  for (const Case& c : cases) {
    const auto result = c.create ? files.create(c.path, 0) : files.open(c.path, 1);
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_EQ(files.extended_error().code, c.extended) << c.what;
  }
  EXPECT_EQ(dir.get("READONLY.CFG"), "keep");
  // A read-only file can still be read.
  const auto reading = files.open("C:\\READONLY.CFG", 0);
  ASSERT_TRUE(reading.ok());
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(files.read(reading.value(), buffer).value(), 4);
  EXPECT_TRUE(files.close(reading.value()).ok());
  EXPECT_EQ(files.close(reading.value()).error(), DosError::invalid_handle);
  EXPECT_EQ(files.write(3, bytes("x")).error(), DosError::invalid_handle);
}

TEST(PosixFiles, HandlesRunOutAfterTwenty) {
  ScratchDir dir;
  PosixFiles files(dir.path.c_str());
  // Each handle locks the file, so a second handle on it would be refused: use new files.
  for (int i = PosixFiles::first_handle; i < PosixFiles::max_handles; ++i)
    ASSERT_TRUE(files.create(("C:\\F" + std::to_string(i)).c_str(), 0).ok());
  EXPECT_EQ(files.create("C:\\ONE.MORE", 0).error(), DosError::too_many_open_files);
  EXPECT_EQ(files.extended_error().code, 4);
}

TEST(PosixFiles, AFileOpenInOneRunIsASharingViolationForAnother) {
  ScratchDir dir;
  dir.put("KELVN.CFG", "first");
  PosixFiles first(dir.path.c_str());
  PosixFiles second(dir.path.c_str());
  const auto held = first.open("C:\\KELVN.CFG", 1);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(second.open("C:\\KELVN.CFG", 1).error(), DosError::access_denied);
  EXPECT_EQ(second.extended_error().code, 32);
  // Not even a create may cut it while it is held.
  EXPECT_EQ(second.create("C:\\KELVN.CFG", 0).error(), DosError::access_denied);
  EXPECT_EQ(dir.get("KELVN.CFG"), "first");
  EXPECT_TRUE(first.close(held.value()).ok());
  const auto now = second.open("C:\\KELVN.CFG", 1);
  EXPECT_TRUE(now.ok());
  EXPECT_TRUE(second.close(now.value()).ok());
}

TEST(PosixFiles, AFullDeviceTakesNoBytesAndSaysSoByAShortCount) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  ScratchDir dir;
  fs::create_symlink("/dev/full", dir.path / "KELVN.CFG");
  PosixFiles files(dir.path.c_str());
  const auto h = files.open("C:\\KELVN.CFG", 1);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(files.write(h.value(), bytes("")).value(), 0);  // nothing to cut on a device
  const auto written = files.write(h.value(), bytes("abc\r\n"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), 0);
  EXPECT_TRUE(files.close(h.value()).ok());
}

// A small file system of our own, when the tests run with the right to mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : path(at) {
    fs::create_directory(path);
    mounted = ::mount("kelvn-test", path.c_str(), "tmpfs", 0, "size=16k,nr_inodes=8") == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount(path.c_str());
  }
  bool make_read_only() const {
    return ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  fs::path path;
  bool mounted = false;
};

TEST(PosixFiles, AFullFileSystemKeepsTheBytesThatFitted) {
  ScratchDir dir;
  SmallDisk disk(dir.path / "disk");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  PosixFiles files(disk.path.c_str());
  const auto h = files.create("C:\\KELVN.CFG", 0);
  ASSERT_TRUE(h.ok());
  const std::string block(4096, 'x');
  std::size_t total = 0;
  for (int i = 0; i < 16; ++i) {
    const auto w = files.write(h.value(), bytes(block));
    ASSERT_TRUE(w.ok());
    total += w.value();
    if (w.value() < block.size()) break;
  }
  EXPECT_LT(total, 16u * 4096);
  EXPECT_TRUE(files.close(h.value()).ok());
  EXPECT_EQ(fs::file_size(disk.path / "KELVN.CFG"), total);
}

TEST(PosixFiles, AReadOnlyFileSystemIsAWriteProtectedDisk) {
  ScratchDir dir;
  SmallDisk disk(dir.path / "disk");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  std::ofstream(disk.path / "KELVN.CFG") << "old";
  ASSERT_TRUE(disk.make_read_only());
  PosixFiles files(disk.path.c_str());
  Recorder handler;
  files.set_critical_sink(&handler);
  // A missing file fails at its create; an existing one opens and fails at its first write.
  EXPECT_EQ(files.create("C:\\KELVN.BAT", 0).error(), DosError::fail_on_int24);
  EXPECT_EQ(handler.codes, std::vector<int>{0});
  const auto h = files.open("C:\\KELVN.CFG", 1);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(handler.codes.size(), 1u);
  EXPECT_EQ(files.write(h.value(), bytes("")).error(), DosError::fail_on_int24);
  EXPECT_EQ(handler.codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(files.extended_error().code, 19);
  EXPECT_TRUE(files.close(h.value()).ok());
  std::ifstream in(disk.path / "KELVN.CFG");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
}

}  // namespace
