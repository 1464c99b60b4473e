// The program's entry on DOS: the machine and the program, then the run, which never returns.
//
// Both objects live in static storage rather than on the stack, which is kept small; they are
// built in order on the first and only call.
#include "lifetime/program.h"
#include "platform/dos/dos_machine.h"

extern "C" [[noreturn]] void kelvn_dos_main() {
  static kelvn::dos::DosMachine machine;
  static kelvn::Program program(machine.machine(), machine.process().text_arena());
  program.run();
}
