// The DOS file services on the host, against real files in a scratch directory: names without
// regard to case, DOS's refusals, links, pipes and devices refused, the zero-byte cut, full
// disks and size limits, the lock between runs, and a read-only file system (when the tests may
// mount one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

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

// A zero-byte write cuts the file where the handle's reads and writes have left it, and a file
// that already ends there keeps its bytes.
TEST(PosixFiles, AZeroByteWriteCutsAtThePositionTheHandleReached) {
  struct Case {
    const char* what;
    std::uint8_t access;
    std::size_t read_first;
    const char* written;  // before the cut; "|" is the cut itself, anywhere among the bytes
    const char* left;
  };
  const Case cases[] = {
      {"after a read", 2, 4, "|", "0123"},
      {"after a write", 1, 0, "ab|", "ab"},
      {"after a read and a write", 2, 3, "xy|", "012xy"},
      {"at the end: nothing to cut", 2, 10, "|", "0123456789"},
      {"at the end of a write past it", 2, 8, "abcd|", "01234567abcd"},
      {"a cut, then more bytes", 1, 0, "abc|de", "abcde"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.put("KELVN.CFG", "0123456789");
    PosixFiles files(dir.path.c_str());
    const auto h = files.open("C:/KELVN.CFG", c.access);
    ASSERT_TRUE(h.ok()) << c.what;
    std::array<std::uint8_t, 16> buffer{};
    if (c.read_first > 0) {
      const auto got = files.read(h.value(), std::span(buffer).first(c.read_first));
      EXPECT_EQ(got.value(), c.read_first) << c.what;
    }
    const std::string written = c.written;
    const std::size_t cut = written.find('|');
    EXPECT_TRUE(files.write(h.value(), bytes(written.substr(0, cut))).ok()) << c.what;
    EXPECT_EQ(files.write(h.value(), bytes("")).value(), 0) << c.what;
    EXPECT_TRUE(files.write(h.value(), bytes(written.substr(cut + 1))).ok()) << c.what;
    EXPECT_TRUE(files.close(h.value()).ok()) << c.what;
    EXPECT_EQ(dir.get("KELVN.CFG"), c.left) << c.what;
  }
}

// A file that create made is closed and opened again as DOS does it, whatever happens to its
// name in between: the open finds what the name leads to then, and the lock is free meanwhile.
TEST(PosixFiles, AFileOpenedRightAfterItsCreateAndCloseIsTheFileItsNameLeadsToThen) {
  struct Case {
    const char* what;
    void (*between)(const ScratchDir& dir);
    std::uint8_t access;
    DosError error;        // none: the open succeeds and writes "new"
    const char* left;      // KELVN.CFG afterwards
    const char* old_left;  // OLD.CFG afterwards (the made file, when it was renamed there)
  };
  const Case cases[] = {
      {"nothing", [](const ScratchDir&) {}, 1, DosError::none, "new", nullptr},
      {"read", [](const ScratchDir&) {}, 0, DosError::none, "", nullptr},
      {"replaced",
       [](const ScratchDir& d) {
         fs::rename(d.path / "KELVN.CFG", d.path / "OLD.CFG");
         d.put("KELVN.CFG", "other");
       },
       1, DosError::none, "new", ""},
      {"removed", [](const ScratchDir& d) { fs::remove(d.path / "KELVN.CFG"); }, 1,
       DosError::file_not_found, nullptr, nullptr},
      {"made read-only",
       [](const ScratchDir& d) { fs::permissions(d.path / "KELVN.CFG", fs::perms::owner_read); }, 1,
       DosError::access_denied, "", nullptr},
      {"linked elsewhere",
       [](const ScratchDir& d) { fs::create_hard_link(d.path / "KELVN.CFG", d.path / "OLD.CFG"); },
       1, DosError::access_denied, "", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    PosixFiles files(dir.path.c_str());
    const auto made = files.create("C:\\KELVN.CFG", 0);
    ASSERT_TRUE(made.ok()) << c.what;
    EXPECT_TRUE(files.close(made.value()).ok()) << c.what;
    // Closed means free for another run.
    PosixFiles other(dir.path.c_str());
    const auto by_other = other.open("C:\\KELVN.CFG", 1);
    ASSERT_TRUE(by_other.ok()) << c.what;
    EXPECT_TRUE(other.close(by_other.value()).ok()) << c.what;
    c.between(dir);
    const auto opened = files.open("C:\\KELVN.CFG", c.access);
    if (c.error != DosError::none) {
      EXPECT_EQ(opened.error(), c.error) << c.what;
    } else {
      ASSERT_TRUE(opened.ok()) << c.what;
      if (c.access == 1) {
        EXPECT_EQ(files.write(opened.value(), bytes("")).value(), 0) << c.what;
        EXPECT_EQ(files.write(opened.value(), bytes("new")).value(), 3) << c.what;
      }
      EXPECT_TRUE(files.close(opened.value()).ok()) << c.what;
    }
    if (c.left) {
      EXPECT_EQ(dir.get("KELVN.CFG"), c.left) << c.what;
    }
    if (c.old_left) {
      EXPECT_EQ(dir.get("OLD.CFG"), c.old_left) << c.what;
    }
  }
}

// While a run holds the file it made, another run's open of it is a sharing violation, also when
// the first closed it and opened it again in between.
TEST(PosixFiles, AFileMadeClosedAndOpenedAgainIsHeldAgainstAnotherRun) {
  ScratchDir dir;
  PosixFiles first(dir.path.c_str());
  PosixFiles second(dir.path.c_str());
  const auto made = first.create("C:\\KELVN.CFG", 0);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(second.open("C:\\KELVN.CFG", 1).error(), DosError::access_denied);
  EXPECT_TRUE(first.close(made.value()).ok());
  const auto again = first.open("C:\\KELVN.CFG", 1);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(second.open("C:\\KELVN.CFG", 1).error(), DosError::access_denied);
  EXPECT_EQ(second.extended_error().code, 32);
  EXPECT_TRUE(first.close(again.value()).ok());
  // Held by another run at the moment of the open: the sharing violation comes to the first.
  const auto third = second.open("C:\\KELVN.CFG", 1);
  ASSERT_TRUE(third.ok());
  const auto made_again = first.create("C:\\NEW.CFG", 0);
  ASSERT_TRUE(made_again.ok());
  EXPECT_TRUE(first.close(made_again.value()).ok());
  const auto held_new = second.open("C:\\NEW.CFG", 1);
  ASSERT_TRUE(held_new.ok());
  EXPECT_EQ(first.open("C:\\NEW.CFG", 1).error(), DosError::access_denied);
  EXPECT_EQ(first.extended_error().code, 32);
  EXPECT_TRUE(second.close(held_new.value()).ok());
  EXPECT_TRUE(second.close(third.value()).ok());
}

// A file that is also reachable under another name, or that another user planted in a sticky
// directory all may write, is refused for writing as access denied and left as it was.
TEST(PosixFiles, AFileLinkedElsewhereOrPlantedByAnotherUserIsNotWritten) {
  ScratchDir dir;
  ScratchDir outside;
  outside.put("door.bat", "outside");
  fs::create_hard_link(outside.path / "door.bat", dir.path / "kelvn.bat");
  PosixFiles files(dir.path.c_str());
  for (const std::uint8_t access : {1, 2}) {
    EXPECT_EQ(files.open("C:\\KELVN.BAT", access).error(), DosError::access_denied);
    EXPECT_EQ(files.extended_error().code, 5);
  }
  EXPECT_EQ(files.create("C:\\KELVN.BAT", 0).error(), DosError::access_denied);
  EXPECT_EQ(outside.get("door.bat"), "outside");
  // Reading it can do no harm.
  const auto reading = files.open("C:\\KELVN.BAT", 0);
  ASSERT_TRUE(reading.ok());
  EXPECT_TRUE(files.close(reading.value()).ok());

  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root to make";
  // The sticky directories: the scratch one is root's (the user running the tests), the other
  // one of another user.
  const uid_t other = 65532;
  const uid_t third = 65533;
  fs::create_directory(dir.path / "OTHERS");
  fs::permissions(dir.path, static_cast<fs::perms>(01777));
  fs::permissions(dir.path / "OTHERS", static_cast<fs::perms>(01777));
  ASSERT_EQ(::chown((dir.path / "OTHERS").c_str(), other, other), 0);
  struct Case {
    const char* path;
    uid_t owner;
    bool written;
  };
  const Case cases[] = {
      {"PLANTED.CFG", other, false},         // another user's, in root's directory
      {"OWN.CFG", 0, true},                  // the running user's own
      {"OTHERS/OWNER.CFG", other, true},     // the directory owner's, in that owner's directory
      {"OTHERS/OWN.CFG", 0, true},           // the running user's, in another's directory
      {"OTHERS/PLANTED.CFG", third, false},  // a third user's
  };
  for (const Case& c : cases) {
    dir.put(c.path, "old");
    ASSERT_EQ(::chown((dir.path / c.path).c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod((dir.path / c.path).c_str(), 0666), 0);
    const std::string path = std::string("C:\\") + c.path;
    const auto opened = files.open(path.c_str(), 1);
    EXPECT_EQ(opened.ok(), c.written) << c.path;
    if (opened.ok()) {
      EXPECT_TRUE(files.close(opened.value()).ok());
    }
    const auto created = files.create(path.c_str(), 0);
    EXPECT_EQ(created.ok(), c.written) << c.path;
    if (created.ok()) {
      EXPECT_TRUE(files.close(created.value()).ok());
    }
    EXPECT_EQ(dir.get(c.path), c.written ? "" : "old") << c.path;
  }
  // Outside a sticky directory the owner does not matter.
  fs::permissions(dir.path / "OTHERS", static_cast<fs::perms>(0777));
  const auto created = files.create("C:\\OTHERS\\PLANTED.CFG", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(files.close(created.value()).ok());
}

// Another user swaps the name between the open and the look at the descriptor: he linked a file
// from elsewhere as KELVN.CFG, and once it is open renames a file of his own over the name,
// which leaves the outside file with one link again. The open is refused and neither file is
// written or cut.
TEST(PosixFiles, ANameSwappedBetweenTheOpenAndTheLookIsNotWritten) {
  struct Swap {
    fs::path dir;
  };
  const auto swap = [](void* context) {
    const fs::path& d = static_cast<Swap*>(context)->dir;
    fs::rename(d / "his.cfg", d / "KELVN.CFG");
  };
  for (const bool create : {false, true}) {
    ScratchDir dir;
    ScratchDir outside;
    outside.put("system.cfg", "outside");
    fs::create_hard_link(outside.path / "system.cfg", dir.path / "KELVN.CFG");
    dir.put("his.cfg", "his");
    PosixFiles files(dir.path.c_str());
    Swap context{dir.path};
    files.set_open_hook(swap, &context);
    const auto opened = create ? files.create("C:\\KELVN.CFG", 0) : files.open("C:\\KELVN.CFG", 1);
    EXPECT_EQ(opened.error(), DosError::access_denied) << create;
    EXPECT_EQ(outside.get("system.cfg"), "outside") << create;
    EXPECT_EQ(dir.get("KELVN.CFG"), "his") << create;
  }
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

// Whatever is not a regular file is refused at once as access denied, by open and create alike,
// and what it leads to is left as it was: a file written through a link could be any file.
TEST(PosixFiles, OnlyARegularFileIsOpenedNeverThroughALinkAndWithoutWaiting) {
  ScratchDir dir;
  ScratchDir outside;
  outside.put("passwd", "root:x:0:0");
  dir.put("target.txt", "inside");
  fs::create_symlink(outside.path / "passwd", dir.path / "kelvn.cfg");
  fs::create_symlink("target.txt", dir.path / "Kelvn.Bat");
  fs::create_symlink(dir.path / "nowhere", dir.path / "DANGLING");
  fs::create_symlink("/dev/null", dir.path / "NULL.LNK");
  fs::create_directory_symlink(outside.path, dir.path / "DIR.LNK");
  ASSERT_EQ(::mkfifo((dir.path / "FIFO").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir.path / "READFIFO").c_str(), 0666), 0);
  // A pipe with a reader would take the open; it must not get that far either.
  const int reader = ::open((dir.path / "READFIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir.path / "SOCKET").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A device node needs root; without it the link to /dev/null stands for devices.
  const bool device = ::mknod((dir.path / "DEVICE").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;

  PosixFiles files(dir.path.c_str());
  Recorder handler;
  files.set_critical_sink(&handler);
  const auto started = std::chrono::steady_clock::now();
  for (const char* name : {"KELVN.CFG", "KELVN.BAT", "DANGLING", "NULL.LNK", "DIR.LNK", "FIFO",
                           "READFIFO", "SOCKET", "DEVICE"}) {
    if (std::strcmp(name, "DEVICE") == 0 && !device) continue;
    const std::string path = std::string("C:\\") + name;
    for (const std::uint8_t access : {0, 1, 2}) {
      EXPECT_EQ(files.open(path.c_str(), access).error(), DosError::access_denied) << name;
      EXPECT_EQ(files.extended_error().code, 5) << name;
    }
    EXPECT_EQ(files.create(path.c_str(), 0).error(), DosError::access_denied) << name;
    EXPECT_EQ(files.extended_error().code, 5) << name;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(handler.codes.empty());
  EXPECT_EQ(outside.get("passwd"), "root:x:0:0");
  EXPECT_EQ(dir.get("target.txt"), "inside");
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
  // Nothing was left open: every handle is still free.
  for (int i = PosixFiles::first_handle; i < PosixFiles::max_handles; ++i)
    EXPECT_FALSE(files.owns(static_cast<kelvn::Handle>(i)));
  ::close(sock);
  ::close(reader);
}

// A file-size limit is a full disk: with SIGXFSZ ignored, as the program ignores it, a write
// past the limit takes the bytes that fit and reports the short count.
TEST(PosixFiles, AFileSizeLimitIsAShortWrite) {
  ScratchDir dir;
  PosixFiles files(dir.path.c_str());
  const auto h = files.create("C:\\KELVN.CFG", 0);
  ASSERT_TRUE(h.ok());
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{5, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto first = files.write(h.value(), bytes("abc\r\nde\r\n"));
  const auto second = files.write(h.value(), bytes("more"));
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), 5);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), 0);
  EXPECT_TRUE(files.close(h.value()).ok());
  EXPECT_EQ(dir.get("KELVN.CFG"), "abc\r\n");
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

// A file system whose times are whole seconds (ext4 with small inodes), on a loop device, when
// the tests may make and mount one.
class CoarseDisk {
 public:
  explicit CoarseDisk(const fs::path& at) : path(at), image(at.string() + ".img") {
    fs::create_directory(path);
    const std::string make = "truncate -s 8M '" + image + "' && mke2fs -q -t ext4 -I 128 -F '" +
                             image + "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" +
                             path.string() + "' 2>/dev/null";
    mounted = ::geteuid() == 0 && std::system(make.c_str()) == 0;
  }
  ~CoarseDisk() {
    if (mounted) ::umount(path.c_str());
    fs::remove(image);
  }
  fs::path path;
  std::string image;
  bool mounted = false;
};

// Where a directory's times are whole seconds, a change in the second of its last change leaves
// them as they were: what the program read of the directory must not be taken for what is
// there. Another process's kelvn.cfg after the first look is the file the create opens, and a
// file the run made is found again (held by another run, it is a sharing violation).
TEST(PosixFiles, ADirectoryWithTimesInWholeSecondsIsNotTakenAsUnchanged) {
  ScratchDir dir;
  CoarseDisk disk(dir.path / "coarse");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a file system with coarse times here";
  // All that follows happens within one second, the directory's last change included.
  timespec now{};
  do ::clock_gettime(CLOCK_REALTIME, &now);
  while (now.tv_nsec > 100000000L);
  fs::remove_all(disk.path / "lost+found");
  PosixFiles files(disk.path.c_str());
  EXPECT_EQ(files.open("C:\\KELVN.CFG", 0).error(), DosError::file_not_found);
  std::ofstream(disk.path / "kelvn.cfg") << "other";
  const auto made = files.create("C:\\KELVN.CFG", 0);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(files.write(made.value(), bytes("new")).value(), 3);
  EXPECT_TRUE(files.close(made.value()).ok());

  const auto bat = files.create("C:\\KELVN.BAT", 0);
  ASSERT_TRUE(bat.ok());
  EXPECT_TRUE(files.close(bat.value()).ok());
  PosixFiles other(disk.path.c_str());
  const auto held = other.open("C:\\KELVN.BAT", 1);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(files.open("C:\\KELVN.BAT", 1).error(), DosError::access_denied);
  EXPECT_EQ(files.extended_error().code, 32);
  EXPECT_TRUE(other.close(held.value()).ok());

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(disk.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KELVN.BAT", "kelvn.cfg"}));
  std::ifstream in(disk.path / "kelvn.cfg");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "new");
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
