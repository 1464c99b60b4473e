#include "console/screen.h"

namespace kelvn {

namespace {

constexpr std::uint8_t attribute = 7;
constexpr std::uint8_t mono_mode = 7;
// The hidden shape: bit 5 of the start line set, as the BIOS takes it.
constexpr CursorShape hidden_shape{CursorShape::hidden_bit, 0};

// The BIOS text modes and the row counts each adapter can keep.
constexpr bool is_text_mode(std::uint8_t mode) { return mode <= 3 || mode == mono_mode; }

constexpr bool rows_kept(int rows, Adapter adapter) {
  if (rows == 25) return true;
  // 43 rows are an EGA or VGA font; 50 rows only a VGA's.
  if (rows == 43) return adapter == Adapter::ega || adapter == Adapter::vga;
  if (rows == 50) return adapter == Adapter::vga;
  return false;
}

// The modes of clear_screen; any other raises error 5 before the screen is touched.
struct ClearMode {
  std::int16_t mode;
  bool clears_text_area;
  bool redraws_bottom_line;
};
constexpr ClearMode clear_modes[] = {
    {-1, true, true},   // no argument: the text area and the bottom line
    {0, true, true},    // the same
    {1, false, false},  // nothing at all, not even the pending work of the start
    {2, true, false},   // the text area only; the bottom line is left alone
};

// The rows of the text set-up from the font's last row (0 where the adapter does not say).
constexpr int rows_of_font(std::uint8_t last_row) { return last_row == 0 ? 25 : last_row + 1; }

constexpr int clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// The end of a line of redirected output, as DOS programs write it.
constexpr std::string_view redirected_line_end = "\r\n";

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where words are 64 bits wide and read low byte first, redirected text is searched for
// controls eight bytes at a time; the 16-bit build keeps its code small and looks at each byte.
constexpr bool word_search = sizeof(std::size_t) >= 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The bytes of `word` below 20h, each marked by its top bit: (x - 0x20..) & ~x & 0x80.. is
// nonzero exactly when some byte of x is below 20h, and its lowest mark is the first such byte
// (a borrow only runs on from a byte that is below 20h itself).
// Words of four bytes are looked at the same way.
template <class Word>
constexpr Word controls_in(Word word) {
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xFF;
  return (word - 0x20 * ones) & ~word & 0x80 * ones;
}
static_assert(controls_in<std::uint32_t>(0x20FF7F1Fu) == 0x00000080u);

// The first and the last `sizeof(Word)` bytes of a text of that length up to twice as long,
// copied as two words; true when none of them is below 32.
template <class Word>
bool copy_ends_plain(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  Word head;
  Word tail;
  __builtin_memcpy(&head, from, sizeof head);
  __builtin_memcpy(&tail, from + count - sizeof tail, sizeof tail);
  __builtin_memcpy(to, &head, sizeof head);
  __builtin_memcpy(to + count - sizeof tail, &tail, sizeof tail);
  return (controls_in(head) | controls_in(tail)) == 0;
}

// The first byte below 32 from `p`, or `end`, eight bytes at once. The last few bytes of a text
// of eight or more are looked at as its last eight, with the marks before `p` cleared, and the
// byte found from the lowest mark (words are read low byte first on these machines). Where words
// are narrower the only call is in a discarded branch, which clang would warn of.
[[maybe_unused]] const char* first_control(const char* begin, const char* p, const char* end) {
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    __builtin_memcpy(&word, p, 8);
    if (const std::uint64_t marks = controls_in(word)) return p + __builtin_ctzll(marks) / 8;
  }
  if (p == end || end - begin < 8) {
    while (p != end && static_cast<std::uint8_t>(*p) >= 32) ++p;
    return p;
  }
  std::uint64_t word;
  __builtin_memcpy(&word, end - 8, 8);
  const std::uint64_t marks = controls_in(word) & (~std::uint64_t{0} << (8 - (end - p)) * 8);
  return marks != 0 ? end - 8 + __builtin_ctzll(marks) / 8 : end;
}

// Sixteen bytes as one value, which the compiler keeps in a vector register where the machine
// has them (SSE2, NEON) and in two words where not.
typedef std::uint8_t Block16 __attribute__((vector_size(16)));

// The copy of plain text into the output room (OutputRoom::store): copies `count` bytes from
// `from` to `to` (which do not overlap) and tells whether none is below 32, looking at each byte
// as it passes. A text is taken in two overlapping pieces of the widest size that fits in it (16,
// 8 or 4 bytes: the first and the last of its length), with whole 16-byte blocks between them in
// a long one; bytes rewritten by an overlap get the same values again. Only texts of under four
// bytes go a byte at a time. Nothing outside either range is read or written.
struct CopyPlain {
  [[gnu::always_inline]] bool operator()(std::uint8_t* to, const std::uint8_t* from,
                                         std::size_t count) const {
    if (count >= 16) {
      Block16 block;
      Block16 below{};
      for (std::size_t at = 0; at < count - 16; at += 16) {
        __builtin_memcpy(&block, from + at, 16);
        below |= block < 32;
        __builtin_memcpy(to + at, &block, 16);
      }
      __builtin_memcpy(&block, from + count - 16, 16);
      __builtin_memcpy(to + count - 16, &block, 16);
      below |= block < 32;
      std::uint64_t halves[2];
      __builtin_memcpy(halves, &below, 16);
      return (halves[0] | halves[1]) == 0;
    }
    if (count >= 8) return copy_ends_plain<std::uint64_t>(to, from, count);
    if (count >= 4) return copy_ends_plain<std::uint32_t>(to, from, count);
    std::uint8_t below = 32;
    for (std::size_t at = 0; at < count; ++at) {
      const std::uint8_t b = from[at];
      to[at] = b;
      below = b < below ? b : below;
    }
    return below == 32;
  }
};

}  // namespace

