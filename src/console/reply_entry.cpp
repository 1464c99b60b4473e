#include "console/reply_entry.h"

#include "platform/code_paths.h"
#include "runtime/errors.h"
#include "runtime/messages.h"

namespace kelvn {

ReplyEntry::ReplyEntry(Screen& screen, ReplyEditor& editor) : screen_(screen), editor_(editor) {}

void ReplyEntry::read_reply(const ReplyRequest& request, AcceptedReply& out) {
  // A request never has more fields than there are values to hold them.
  const std::span<const FieldKind> kinds = request.fields.size() > max_reply_fields
                                               ? request.fields.first(max_reply_fields)
                                               : request.fields;
  for (;;) {
    write_prompt(request);
    // On a host a plain redirected reply and the end of its row go out in one store.
    if (!(hosted_fast_paths && !request.stay_on_line && editor_.edit_plain_reply_row(out.line))) {
      editor_.edit_reply(out.line);
      if (!request.stay_on_line) end_reply_row();
    }
    const ParseResult parsed =
        parse_reply(out.line.bytes(), kinds, std::span<FieldValue>(out.values, kinds.size()));
    if (parsed.verdict == ParseVerdict::accepted) return;
    if (parsed.verdict == ParseVerdict::conversion_error) {
      screen_.output_line_feed();
      screen_.output_text(message_text(parsed.error));
    }
    redo_from_start();
  }
}

void ReplyEntry::write_prompt(const ReplyRequest& request) {
  // On a host a plain prompt to redirected output is stored here, with no call.
  if (!(hosted_fast_paths && screen_.store_plain_text(request.prompt)))
    screen_.output_text(request.prompt);
  if (!request.question_mark) return;
  screen_.output_char('?');
  screen_.output_char(' ');
}

void ReplyEntry::end_reply_row() {
  // The reply typed at the keyboard was echoed on the display, so its row ends there too, even
  // when the text itself goes to redirected standard output.
  const ConsoleFlags flags = screen_.flags();
  screen_.output_line_feed();
  if (flags.stdout_redirected && !flags.stdin_redirected) screen_.echo_line_feed();
}

void ReplyEntry::redo_from_start() {
  screen_.output_line_feed();
  screen_.output_text(message_text(msg::redo_from_start));
  screen_.output_line_feed();
}

}  // namespace kelvn
