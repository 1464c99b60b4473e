// The program's entry on DOS: the options of the command tail, then the machine and the program,
// then the run, which never returns.
//
// Both objects live in static storage rather than on the stack, which is kept small; they are
// built in order on the first and only call. An option (platform/command_line.h, '/' as well as
// '-') prints its text through the DOS handles and ends the program before either is built, so
// that nothing of the PC is changed; DOS 1, which has no handles, runs the dialogue as ever.
#include <cstdint>
#include <string_view>

#include "lifetime/program.h"
#include "platform/command_line.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/hooks.h"
#include "platform/dos/services.h"

namespace {

// The command tail of the program segment prefix: its length at 80h, its text from 81h.
constexpr std::uint16_t tail_length_at = 0x80;
constexpr std::uint16_t tail_text_at = 0x81;
constexpr std::uint16_t tail_room = 127;

// The tail, copied into the data group so that its words can be looked at in place, and a blank
// after it.
char tail[tail_room + 1];

// Writes one piece of an option's text through a DOS handle; false if it was written short (a
// full disk) or not at all. Out of line: the text's pieces call it in turn. A piece is never
// empty (put_command_text), which matters here: a write of no bytes would cut a file at its
// position.
[[gnu::noinline]] bool write_piece(std::uint16_t handle, std::string_view piece) {
  const auto size = static_cast<std::uint16_t>(piece.size());
  const kelvn::Result<std::uint16_t> r = kelvn::dos::write(handle, piece.data(), size);
  return r && r.value() == size;
}

// Splits the tail at blanks, tabs and other controls into the command line's arguments.
kelvn::CommandLine read_tail() {
  kelvn::CommandLine line(true);
  std::uint16_t length = kelvn::dos::peek_byte(kelvn_dos_psp, tail_length_at);
  if (length > tail_room) length = tail_room;
  kelvn::dos::peek_bytes(kelvn_dos_psp, tail_text_at, tail, length);
  tail[length] = ' ';  // the last argument's end
  std::uint16_t start = 0;
  for (std::uint16_t i = 0; i <= length; ++i) {
    if (static_cast<unsigned char>(tail[i]) > ' ') continue;
    if (i > start) line.take(std::string_view(tail + start, i - start));
    start = static_cast<std::uint16_t>(i + 1);
  }
  return line;
}

// Acts on an option: returns only for a run of the dialogue. Kept out of line, so that its frame
// is gone before the run, which has the whole stack.
[[gnu::noinline]] void act_on_options() {
  if (kelvn::dos::version().major < 2) return;
  const kelvn::CommandLine line = read_tail();
  const kelvn::CommandAction action = line.choice().action;
  if (action == kelvn::CommandAction::run) return;
  const std::uint16_t handle = action == kelvn::CommandAction::refuse ? 2 : 1;
  const bool written = kelvn::put_command_text<true>(
      line, [handle](std::string_view piece) { return write_piece(handle, piece); });
  kelvn::dos::terminate(kelvn::command_exit_code(action, written));
}

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  act_on_options();
  static kelvn::dos::DosMachine machine;
  // The roles lie at fixed places in the machine: the program is handed them as a constant.
  static constexpr kelvn::Machine roles = machine.machine();
  static kelvn::Program program(roles, machine.process().text_arena());
  program.run();
}
