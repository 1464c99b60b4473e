// libFuzzer target: the reply editor on random key sequences, on a PC screen 40 or 80 columns
// wide (25, 43 or 50 rows, colour or monochrome), after a prompt of random length that may fill
// its row. One input is one or more replies; each ends at an Enter of the input or, at its end,
// at an Enter the target adds.
//
// The keys are also fed, as the editor's contract describes, to a shadow line run by the same
// editing commands (console/editing_commands.h). Whenever the editor waits for a key:
// - the line holds at most 255 characters and the editing position lies inside it;
// - the display shows the line from where the reply began (after the prompt, or at column 1 of
//   the next row when the prompt filled its row, followed up as the text area scrolls), blanks
//   over whatever the line held before and lost, nothing of it on the bottom line;
// - the cursor stands at the editing position, visible, in the shape of the mode;
// - the bells rung since the last key are those the commands asked for, and a group of
//   typed-ahead characters that does not fit is refused whole, with exactly one bell.
// The finished reply is the shadow line. Breaks (Ctrl-C, Ctrl-Break) end the run by a jump, so
// they are left out; every error the editor raises is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/editing_commands.h"
#include "console/reply_editor.h"
#include "console/screen.h"
#include "platform/display_buffer.h"
#include "platform/machine.h"
#include "platform/teletype.h"

namespace {

using namespace kelvn;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "reply editor invariant broken: %s\n", what);
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) broken(what);
}

struct ScriptedKey {
  Key key;
  bool waiting;  // already typed when the editor asks whether a key is waiting
};

// Keys worth a byte of their own: editing keys in both forms, rejected, function and ignored
// keys, and characters that need care (E0h, 253, control characters, the word boundaries).
constexpr Key named_keys[] = {
    {0x0D, 0x1C}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0A, 0x1C}, {0x1B, 0x01}, {0x7F, 0x0E},
    {0x00, 0x47}, {0xE0, 0x47}, {0x00, 0x4B}, {0xE0, 0x4B}, {0x00, 0x4D}, {0xE0, 0x4D},
    {0x00, 0x4F}, {0xE0, 0x4F}, {0x00, 0x52}, {0xE0, 0x52}, {0x00, 0x53}, {0xE0, 0x53},
    {0x00, 0x73}, {0x00, 0x74}, {0x00, 0x75}, {0x02, 0x30}, {0x05, 0x12}, {0x06, 0x21},
    {0x0B, 0x25}, {0x0E, 0x31}, {0x12, 0x13}, {0x14, 0x14}, {0x15, 0x16}, {0x1C, 0x2B},
    {0x1D, 0x1B}, {0x07, 0x22}, {0x0C, 0x26}, {0x1E, 0x07}, {0x00, 0x48}, {0x00, 0x49},
    {0x00, 0x50}, {0x00, 0x2D}, {0x00, 0x3B}, {0x00, 0x85}, {0x00, 0x54}, {0x00, 0x90},
    {0xE0, 0x00}, {0xFD, 0x00}, {0x01, 0x1E}, {0xFF, 0x00}, {0x20, 0x39}, {0x2E, 0x34},
};
constexpr char plain_chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .";
static_assert(sizeof plain_chars - 1 == 64);

bool is_break(Key k) {
  const KeyAction a = classify_key(k);
  return a.kind == KeyKind::editing && a.code == edit_code::brk;
}

// Each step is one byte: bit 0 tells whether the key is already waiting; the rest picks a
// named key, a plain character, a burst of 8 to 64 characters typed at once, or a raw key
// (character and scan code in the next two bytes).
std::vector<ScriptedKey> script(const std::uint8_t* data, std::size_t size) {
  std::vector<ScriptedKey> keys;
  std::size_t at = 0;
  auto next = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
  while (at < size) {
    const std::uint8_t b = next();
    const bool waiting = (b & 1) != 0;
    const int pick = b >> 1;
    Key k{};
    if (pick < 48) {
      k = named_keys[pick];
    } else if (pick < 112) {
      k = {static_cast<std::uint8_t>(plain_chars[pick - 48]), 0};
    } else if (pick < 120) {
      const int count = (pick - 111) * 8;
      for (int i = 0; i < count; ++i)
        keys.push_back({{static_cast<std::uint8_t>('k' + i % 3), 0}, true});
      k = {'w', 0};
    } else {
      k.ch = next();
      k.scan = next();
    }
    if (!is_break(k)) keys.push_back({k, waiting});
  }
  return keys;
}

