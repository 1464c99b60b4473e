// The operations that the set-up dialogue calls, and nothing else.
//
// Every operation either completes or raises a run-time error, which never returns. Each call
// carries the fixed call-site offset of its place in the dialogue, which a report prints.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/reply_entry.h"
#include "console/reply_parser.h"
#include "console/screen.h"
#include "platform/code_paths.h"
#include "files/output_files.h"
#include "runtime/errors.h"
#include "runtime/site.h"
#include "runtime/text_store.h"

namespace kelvn {

class Operations {
 public:
  Operations(Screen& screen, ReplyEntry& entry, OutputFiles& files, TextStore& texts,
             ErrorSink& errors, SiteTracker& sites);

  void clear_screen(Site s, std::int16_t mode);
  // Inline where they are called: on a host a plain line to redirected output is then a copy,
  // and the bell a byte stored.
  void print_line(Site s, std::string_view text);
  void print_line(Site s, Text text);  // a temporary argument is consumed
  void open_for_output(Site s, std::string_view name, std::int16_t number);
  // Assigns the accepted reply to `variable`.
  void ask_text(Site s, std::string_view prompt, Text& variable);
  Single ask_number(Site s, std::string_view prompt);
  void select_output_file(Site s, std::int16_t number);
  void close_files(Site s, std::initializer_list<std::int16_t> numbers);
  // A new temporary holding left then right; temporary operands are consumed.
  Text concatenate(Site s, std::string_view left, std::string_view right);
  Text concatenate(Site s, Text left, std::string_view right);
  bool numbers_equal(Site s, Single a, Single b);
  void sound_bell(Site s);
  [[noreturn]] void end_program(Site s);

  // The bytes of a text value, for passing a variable to an operation.
  std::string_view text(Text t) const { return texts_.view(t); }
  // The single-precision value of a small whole number (the dialogue's constants).
  static constexpr Single single(std::uint8_t whole);

 private:
  // print_line past its host shortcut: to the selected file, or to the screen.
  void print_line_to_owner(Site s, std::string_view text);
  // sound_bell past its host shortcut.
  void ring_bell(Site s);

  Screen& screen_;
  ReplyEntry& entry_;
  OutputFiles& files_;
  TextStore& texts_;
  ErrorSink& errors_;
  SiteTracker& sites_;
  // The reply of the ask in progress (about 320 bytes), kept with the operations rather than on
  // the small stack of a DOS program.
  AcceptedReply reply_;
};

inline void Operations::print_line(Site s, std::string_view text) {
  if constexpr (hosted_fast_paths) {
    sites_.enter(s);
    if (!files_.selected() && screen_.store_plain_line(text)) return;
  }
  print_line_to_owner(s, text);
}

inline void Operations::sound_bell(Site s) {
  if constexpr (hosted_fast_paths) {
    sites_.enter(s);
    if (screen_.store_bell()) return;
  }
  ring_bell(s);
}

constexpr Single Operations::single(std::uint8_t whole) {
  if (whole == 0) return Single{0};
  int exponent = 7;
  while (!(whole & (1u << exponent))) --exponent;
  const std::uint32_t mantissa = (static_cast<std::uint32_t>(whole) << (23 - exponent)) & 0x7FFFFFu;
  return Single{(static_cast<std::uint32_t>(127 + exponent) << 23) | mantissa};
}

}  // namespace kelvn
