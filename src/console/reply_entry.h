// Reply entry: the prompt, the reply editor, the line end, parsing, and "Redo from start" until
// a reply is accepted. The caller's variables change only when an accepted reply is assigned.
//
// Contract:
// - The prompt and the messages go through the screen output (or redirected standard output).
// - A refused reply gives a line feed, "Redo from start", a line feed and the prompt again; a
//   conversion error gives a line feed and its message first. Both start a new, empty reply.
// - The break and the end of redirected input end the program from inside the editor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/reply_editor.h"
#include "console/reply_parser.h"
#include "console/screen.h"

namespace kelvn {

inline constexpr std::size_t max_reply_fields = 8;

struct ReplyRequest {
  std::string_view prompt;
  bool question_mark = false;         // write "? " after the prompt
  bool stay_on_line = false;          // no line feed after the reply
  std::span<const FieldKind> fields;  // at most max_reply_fields
};

// An accepted reply: the line and one value per field (text fields are slices of the line).
struct AcceptedReply {
  ReplyLine line;
  FieldValue values[max_reply_fields];
  // The text of field `i`.
  std::string_view text(std::size_t i) const {
    return line.view().substr(values[i].text_start, values[i].text_length);
  }
};

class ReplyEntry {
 public:
  ReplyEntry(Screen& screen, ReplyEditor& editor);
  // Asks until a reply is accepted and stores it in `out`; `out` means nothing before that.
  void read_reply(const ReplyRequest& request, AcceptedReply& out);

 private:
  void write_prompt(const ReplyRequest& request);
  void end_reply_row();
  void redo_from_start();

  Screen& screen_;
  ReplyEditor& editor_;
};

}  // namespace kelvn
