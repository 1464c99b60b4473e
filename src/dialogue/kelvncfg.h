// The set-up dialogue, the program's one module KELVNCFG: a straight-line script of 36 steps
// with one loop, the drop-file choice. Every step is one call of an operation; the dialogue
// traps no error.
#pragma once

#include "dialogue/operations.h"

namespace kelvn {

// Runs the script from its first step to end_program.
[[noreturn]] void run_dialogue(Operations& ops);

}  // namespace kelvn
