// File name resolution: a name becomes the full upper-cased path on its drive, or is recognised
// as a device name; names that cannot be DOS file names raise 52, 64 or 68.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "lifetime/errors.h"
#include "platform/machine.h"

namespace kelvn {

struct ResolvedName {
  bool device = false;
  std::uint8_t length = 0;
  char path[130] = {};  // zero-terminated, at most 129 characters
  std::string_view view() const { return {path, length}; }
};

// Resolves `name` with the current drive and directory that `machine` reports.
void resolve_name(Machine& machine, ErrorSink& errors, std::string_view name, ResolvedName& out);

}  // namespace kelvn