// The control characters: what each does on the display, and what it does to redirected
// standard output. A code below 32 without a row, and a row without a display rule, is shown as
// its glyph on the display and written as it is when redirected.
const Screen::ControlRule Screen::control_rules_[] = {
    // NUL: its glyph on the display; never written to redirected output.
    {0, RedirectedRule::dropped, nullptr},
    // The bell; the cursor does not move.
    {7, RedirectedRule::byte, &Screen::control_bell},
    // Spaces up to the next column 8k + 1; redirected, the tab itself, and the column follows.
    {9, RedirectedRule::tab, &Screen::control_tab},
    // Line feed; redirected, CR LF.
    {10, RedirectedRule::line_end, &Screen::line_feed_rule},
    // Row 1, column 1; redirected, the byte, and the column starts again.
    {11, RedirectedRule::column_one, &Screen::control_home},
    // Clear as clear_screen -1 does; redirected, as 11.
    {12, RedirectedRule::column_one, &Screen::control_form_feed},
    // Carriage return, which is a line feed; redirected, CR LF.
    {13, RedirectedRule::line_end, &Screen::line_feed_rule},
    {28, RedirectedRule::byte, &Screen::control_right},  // right, on to the next row
    {29, RedirectedRule::byte, &Screen::control_left},   // left, back to the row above
    {30, RedirectedRule::byte, &Screen::control_up},     // up, not above row 1
    {31, RedirectedRule::byte, &Screen::control_down},   // down, not below the text area
};

const Screen::ControlRule* Screen::control_rule(std::uint8_t ch) {
  if (ch >= 32) return nullptr;
  for (const ControlRule& rule : control_rules_)
    if (rule.code == ch) return &rule;
  return nullptr;
}

Screen::Screen(Video& video, DosHandles& handles, ErrorSink& errors)
    : video_(video), handles_(handles), errors_(errors) {}

ConsoleFlags Screen::read_console_flags(DosHandles& handles) {
  // A handle whose information cannot be read counts as redirected: it is not the console.
  auto is_console = [&handles](Handle h) {
    const Result<std::uint16_t> info = handles.device_info(h);
    if (!info) return false;
    const std::uint16_t word = info.value();
    return (word & device_info::is_device) != 0 &&
           (word & (device_info::console_input | device_info::console_output)) != 0;
  };
  ConsoleFlags flags;
  flags.stdout_redirected = !is_console(stdout_handle);
  flags.stdin_redirected = !is_console(stdin_handle);
  return flags;
}