// The shadow line, and the checks made whenever the editor waits for a key.
class Shadow {
 public:
  void begin(int start_offset, std::uint16_t scrolls) {
    s_ = EditState{};
    start_offset_ = start_offset;
    start_scrolls_ = scrolls;
    longest_ = 0;
  }
  // The editor enters the typed-ahead group when no further key is waiting.
  void nothing_waiting() { enter_group_checked(); }
  void key(Key k) {
    const KeyAction a = classify_key(k);
    const bool group_first =
        a.kind == KeyKind::editing || a.kind == KeyKind::rejected ||
        a.kind == KeyKind::function_key ||
        (a.kind == KeyKind::character && s_.group.length == type_ahead_capacity);
    if (group_first) enter_group_checked();
    apply_key(s_, a);
    s_.changed_from = no_change;
    s_.toggle_function_keys = false;
    require(s_.line.length <= max_reply_length, "the line grew past 255 characters");
    require(s_.cursor <= s_.line.length, "the editing position left the line");
    require(s_.group.length <= type_ahead_capacity, "the type-ahead group overflowed");
  }
  bool finished() const { return s_.finished; }
  const EditState& state() const { return s_; }
  // Bells the commands asked for since the last call.
  int take_bells() {
    const int n = s_.bells;
    s_.bells = 0;
    return n;
  }

  void check_screen(const DisplayBuffer& d, CursorPos cursor, CursorShape shape, bool mono,
                    std::uint16_t scrolls, int text_rows) {
    if (s_.line.length > longest_) longest_ = s_.line.length;
    const int w = d.columns();
    const int start = start_offset_ - w * static_cast<std::uint16_t>(scrolls - start_scrolls_);
    for (int i = 0; i < longest_; ++i) {
      const int o = start + i;
      if (o < 0) continue;  // scrolled off the top
      require(o / w < text_rows, "the reply reached the bottom line");
      const std::uint8_t want = i < s_.line.length ? s_.line.chars[i] : ' ';
      require(d.at(o / w, o % w).ch == want, "the display does not show the reply");
    }
    const int o = start + s_.cursor;
    require(o >= 0 && o / w < text_rows, "the cursor is outside the text area");
    require(cursor.row == o / w && cursor.column == o % w,
            "the cursor is not at the editing position");
    const CursorShape over = mono ? CursorShape{12, 12} : CursorShape{7, 7};
    const CursorShape insert = mono ? CursorShape{4, 12} : CursorShape{4, 7};
    require(shape == (s_.insert ? insert : over), "the cursor shape is not the mode's");
  }

 private:
  // Enters the group as the editor does, checking the rule independently: a group that fits
  // is entered at the editing position; one that does not changes nothing and rings once.
  void enter_group_checked() {
    const std::uint16_t n = s_.group.length;
    if (n == 0) return;
    const EditState before = s_;
    const std::uint32_t end = before.cursor + n;
    const std::uint16_t had = before.line.length;
    const std::uint32_t new_length = before.insert ? had + n : (end > had ? end : had);
    enter_group(s_);
    require(s_.group.length == 0, "the group was not emptied");
    if (new_length > max_reply_length) {
      require(s_.bells == before.bells + 1, "a refused group did not ring exactly once");
      require(s_.line.length == before.line.length && s_.cursor == before.cursor &&
                  std::memcmp(s_.line.chars, before.line.chars, before.line.length) == 0,
              "a refused group changed the line");
      return;
    }
    require(s_.bells == before.bells, "an entered group rang");
    require(s_.line.length == new_length && s_.cursor == end, "a group was not entered whole");
    require(std::memcmp(s_.line.chars + before.cursor, before.group.chars, n) == 0,
            "a group was entered out of order");
  }

  EditState s_{};
  int start_offset_ = 0;
  std::uint16_t start_scrolls_ = 0;
  std::uint16_t longest_ = 0;
};

// The PC as the screen and the editor see it: a text display, the BIOS teletype and cursor,
// and the scripted keyboard, which checks the shadow whenever the editor waits for a key.
class FuzzPc final : public Video, public Keyboard, public DosHandles {
 public:
  FuzzPc(std::uint8_t mode, std::uint8_t rows, std::vector<ScriptedKey> keys, Shadow& shadow)
      : mode_(mode),
        rows_(rows),
        keys_(static_cast<std::vector<ScriptedKey>&&>(keys)),
        shadow_(shadow) {
    display_.reset(columns(), rows_);
  }
  bool keys_left() const { return next_ < keys_.size(); }
  std::uint16_t scrolls() const { return scrolls_; }
  int bells() {
    const int n = bells_;
    bells_ = 0;
    return n;
  }
  CursorPos cursor() const { return cursor_; }

  // ---- The keyboard ---------------------------------------------------------------------
  bool key_waiting(bool) override {
    const bool waiting = next_ < keys_.size() && keys_[next_].waiting;
    if (!waiting) shadow_.nothing_waiting();
    return waiting;
  }
  Key read_key(bool) override {
    require(bells() == shadow_.take_bells(), "the bells rung are not those asked for");
    shadow_.check_screen(display_, cursor_, shape_, mode_ == 7, scrolls_, rows_ - 1);
    // After the script, Enter ends the reply.
    const Key k = next_ < keys_.size() ? keys_[next_++].key : Key{0x0D, 0x1C};
    shadow_.key(k);
    return k;
  }

