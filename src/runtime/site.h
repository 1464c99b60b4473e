// Where in the program a run-time error was raised: the module and the call site, which a
// report prints.
//
// The program is one module, so the module is a constant; a call site is the fixed offset
// within the program's code just past the call of an operation. The dialogue enters each call
// site as its statement starts, and the report of an error raised there reads it back.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvn {

// The module name that run-time error reports print: exactly eight characters.
inline constexpr std::string_view module_name = "KELVNCFG";

// The offset, within the program's code, just past the call of an operation.
struct Site {
  std::uint16_t offset = 0;
};

// Where the program keeps the call site of the statement in progress.
class SiteTracker {
 public:
  void enter(Site s) { current_ = s; }
  Site current() const { return current_; }

 private:
  Site current_{};
};

}  // namespace kelvn