void Screen::start() {
  saved_mode_ = video_.video_mode();
  saved_equipment_ = video_.equipment_byte();
  saved_shape_ = video_.cursor_shape();
  const Adapter adapter = video_.adapter();
  const int rows = rows_of_font(video_.font_rows());
  saved_rows_ = rows;
  saved_points_ = video_.font_points();

  monochrome_ = saved_mode_.mode == mono_mode || adapter == Adapter::mda;
  width_ = saved_mode_.columns <= 40 ? 40 : 80;
  set_mode_on_first_use_ = !is_text_mode(saved_mode_.mode) || !rows_kept(rows, adapter);
  height_ = set_mode_on_first_use_ ? 25 : rows;
  first_use_mode_ = monochrome_ ? mono_mode : (width_ == 40 ? 1 : 3);

  if (set_mode_on_first_use_) {
    row_ = 1;
    column_ = 1;
    return;
  }
  const CursorPos at = video_.cursor_position();
  row_ = clamp(at.row + 1, 1, height_);
  column_ = clamp(at.column + 1, 1, width_);
  if (row_ == height_) {
    row_ = height_ - 1;
    scroll_on_first_use_ = true;
  }
}

void Screen::first_use() {
  if (used_) return;
  used_ = true;
  if (set_mode_on_first_use_) {
    video_.set_video_mode(first_use_mode_);
    mode_was_set_ = true;
  }
  hide_cursor();
  if (scroll_on_first_use_) scroll_text_area();
  sync_cursor();
}

void Screen::clear(std::int16_t mode) {
  for (const ClearMode& m : clear_modes) {
    if (m.mode != mode) continue;
    if (!m.clears_text_area) return;
    first_use();
    clear_text_area();
    if (m.redraws_bottom_line) redraw_bottom_line();
    place_cursor(1, 1);
    return;
  }
  errors_.raise(err::illegal_function_call);
}

bool Screen::fits_rest_of_row(std::string_view text, int column) const {
  const auto length = static_cast<int>(text.size() > 255 ? 256 : text.size());
  return length <= 255 && length <= width_ - column + 1;
}

void Screen::print_line(std::string_view text) {
  // The common case first, where it costs no more than a copy: a plain line from the start of a
  // redirected line goes into the machine's room as it is.
  if constexpr (word_search)
    if (flags_.stdout_redirected && output_column_ == 1 && store_plain(text, true)) return;
  print_line_by_rules(text);
}

void Screen::print_line_by_rules(std::string_view text) {
  // A text that does not fit in the rest of a started row begins on a new one.
  const int column = flags_.stdout_redirected ? output_column_ : column_;
  if (column != 1 && !fits_rest_of_row(text, column)) output_line_feed();
  if (flags_.stdout_redirected) {
    write_by_rules(text, true);
    return;
  }
  output_text(text);
  output_char(13);
}

void Screen::output_text(std::string_view text) {
  // As for print_line: plain redirected text goes into the machine's room at once.
  if constexpr (word_search)
    if (flags_.stdout_redirected && store_plain(text, false)) return;
  output_text_by_rules(text);
}

void Screen::output_text_by_rules(std::string_view text) {
  if (flags_.stdout_redirected) {
    write_by_rules(text, false);
    return;
  }
  // One pass over the text; the cursor word is brought up to date once, at its end.
  first_use();
  for (const char c : text) display_by_rules(static_cast<std::uint8_t>(c));
  sync_cursor();
}

void Screen::output_char(std::uint8_t ch) {
  const char c = static_cast<char>(ch);
  output_text({&c, 1});
}

void Screen::output_line_feed() {
  if (flags_.stdout_redirected) {
    // A line feed of its own ends a reply's row: where room is lent, its CR LF goes in at once.
    if constexpr (word_search)
      if (store_plain({}, true)) return;
    put_redirected_line("", 0);
    return;
  }
  output_char(10);
}

void Screen::echo_char(std::uint8_t ch) {
  first_use();
  display_by_rules(ch);
  sync_cursor();
}

void Screen::display_by_rules(std::uint8_t ch) {
  const ControlRule* rule = control_rule(ch);
  if (rule != nullptr && rule->on_display != nullptr) {
    (this->*rule->on_display)();
    return;
  }
  store_glyph(ch);
}

