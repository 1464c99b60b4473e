// The operations of the dialogue: each records its call site, then hands the work to the
// subsystem that owns it.
#include "dialogue/operations.h"

namespace kelvn {

Operations::Operations(Screen& screen, ReplyEntry& entry, OutputFiles& files, TextStore& texts,
                       ErrorSink& errors, SiteTracker& sites)
    : screen_(screen),
      entry_(entry),
      files_(files),
      texts_(texts),
      errors_(errors),
      sites_(sites) {}

void Operations::clear_screen(Site s, std::int16_t mode) {
  sites_.enter(s);
  screen_.clear(mode);
}

// Enters the site again even when the inline print_line has done so, because that one enters it
// only under hosted_fast_paths.
void Operations::print_line_to_owner(Site s, std::string_view text) {
  sites_.enter(s);
  if (files_.selected()) {
    files_.print_line(text);
  } else {
    screen_.print_line(text);
  }
}

void Operations::print_line(Site s, Text text) {
  print_line(s, texts_.view(text));
  // The view passed above refers to bytes held elsewhere, so a temporary may be released only once
  // the line is printed.
  texts_.release_if_temporary(text);
}

void Operations::open_for_output(Site s, std::string_view name, std::int16_t number) {
  sites_.enter(s);
  files_.open_for_output(name, number);
}

void Operations::ask_text(Site s, std::string_view prompt, Text& variable) {
  sites_.enter(s);
  static constexpr FieldKind fields[] = {FieldKind::text};
  files_.clear_selection();
  entry_.read_reply(ReplyRequest{prompt, false, false, fields}, reply_);
  // Both asks share reply_, so this text must reach the variable before the next ask overwrites
  // it.
  texts_.assign(variable, reply_.text(0));
}

Single Operations::ask_number(Site s, std::string_view prompt) {
  sites_.enter(s);
  static constexpr FieldKind fields[] = {FieldKind::number};
  files_.clear_selection();
  entry_.read_reply(ReplyRequest{prompt, false, false, fields}, reply_);
  return reply_.values[0].number;
}

void Operations::select_output_file(Site s, std::int16_t number) {
  sites_.enter(s);
  files_.select(number);
}

void Operations::close_files(Site s, std::initializer_list<std::int16_t> numbers) {
  sites_.enter(s);
  // The span borrows the caller's braced list, whose array lasts only until the calling statement
  // ends, so it must not be kept.
  files_.close_files(std::span<const std::int16_t>(numbers.begin(), numbers.size()));
}

Text Operations::concatenate(Site s, std::string_view left, std::string_view right) {
  sites_.enter(s);
  return texts_.make_joined(left, right, true);
}

Text Operations::concatenate(Site s, Text left, std::string_view right) {
  sites_.enter(s);
  // Joining reads the bytes of left, so its release has to come afterwards. A chain such as copy =
  // concatenate(s, copy, more) thus gives up each intermediate temporary as it goes.
  const Text joined = texts_.make_joined(texts_.view(left), right, true);
  texts_.release_if_temporary(left);
  return joined;
}

bool Operations::numbers_equal(Site s, Single a, Single b) {
  sites_.enter(s);
  // Both values widen exactly, so equal bits are equal numbers; +0 and -0 are the same number.
  constexpr std::uint32_t magnitude = 0x7FFFFFFFu;
  // Masking bit 31 turns 80000000h (-0) into 0, so the two zeros match although their bits differ.
  if ((a.bits & magnitude) == 0 && (b.bits & magnitude) == 0) return true;
  // There is no rounding or tolerance: 1 is 3F800000h and 1.5 is 3FC00000h, so a reply of 1.5
  // matches neither menu choice.
  return a.bits == b.bits;
}

void Operations::ring_bell(Site s) {
  sites_.enter(s);
  screen_.bell();
}

void Operations::end_program(Site s) {
  sites_.enter(s);
  errors_.end_program();
}

}  // namespace kelvn
