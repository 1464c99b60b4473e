// kelvncfg, the set-up utility of the Kelvane door, as a Windows console program.
//
// Like the DOS program it takes no arguments and ignores any it is given, except --help and
// --version, which print their text and end without touching a file.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "lifetime/program.h"
#include "platform/windows/windows_machine.h"

#ifndef KELVN_VERSION
#define KELVN_VERSION "unknown"
#endif

namespace {

constexpr const char* usage =
    "Usage: kelvncfg\r\n"
    "\r\n"
    "Writes KELVN.CFG and KELVN.BAT, the settings and the batch file of the Kelvane door,\r\n"
    "into the current directory, after asking for the BBS name, the SysOp's name, the door's\r\n"
    "directory and the drop file (DOOR.SYS or DORINFO1.DEF).\r\n"
    "Replies may also come from standard input, one per line.\r\n"
    "\r\n"
    "  --help     show this text and exit\r\n"
    "  --version  show the version and exit\r\n";

constexpr const char* version = "kelvncfg " KELVN_VERSION "\r\n";

// The memory above the stack that holds text values.
std::uint8_t text_arena[60000];

// Writes a text to standard output as it stands (a console shows it in its code page; the texts
// are ASCII).
void put(const char* text) {
  DWORD written = 0;
  // Standard output that is missing or full takes nothing; there is nothing else to tell.
  (void)::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
                    &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      put(usage);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      put(version);
      return 0;
    }
  }
  // Both live for the whole run, which ends in the machine's terminate, never by returning.
  static kelvn::windows::WindowsMachine machine;
  static kelvn::Program program(machine, text_arena);
  program.run();
}
