// The program's entry on DOS: the machine and the program, then the run, which never returns.
//
// Both objects live in static storage rather than on the stack, which is kept small; they are
// built in order on the first and only call.
#include "lifetime/program.h"
#include "platform/dos/dos_machine.h"

extern "C" [[noreturn]] void kelvn_dos_main() {
  static kelvn::dos::DosMachine machine;
  // The roles lie at fixed places in the machine: the program is handed them as a constant.
  static constexpr kelvn::Machine roles = machine.machine();
  static kelvn::Program program(roles, machine.process().text_arena());
  program.run();
}
