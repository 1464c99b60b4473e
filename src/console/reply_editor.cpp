#include "console/reply_editor.h"

#include "platform/code_paths.h"

namespace kelvn {

namespace {

struct ShapePair {
  CursorShape overwrite;
  CursorShape insert;
};
// Cursor shapes by display: an underline in overwrite mode, the lower part of the cell in
// insert mode.
constexpr ShapePair colour_shapes{{7, 7}, {4, 7}};   // 8-line character cell
constexpr ShapePair mono_shapes{{12, 12}, {4, 12}};  // 14-line character cell

constexpr int function_key_field = 8;

// On a host the keys of a run of redirected input that nothing echoes are acted on together; the
// DOS build reads a byte per DOS call anyway and keeps its code small.
constexpr bool runs_of_keys = hosted_fast_paths;

}  // namespace

ReplyEditor::ReplyEditor(Keyboard& keyboard, DosHandles& handles, Screen& screen, ErrorSink& errors)
    : keyboard_(keyboard), handles_(handles), screen_(screen), errors_(errors) {}

void ReplyEditor::edit_reply(ReplyLine& out) {
  if constexpr (runs_of_keys) {
    const ConsoleFlags flags = screen_.flags();
    if (flags.stdin_redirected && flags.stdout_redirected && take_plain_reply(out)) {
      screen_.output_text(out.view());
      return;
    }
  }
  begin();
  if (runs_of_keys && !echo_) {
    edit_quietly(out);
  } else {
    while (!state_.finished) {
      apply_key(state_, screen_.flags().stdin_redirected ? next_input_byte() : next_key());
      carry_out();
    }
    out.take_bytes_of(state_.line);
  }
  // The reply was not written to redirected standard output while it was typed.
  if (screen_.flags().stdout_redirected) screen_.output_text(out.view());
}

bool ReplyEditor::edit_plain_reply_row(ReplyLine& out) {
  const ConsoleFlags flags = screen_.flags();
  if (!(flags.stdin_redirected && flags.stdout_redirected && take_plain_reply(out))) return false;
  screen_.output_line(out.view());
  return true;
}

void ReplyEditor::begin() {
  state_.restart();
  shown_length_ = 0;
  const ConsoleFlags flags = screen_.flags();
  echo_ = !(flags.stdin_redirected && flags.stdout_redirected);
  if (!echo_) return;
  if (screen_.wrap_pending()) {
    // The prompt filled its row: the reply begins on the next one.
    screen_.echo_glyph(' ');
    screen_.place_cursor(screen_.row(), 1);
  }
  screen_.hide_cursor();
  start_row_ = screen_.row();
  start_column_ = screen_.column();
  scrolls_seen_ = screen_.scrolls();
}

KeyAction ReplyEditor::next_key() {
  // The keyboard is asked before every wait; typed-ahead characters are entered together once
  // it has nothing more waiting.
  if (!keyboard_.key_waiting(enhanced_) && state_.group.length != 0) {
    enter_group(state_);
    carry_out();
  }
  return classify_key(wait_for_key());
}

Key ReplyEditor::wait_for_key() {
  screen_.show_cursor(shape());
  // The BIOS read waits until a key is there.
  const Key key = keyboard_.read_key(enhanced_);
  screen_.hide_cursor();
  return key;
}

// Inline in the readers of redirected input, as one of them was its only home before.
[[gnu::always_inline]] inline bool ReplyEditor::read_input_run() {
  input_next_ = 0;
  input_end_ = handles_.read_input_run(input_run_);
  // A failed read ends the input as surely as its end does.
  return input_end_ != 0;
}

[[gnu::always_inline]] inline void ReplyEditor::take_input_run() {
  if (!read_input_run()) end_of_input();
}

KeyAction ReplyEditor::next_input_byte() {
  if (input_next_ == input_end_) take_input_run();
  return classify_input_byte(input_run_[input_next_++]);
}

bool ReplyEditor::take_plain_reply(ReplyLine& out) {
  // The input that ends before a reply is reported as the editor reports it at any reply's start.
  if (input_next_ == input_end_ && !read_input_run()) {
    begin();
    end_of_input();
  }
  const std::size_t plain = kelvn::take_plain_reply(
      {input_run_ + input_next_, std::size_t(input_end_ - input_next_)}, out);
  input_next_ = static_cast<std::uint16_t>(input_next_ + plain);
  return plain != 0;
}

void ReplyEditor::edit_quietly(ReplyLine& out) {
  // Nothing is shown between keys, so the keys of a run are acted on together up to the first
  // that leaves the editor something to carry out, and its bells come out where the keys one by
  // one would ring them.
  do {
    if (input_next_ == input_end_) take_input_run();
    const std::size_t held = static_cast<std::size_t>(input_end_ - input_next_);
    const std::size_t taken = apply_input(state_, {input_run_ + input_next_, held});
    input_next_ = static_cast<std::uint16_t>(input_next_ + taken);
    // There is no echo to bring up to date, only what the keys asked for.
    if (state_.bells != 0 || state_.toggle_function_keys || state_.broke) carry_out();
  } while (!state_.finished);
  out.take_bytes_of(state_.line);
}

void ReplyEditor::ring_bells() {
  for (; state_.bells != 0; --state_.bells) screen_.bell();
}

void ReplyEditor::carry_out() {
  show_changes();
  ring_bells();
  if (state_.toggle_function_keys) {
    state_.toggle_function_keys = false;
    switch_function_key_line();
  }
  if (state_.broke) errors_.report_break();
}

void ReplyEditor::end_of_input() {
  enter_group(state_);
  if (state_.cursor < state_.line.length && state_.cursor < state_.changed_from)
    state_.changed_from = state_.cursor;
  state_.cursor = state_.line.length;
  show_changes();
  ring_bells();
  errors_.raise(err::input_past_end);
}

ReplyEditor::ScreenPlace ReplyEditor::place_of(std::uint16_t index) const {
  const int width = screen_.width();
  const int offset = start_column_ - 1 + index;
  return {start_row_ + offset / width, offset % width + 1};
}

void ReplyEditor::go_to(std::uint16_t index) {
  const ScreenPlace at = place_of(index);
  // A position at column 1 after the reply's first is reached from the pending wrap of the row
  // above, so that writing there wraps (and scrolls) by the character rules.
  if (at.column == 1 && index > 0) {
    screen_.place_cursor(at.row - 1, screen_.width() + 1);
    return;
  }
  screen_.place_cursor(at.row, at.column);
}

void ReplyEditor::follow_scrolls() {
  const std::uint16_t now = screen_.scrolls();
  start_row_ -= static_cast<std::uint16_t>(now - scrolls_seen_);
  scrolls_seen_ = now;
}

void ReplyEditor::show_changes() {
  if (!echo_) {
    state_.changed_from = no_change;
    return;
  }
  if (state_.changed_from != no_change) {
    go_to(state_.changed_from);
    for (std::uint16_t i = state_.changed_from; i < state_.line.length; ++i)
      screen_.echo_glyph(state_.line.chars[i]);
    for (std::uint16_t i = state_.line.length; i < shown_length_; ++i) screen_.echo_glyph(' ');
    follow_scrolls();
    shown_length_ = state_.line.length;
    state_.changed_from = no_change;
  }
  place_at_cursor();
}

void ReplyEditor::place_at_cursor() {
  const std::uint16_t cursor = state_.cursor;
  ScreenPlace at = place_of(cursor);
  if (at.column == 1 && cursor > 0 && cursor == state_.line.length) {
    // The end of the reply just past a row's last column: a blank makes its place on the next
    // row, scrolling the text area when that row is below it.
    go_to(cursor);
    screen_.echo_glyph(' ');
    follow_scrolls();
    at = place_of(cursor);
  }
  screen_.place_cursor(at.row, at.column);
}

void ReplyEditor::switch_function_key_line() {
  function_keys_shown_ = !function_keys_shown_;
  char line[DisplayBuffer::max_columns];
  const int width = screen_.width();
  for (int i = 0; i < width; ++i) line[i] = ' ';
  if (function_keys_shown_) {
    for (int key = 1; key <= width / function_key_field; ++key) {
      char* field = line + (key - 1) * function_key_field;
      if (key >= 10) *field++ = static_cast<char>('0' + key / 10);
      *field = static_cast<char>('0' + key % 10);
    }
  }
  screen_.write_bottom_line({line, static_cast<std::size_t>(width)});
}

CursorShape ReplyEditor::shape() const {
  const ShapePair& shapes = screen_.monochrome() ? mono_shapes : colour_shapes;
  return state_.insert ? shapes.insert : shapes.overwrite;
}

}  // namespace kelvn
