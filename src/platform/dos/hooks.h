// What the interrupt thunks of hooks.cpp share with the machine: their entry points, the record
// the critical-error thunk fills in, the chain slots and the machine they call back.
#pragma once

#include <cstdint>

namespace kelvn::dos {
class DosMachine;
}

extern "C" {

// What the critical-error thunk recorded; `pending` is cleared by the machine once handed on.
struct KelvnDosCritical {
  std::uint8_t pending;
  std::uint8_t ah;    // bit 7 set: not a disk read or write error
  std::uint8_t code;  // low byte of DI
  std::uint8_t unused;
  std::uint16_t attribute;  // attribute word of the reporting driver
  std::uint8_t answers[8];  // the CriticalAnswer for each value of AH's bits 3 to 5
};
extern volatile KelvnDosCritical kelvn_dos_critical;

// The machine that the thunks call back; set by its constructor, cleared at the end.
extern kelvn::dos::DosMachine* kelvn_dos_active_machine;

// Entry points and chain slots; their addresses are offsets in the code segment.
extern char kelvn_thunk_critical[], kelvn_thunk_low_level_divide[], kelvn_thunk_divide[];
extern char kelvn_thunk_overflow[], kelvn_thunk_fp_entry[], kelvn_thunk_nmi[], kelvn_thunk_break[];
extern char kelvn_dos_chain_02[], kelvn_dos_chain_23[];

// The program segment prefix (startup.cpp) and the first byte above the stack (the linker).
extern std::uint16_t kelvn_dos_psp;
extern std::uint8_t __arena_start[];
}
