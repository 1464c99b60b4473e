// kelvncfg, the set-up utility of the Kelvane door, on a POSIX terminal.
//
// Like the DOS program it takes no arguments and ignores any it is given, except --help and
// --version, which print their text and end without touching a file.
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
  // Both live for the whole run, which ends in the machine's terminate, never by returning.
  static kelvn::posix::PosixMachine machine;
  static kelvn::Program program(machine, text_arena);
  program.run();
}
