// kelvncfg, the set-up utility of the Kelvane door, as a Windows console program.
//
// Like the DOS program it takes no arguments and ignores any that is not an option; the options
// (platform/command_line.h, with DOS's '/' too) print their text and end without touching a
// file.
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "lifetime/program.h"
#include "platform/command_line.h"
#include "platform/windows/windows_machine.h"

namespace {

// The memory above the stack that holds text values.
std::uint8_t text_arena[60000];

// Writes the text of an option (a console shows it in its code page; the texts are ASCII); false
// if standard output (or error) took any of it only in part, or not at all.
bool write_option_text(DWORD which, const kelvn::CommandLine& line) {
  const HANDLE handle = ::GetStdHandle(which);
  return kelvn::put_command_text<true>(line, [handle](std::string_view piece) {
    DWORD written = 0;
    return piece.empty() || (::WriteFile(handle, piece.data(), static_cast<DWORD>(piece.size()),
                                         &written, nullptr) &&
                             written == piece.size());
  });
}

// Acts on an option: returns only for a run of the dialogue.
void act_on_options(int argc, char** argv) {
  kelvn::CommandLine line(true);
  for (int i = 1; i < argc; ++i) line.take(argv[i]);
  const kelvn::CommandAction action = line.choice().action;
  if (action == kelvn::CommandAction::run) return;
  const bool written = write_option_text(
      action == kelvn::CommandAction::refuse ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, line);
  ::ExitProcess(kelvn::command_exit_code(action, written));
}

}  // namespace

int main(int argc, char** argv) {
  act_on_options(argc, argv);
  // Both live for the whole run, which ends in the machine's terminate, never by returning.
  static kelvn::windows::WindowsMachine machine;
  static kelvn::Program program(machine, text_arena);
  program.run();
}