void Screen::echo_glyph(std::uint8_t ch) {
  first_use();
  store_glyph(ch);
  sync_cursor();
}

void Screen::echo_line_feed() {
  first_use();
  line_feed_rule();
  sync_cursor();
}

void Screen::bell() { video_.direct_console_output(7); }

void Screen::store_glyph(std::uint8_t ch) {
  if (column_ > width_) line_feed_rule();
  video_.display().put(row_ - 1, column_ - 1, Cell{ch, attribute});
  ++column_;
}

void Screen::line_feed_rule() {
  column_ = 1;
  if (row_ < height_ - 1) {
    ++row_;
    return;
  }
  // On the text area's last row, and on the bottom line, which counts as that row here.
  scroll_text_area();
  row_ = height_ - 1;
}

void Screen::scroll_text_area() {
  video_.scroll_up({0, 0},
                   {static_cast<std::uint8_t>(height_ - 2), static_cast<std::uint8_t>(width_ - 1)},
                   attribute, 1);
  ++scrolls_;
}

void Screen::clear_text_area() {
  // A window scroll of 0 lines blanks the window.
  video_.scroll_up({0, 0},
                   {static_cast<std::uint8_t>(height_ - 2), static_cast<std::uint8_t>(width_ - 1)},
                   attribute, 0);
}

void Screen::redraw_bottom_line() {
  // Spaces through the BIOS from column 1 of the bottom line; the cursor goes back after.
  video_.set_cursor_position({static_cast<std::uint8_t>(height_ - 1), 0});
  video_.write_char_attr(' ', attribute, static_cast<std::uint16_t>(width_));
  video_.set_cursor_position(visible_position());
}

void Screen::write_bottom_line(std::string_view text) {
  first_use();
  const int count =
      text.size() < static_cast<std::size_t>(width_) ? static_cast<int>(text.size()) : width_;
  for (int i = 0; i < count; ++i)
    video_.display().put(height_ - 1, i, Cell{static_cast<std::uint8_t>(text[i]), attribute});
}

CursorPos Screen::visible_position() const {
  // During a pending wrap the visible cursor stays on column W.
  const int column = column_ > width_ ? width_ : column_;
  return {static_cast<std::uint8_t>(row_ - 1), static_cast<std::uint8_t>(column - 1)};
}

void Screen::sync_cursor() {
  if (cursor_shown_) {
    video_.set_cursor_position(visible_position());
    return;
  }
  video_.set_cursor_word(visible_position());
}

void Screen::place_cursor(int row, int column) {
  first_use();
  row_ = clamp(row, 1, height_);
  column_ = clamp(column, 1, width_ + 1);
  sync_cursor();
}

void Screen::show_cursor(CursorShape shape) {
  first_use();
  cursor_shown_ = true;
  video_.set_cursor_position(visible_position());
  video_.set_cursor_shape(shape);
}

void Screen::hide_cursor() {
  cursor_shown_ = false;
  video_.set_cursor_shape(hidden_shape);
}

void Screen::control_bell() { bell(); }

void Screen::control_tab() {
  store_glyph(' ');
  while ((column_ - 1) % 8 != 0) store_glyph(' ');
}

void Screen::control_home() {
  row_ = 1;
  column_ = 1;
}

void Screen::control_form_feed() {
  clear_text_area();
  row_ = 1;
  column_ = 1;
  redraw_bottom_line();
}

void Screen::control_right() {
  if (column_ < width_) {
    ++column_;
    return;
  }
  if (row_ >= height_ - 1) {
    column_ = width_;
    return;
  }
  ++row_;
  column_ = 1;
}

void Screen::control_left() {
  if (column_ > 1) {
    --column_;
    return;
  }
  if (row_ == 1) return;
  --row_;
  column_ = width_;
}

void Screen::control_up() {
  if (row_ > 1) --row_;
}

void Screen::control_down() {
  if (row_ < height_ - 1) ++row_;
}

