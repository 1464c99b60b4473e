// File name resolution: a name becomes the full upper-cased path on its drive, or is recognised
// as a device name; names that cannot be DOS file names raise 52, 64 or 68.
//
// Contract:
// - An empty name raises 52. A name whose fifth character is a colon and whose first four are a
//   device of the device list (letters taken as upper case) is a device name; nothing else of it
//   is looked at.
// - Otherwise the path is the drive letter and a colon, then (unless the rest starts with a
//   separator) a backslash, the drive's current directory and a closing backslash, then the
//   rest of the name with a to z upper-cased. Backslash and slash stay as written.
// - "." components vanish with their separator, ".." takes the component before it with it; a
//   ".." at the root, a component like ".x", "..x" or "...", a second dot in one component, a
//   forbidden byte, a wildcard in the last component, or more than 129 characters raise 64.
// - A current directory that DOS cannot report raises 68. Nothing on the disk is touched.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/byte_string.h"
#include "runtime/errors.h"
#include "platform/machine.h"

namespace kelvn {

inline constexpr std::uint8_t max_resolved_name = 129;

// A resolved path: at most 129 characters and the zero after them, which the DOS calls take.
using ResolvedPath = ByteString<char, max_resolved_name + 1>;

struct ResolvedName {
  bool device = false;
  ResolvedPath path;
  std::string_view view() const { return path.view(); }
};

// Resolves `name` with the current drive and directory that `dos` reports.
void resolve_name(DosFiles& dos, ErrorSink& errors, std::string_view name, ResolvedName& out);

// True when `name` names one of the devices (its fifth character a colon).
bool is_device_name(std::string_view name);

}  // namespace kelvn
