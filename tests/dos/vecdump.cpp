// VECDUMP [/ON] FILE: writes the 256 interrupt vectors (1024 bytes, as the table holds them) and
// DOS's BREAK setting (one byte, 0 or 1) to FILE. With /ON it first switches BREAK on, so that a
// following program can be seen to give it back. Exit code 0 when the file is written.
#include <cstdint>

#include "platform/dos/services.h"

#include "tool_io.h"

namespace dos = kelvn::dos;
using namespace kelvn::dos_tool;

extern "C" [[noreturn]] void kelvn_dos_main() {
  char tail[128];
  read_command_tail(tail);
  // The words of the tail: an optional /ON, then the file name.
  char* name = tail;
  while (*name == ' ') ++name;
  if (name[0] == '/' && (name[1] == 'O' || name[1] == 'o') && (name[2] == 'N' || name[2] == 'n')) {
    dos::set_break(true);
    name += 3;
    while (*name == ' ') ++name;
  }
  char* end = name;
  while (*end != 0 && *end != ' ' && *end != '\r') ++end;
  *end = 0;
  if (*name == 0) dos::terminate(1);

  std::uint8_t table[1025];
  for (std::uint16_t i = 0; i < 1024; ++i) table[i] = dos::peek_byte(0, i);
  table[1024] = dos::get_break() ? 1 : 0;
  const auto file = dos::create(name, 0);
  if (!file) dos::terminate(1);
  const bool written = static_cast<bool>(dos::write(file.value(), table, sizeof table));
  const bool closed = static_cast<bool>(dos::close(file.value()));
  dos::terminate(written && closed ? 0 : 1);
}