void Screen::put_redirected_run(const char* bytes, std::size_t count) {
  output_column_ += static_cast<int>(count);
  if constexpr (word_search) {
    // Where the machine lends room in its own buffer, the run is stored there at once (an empty
    // run, which may have no bytes to point to, below).
    OutputRoom& room = handles_.output_room();
    if (count != 0 && room.holds(count)) {
      room.store(as_bytes({bytes, count}).data(), count);
      return;
    }
  }
  if (count == 0) return;
  // A failed write to redirected standard output is ignored: the text is only lost.
  handles_.write_run(stdout_handle, as_bytes({bytes, count}));
}

void Screen::put_redirected_line(const char* bytes, std::size_t count) {
  if constexpr (word_search) {
    // The last run of a line and its CR LF are stored in the room as one.
    OutputRoom& room = handles_.output_room();
    if (room.holds(count + redirected_line_end.size())) {
      room.store(as_bytes({bytes, count}).data(), count, as_bytes(redirected_line_end));
      output_column_ = 1;
      return;
    }
  }
  put_redirected_run(bytes, count);
  put_redirected_run(redirected_line_end.data(), redirected_line_end.size());
  output_column_ = 1;
}

// Inline where it is called, since the length of the text or the line end is often known there.
[[gnu::always_inline]] inline bool Screen::store_plain(std::string_view text, bool then_line_end) {
  OutputRoom& room = handles_.output_room();
  const std::size_t count = text.size();
  if (!room.holds(count + redirected_line_end.size())) return false;
  // A text with a control is refused by the copy, and the rules write it instead.
  const std::string_view then = then_line_end ? redirected_line_end : std::string_view();
  if (!room.store(as_bytes(text).data(), count, as_bytes(then), CopyPlain{})) return false;
  output_column_ = then_line_end ? 1 : output_column_ + static_cast<int>(count);
  return true;
}

void Screen::write_by_rules(std::string_view text, bool then_line_end) {
  // Bytes without a rule of their own, and controls written as a byte, move the column on one;
  // they gather into runs up to the next control with another rule.
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* at = run; at != end; ++at) {
    if constexpr (word_search) {
      at = first_control(text.data(), at, end);
      if (at == end) break;
    }
    const ControlRule* rule = control_rule(static_cast<std::uint8_t>(*at));
    const RedirectedRule how = rule != nullptr ? rule->redirected : RedirectedRule::byte;
    if (how == RedirectedRule::byte) continue;
    put_redirected_run(run, static_cast<std::size_t>(at - run));
    run = at + 1;
    if (how == RedirectedRule::dropped) continue;
    const int column = output_column_;
    const bool line_end = how == RedirectedRule::line_end;
    const std::string_view written = line_end ? redirected_line_end : std::string_view(at, 1);
    put_redirected_run(written.data(), written.size());
    // A tab goes on to the next column 8k + 1 (the column is at least 1, so the last of its
    // group of 8 and one more); a line end, a home and a clear start again.
    output_column_ = how == RedirectedRule::tab ? ((column - 1) | 7) + 2 : 1;
  }
  if (then_line_end) {
    put_redirected_line(run, static_cast<std::size_t>(end - run));
    return;
  }
  put_redirected_run(run, static_cast<std::size_t>(end - run));
}

void Screen::follow_report_line_end() {
  column_ = 1;
  if (row_ < height_ - 1) ++row_;
  else row_ = height_ - 1;
}

void Screen::restore_at_end(bool function_key_line_shown) {
  if (!used_) return;
  const bool equipment_changed = video_.equipment_byte() != saved_equipment_;
  if (mode_was_set_ || equipment_changed) {
    // Setting the saved mode again clears the screen, so there is no bottom line to erase.
    if (equipment_changed) video_.set_equipment_byte(saved_equipment_);
    video_.set_video_mode(saved_mode_.mode);
    // A text mode whose rows came from a font loaded after the mode (28 rows on a VGA) gets
    // that font again.
    if (is_text_mode(saved_mode_.mode) && rows_of_font(video_.font_rows()) != saved_rows_)
      video_.load_rom_font(saved_points_);
  } else if (function_key_line_shown) {
    redraw_bottom_line();
  }
  video_.set_cursor_position(visible_position());
  video_.set_cursor_shape(saved_shape_);
  cursor_shown_ = false;
}

}  // namespace kelvn
