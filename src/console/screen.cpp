#include "console/screen.h"

#include <cstddef>
#include <span>

#include "console/control_bytes.h"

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

}  // namespace

// The control characters: what each does on the display, and what it does to redirected
// standard output. A code below control_limit without a row, and a row without a display rule,
// is shown as its glyph on the display and written as it is when redirected.
constexpr Screen::ControlRule Screen::control_rules_[] = {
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

// Every row is a control's, once: the fast paths of redirected output write a byte at or above
// control_limit as it is without looking here.
constexpr bool rules_are_controls(std::span<const Screen::ControlRule> rules) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].code >= control_limit) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (rules[j].code == rules[i].code) return false;
  }
  return true;
}

const Screen::ControlRule* Screen::control_rule(std::uint8_t ch) {
  static_assert(rules_are_controls(control_rules_), "a control rule for a byte that is text");
  if (ch >= control_limit) return nullptr;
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
