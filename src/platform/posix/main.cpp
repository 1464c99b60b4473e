// kelvncfg, the set-up utility of the Kelvane door, on a POSIX terminal.
//
// Like the DOS program it takes no arguments and ignores any it is given, except --help and
// --version, which print their text and end without touching a file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lifetime/program.h"
#include "platform/posix/posix_machine.h"

#ifndef KELVN_VERSION
#define KELVN_VERSION "unknown"
#endif

namespace {

constexpr const char* usage =
    "Usage: kelvncfg\n"
    "\n"
    "Writes KELVN.CFG and KELVN.BAT, the settings and the batch file of the Kelvane door,\n"
    "into the current directory, after asking for the BBS name, the SysOp's name, the door's\n"
    "directory and the drop file (DOOR.SYS or DORINFO1.DEF).\n"
    "Replies may also come from standard input, one per line.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// The memory above the stack that holds text values.
std::uint8_t text_arena[60000];

// A standard descriptor that the caller closed (`kelvncfg >&-`) would be the next one that the
// program opens: its screen text would land in KELVN.CFG, or its input wait on its own signal
// pipe. Each closed one is taken by /dev/null first, which DOS would call a device that is not
// the console: redirected, with input that ends at once.
void fill_closed_standard_descriptors() {
  // One poll that waits for nothing tells all three: it marks a closed descriptor POLLNVAL.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = ::poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed =
        polled ? (standard[fd].revents & POLLNVAL) != 0 : ::fcntl(fd, F_GETFD) == -1;
    if (!closed) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The open takes the lowest free number, which is this one unless a lower one was free.
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kelvncfg %s\n", KELVN_VERSION);
      return 0;
    }
  }
  fill_closed_standard_descriptors();
  // The terminal shows and sends characters in the locale's character set.
  kelvn::posix::PosixMachine::Options options;
  options.codeset_of_locale = true;
  // Both live for the whole run, which ends in the machine's terminate, never by returning.
  static kelvn::posix::PosixMachine machine(options);
  static kelvn::Program program(machine, text_arena);
  program.run();
}
