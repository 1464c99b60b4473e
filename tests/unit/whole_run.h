// One run of the whole program on a fresh simulated PC, and what it left.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lifetime/program.h"
#include "sim_pc.h"

struct WholeRun {
  sim::SimPc pc;
  std::array<std::uint8_t, 60000> arena{};
  int exit_code = -100;

  // Runs the program until it ends; gives the exit code.
  int go() {
    auto program = std::make_unique<kelvn::Program>(pc, arena);
    exit_code = pc.run([&] { program->run(); });
    return exit_code;
  }
  std::string cfg() const { return pc.file("C:\\KELVN.CFG").value_or("<none>"); }
  std::string bat() const { return pc.file("C:\\KELVN.BAT").value_or("<none>"); }
  // The first screen row that begins with `text`, or empty.
  std::string row_starting(const std::string& text) const {
    for (int r = 1; r <= pc.buffer.rows(); ++r)
      if (pc.row_text(r).rfind(text, 0) == 0) return pc.row_text(r);
    return "";
  }
};
