// The reply editor: reads one reply line from the keyboard (or redirected standard input),
// lets the operator edit it on the screen right after the prompt, and gives it back at Enter.
//
// Keys are fed one per call to small editing commands over one state struct, listed in one
// table. Ctrl-C and Ctrl-Break end the program through the break report; redirected input that
// ends before Enter raises error 62.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "lifetime/errors.h"
#include "platform/machine.h"

namespace kelvn {

inline constexpr std::uint16_t max_reply_length = 255;

// A finished reply line.
struct ReplyLine {
  std::uint8_t chars[max_reply_length] = {};
  std::uint16_t length = 0;
  std::string_view view() const { return {reinterpret_cast<const char*>(chars), length}; }
};

class ReplyEditor {
 public:
  ReplyEditor(Machine& machine, Screen& screen, ErrorSink& errors);
  // Chooses the BIOS keyboard functions (the enhanced set where start-up found it).
  void set_enhanced_keyboard(bool enhanced) { enhanced_ = enhanced; }
  // Reads one reply; returns when Enter ends it.
  void edit_reply(ReplyLine& out);
  // True while the function-key line is shown on the bottom line (Ctrl-T).
  bool function_key_line_shown() const { return function_keys_shown_; }

 private:
  Machine& machine_;
  Screen& screen_;
  ErrorSink& errors_;
  bool enhanced_ = false;
  bool function_keys_shown_ = false;
};

}  // namespace kelvn