  // ---- The display ----------------------------------------------------------------------
  VideoMode video_mode() override { return {mode_, static_cast<std::uint8_t>(columns()), 0}; }
  void set_video_mode(std::uint8_t mode) override {
    mode_ = mode;
    rows_ = 25;
    display_.reset(columns(), rows_);
    cursor_ = {};
  }
  std::uint8_t font_rows() override { return static_cast<std::uint8_t>(rows_ - 1); }
  Adapter adapter() override { return mode_ == 7 && rows_ == 25 ? Adapter::mda : Adapter::vga; }
  CursorPos cursor_position() override { return cursor_; }
  CursorShape cursor_shape() override { return shape_; }
  void set_cursor_position(CursorPos p) override { cursor_ = p; }
  void set_cursor_shape(CursorShape s) override { shape_ = s; }
  void set_cursor_word(CursorPos p) override { cursor_ = p; }
  void scroll_up(CursorPos tl, CursorPos br, std::uint8_t attr, std::uint8_t lines) override {
    display_.scroll_up(tl.row, br.row, tl.column, br.column, attr, lines);
    scrolls_ = static_cast<std::uint16_t>(scrolls_ + lines);
  }
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override {
    kelvn::write_char_attr(display_, cursor_, ch, attr, count);
  }
  DisplayBuffer& display() override { return display_; }
  void direct_console_output(std::uint8_t ch) override {
    if (ch == 7) {
      ++bells_;
      return;
    }
    if (teletype(display_, cursor_, ch) == TeletypeEffect::scrolled) ++scrolls_;
  }
  std::uint8_t equipment_byte() override { return equipment_; }
  void set_equipment_byte(std::uint8_t value) override { equipment_ = value; }

  // ---- What the editor never uses here --------------------------------------------------
  bool enhanced_keyboard() override { return true; }
  void flush_keyboard() override {}
  std::uint8_t flush_and_read_key() override { return 0x0D; }
  std::uint8_t font_points() override { return 0; }
  void load_rom_font(std::uint8_t) override {}
  Result<std::uint16_t> device_info(Handle) override { return device_info::console; }
  Result<std::uint16_t> read(Handle, std::span<std::uint8_t>) override {
    broken("read from standard input");
  }
  Result<std::uint16_t> write(Handle, std::span<const std::uint8_t>) override {
    broken("write to standard output");
  }

 private:
  int columns() const { return mode_ <= 1 ? 40 : 80; }

  std::uint8_t mode_;
  std::uint8_t rows_;
  std::vector<ScriptedKey> keys_;
  std::size_t next_ = 0;
  Shadow& shadow_;
  DisplayBuffer display_{};
  CursorPos cursor_{};
  CursorShape shape_{6, 7};
  std::uint8_t equipment_ = 0x23;
  std::uint16_t scrolls_ = 0;
  int bells_ = 0;
};

class NoErrors final : public ErrorSink {
  [[noreturn]] void do_raise(std::uint16_t) override { broken("the editor raised an error"); }
  [[noreturn]] void do_report_break() override { broken("a break without a break key"); }
  [[noreturn]] void do_end_program() override { broken("the editor ended the program"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The set-up: the mode (40 or 80 columns, or monochrome), the rows, the keyboard functions,
  // the prompt's row and length (up to a full row, which puts the reply on the next one).
  constexpr std::uint8_t modes[] = {1, 3, 7, 3};
  constexpr std::uint8_t row_counts[] = {25, 25, 43, 50};
  const std::uint8_t mode = modes[data[0] & 3];
  const std::uint8_t rows = row_counts[(data[0] >> 2) & 3];
  const bool enhanced = (data[0] & 16) != 0;
  Shadow shadow;
  FuzzPc pc(mode, rows, script(data + 3, size - 3), shadow);
  NoErrors errors;
  Screen screen(pc, pc, errors);
  ReplyEditor editor(pc, pc, screen, errors);
  screen.start();
  screen.set_flags(ConsoleFlags{});
  editor.set_enhanced_keyboard(enhanced);
  const int text_rows = screen.height() - 1;
  screen.place_cursor(1 + data[1] % text_rows, 1);
  int prompt = data[2] % (screen.width() + 1);
  do {
    for (int i = 0; i < prompt; ++i) screen.output_char(static_cast<std::uint8_t>('p'));
    require(pc.display().columns() == screen.width(),
            "the screen and the display disagree on the width");
    // The reply begins at the cursor, or at column 1 of the next row after a full row.
    const int w = screen.width();
    const int start =
        screen.wrap_pending() ? screen.row() * w : (screen.row() - 1) * w + screen.column() - 1;
    shadow.begin(start, pc.scrolls());
    ReplyLine line;
    editor.edit_reply(line);
    require(shadow.finished(), "the editor returned before Enter");
    require(pc.bells() == shadow.take_bells(), "the bells rung are not those asked for");
    const EditState& s = shadow.state();
    require(line.view() == s.line.view(), "the reply given back is not the line");
    // The next reply follows on a new line, after a short prompt.
    screen.output_char(13);
    prompt = 3;
  } while (pc.keys_left());
  return 0;
}
