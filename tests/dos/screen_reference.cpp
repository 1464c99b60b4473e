// The host's side of the screen comparison: runs the program on the simulated PC (VGA, text
// mode 3, 80 by 25, cleared, cursor at the top left, as DOSBox is after CLS) with standard input
// redirected from IN and standard output the console, and writes the display buffer as SCRDUMP
// does: every cell's character and attribute, row after row, then the cursor word. ROWS and
// ADAPTER (ega or vga) give the simulated PC another text set-up at start.
//
// Usage: kelvn_screen_reference IN OUT [ROWS [ADAPTER]]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lifetime/program.h"
#include "sim_pc.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s IN OUT [ROWS [ega|vga]]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  sim::SimPc pc;
  if (argc > 3) pc.rows = std::stoi(argv[3]);
  if (argc > 4 && std::string(argv[4]) == "ega") pc.adapter_kind = kelvn::Adapter::ega;
  pc.stdin_is_console = false;
  pc.stdin_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> arena(60000);
  kelvn::Program program(pc, arena);
  pc.run([&] { program.run(); });

  std::ofstream out(argv[2], std::ios::binary);
  for (int r = 0; r < pc.buffer.rows(); ++r) {
    for (int c = 0; c < pc.buffer.columns(); ++c) {
      const kelvn::Cell cell = pc.buffer.at(r, c);
      out.put(static_cast<char>(cell.ch)).put(static_cast<char>(cell.attr));
    }
  }
  out.put(static_cast<char>(pc.cursor.column)).put(static_cast<char>(pc.cursor.row));
  return out ? 0 : 1;
}
