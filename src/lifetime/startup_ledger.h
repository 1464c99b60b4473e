// The ledger of what start-up takes from the machine: the vectors the program hooks, the copies
// of the keyboard and timer vectors, and DOS's Ctrl-C checking.
//
// Start-up takes each thing through its take_ step, which keeps what the machine had; the end
// sequence then calls every give_back_ step in its own order.
//
// Contract:
// - A give_back_ step gives back only what its take_ step took, and each thing once: the ledger
//   forgets a thing once it is given back, so a second end gives back nothing twice.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvn {

class StartupLedger {
 public:
  explicit StartupLedger(Process& process) : process_(process) {}
  StartupLedger(const StartupLedger&) = delete;
  StartupLedger& operator=(const StartupLedger&) = delete;

  // ---- Taken by start-up --------------------------------------------------------------------
  // The divide-fault vector for the low-level handler (start-up step 3).
  void take_low_level_divide();
  // The floating-point vectors, and with a coprocessor the NMI and Ctrl-C ones (step 4).
  void take_floating_point(bool coprocessor);
  // The divide-fault, overflow and critical-error vectors for the run (step 6).
  void take_runtime_vectors();
  bool runtime_vectors_taken() const { return taken_.runtime_vectors; }
  // The copies of the keyboard and timer vectors and the timer tick (step 8).
  void take_keyboard_and_timer();
  // DOS's Ctrl-C checking, switched off (step 10).
  void switch_break_off();

  // ---- Given back by the end sequence, in its order -------------------------------------------
  void give_back_keyboard_and_timer();
  void give_back_break();
  void give_back_runtime_vectors();
  void shut_down_floating_point();
  void give_back_low_level_divide();

 private:
  // How far start-up got. Each flag is cleared when its step has given the thing back.
  struct Taken {
    bool low_level_divide = false;
    bool fp_vectors = false;
    bool fp_coprocessor = false;
    bool runtime_vectors = false;
    bool keyboard_timer = false;
    bool break_setting = false;
  };
  struct Saved {
    FarPtr vector_00_original{};
    FarPtr vector_00_before_runtime{};
    FarPtr vector_02{};
    FarPtr vector_04{};
    FarPtr vector_23{};
    FarPtr vector_24{};
    FarPtr fp[11]{};  // 34h to 3Eh
    FarPtr vector_1c{};
    FarPtr vector_ef{};
    FarPtr vector_f0{};
    bool break_on = false;
  };

  void take_vector(std::uint8_t number, FarPtr& saved, Hook hook);

  Process& process_;
  Taken taken_{};
  Saved saved_{};
};

}  // namespace kelvn
