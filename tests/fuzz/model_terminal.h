// A strict model of the terminal that the presenter talks to: it understands exactly the
// control functions that the ECMA-48 module writes, with the meaning a terminal gives them
// (raw mode, so a line feed moves down only and a carriage return to column 1), and refuses
// everything else. Moves outside the screen, scroll regions that are not ones, stray bytes and
// broken UTF-8 are refusals too, so that a fuzz target can tell malformed output from a screen that
// merely looks wrong.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvn::fuzz {

class ModelTerminal {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int attr = 7;  // the PC attribute the colours stand for, without the blink bit
    bool operator==(const Cell&) const = default;
  };

  ModelTerminal(int rows, int columns) { resize(rows, columns); }

  // A new size, as a window change gives it: the contents are kept where they fit.
  void resize(int rows, int columns) {
    std::vector<Cell> cells(static_cast<std::size_t>(rows * columns), Cell{U'?', 7});
    for (int r = 0; r < rows && r < rows_; ++r)
      for (int c = 0; c < columns && c < columns_; ++c) cells[r * columns + c] = at(r, c);
    cells_ = std::move(cells);
    rows_ = rows;
    columns_ = columns;
    if (row_ >= rows) row_ = rows - 1;
    if (column_ >= columns) column_ = columns - 1;
    top_ = 0;
    bottom_ = rows - 1;
  }

  // Takes output; returns an empty string, or what was wrong with it.
  std::string feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      std::string error;
      const std::size_t used = step(bytes.substr(i), error);
      if (!error.empty()) return error + " at byte " + std::to_string(i);
      i += used;
    }
    return {};
  }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  Cell at(int row, int column) const { return cells_[row * columns_ + column]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }  // the DECSCUSR parameter
  bool autowrap() const { return autowrap_; }
  bool keypad_application() const { return keypad_application_; }
  // xterm's Meta (1036) and Alt (1039) keys send Esc before the key.
  bool alt_sends_escape() const { return alt_sends_escape_[0] && alt_sends_escape_[1]; }
  bool alt_sends_escape_off() const { return !alt_sends_escape_[0] && !alt_sends_escape_[1]; }
  int attr() const { return attr_; }
  int bells() const { return bells_; }

 private:
  std::size_t step(std::string_view in, std::string& error) {
    const auto b = static_cast<std::uint8_t>(in[0]);
    if (b == '\n') {
      line_feed();
      return 1;
    }
    if (b == '\a') {
      ++bells_;
      return 1;
    }
    if (b == '\r') {
      column_ = 0;
      wrap_pending_ = false;
      return 1;
    }
    if (b == '\b') {
      // Backspace: one column left, never past the first.
      if (column_ > 0) --column_;
      wrap_pending_ = false;
      return 1;
    }
    if (b == 0x1B) return control(in, error);
    if (b < 0x20 || b == 0x7F) {
      error = "a control byte " + std::to_string(b);
      return 1;
    }
    return glyph(in, error);
  }

  std::size_t glyph(std::string_view in, std::string& error) {
    const auto lead = static_cast<std::uint8_t>(in[0]);
    std::size_t need = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (need == 0 || in.size() < need) {
      error = "broken UTF-8";
      return 1;
    }
    char32_t cp = need == 1 ? lead : need == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (std::size_t i = 1; i < need; ++i) {
      const auto c = static_cast<std::uint8_t>(in[i]);
      if ((c & 0xC0) != 0x80) {
        error = "broken UTF-8";
        return 1;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800};
    if (cp < least[need]) {
      error = "overlong UTF-8";
      return 1;
    }
    if (wrap_pending_) {
      column_ = 0;
      line_feed();
      wrap_pending_ = false;
    }
    cells_[row_ * columns_ + column_] = Cell{cp, attr_};
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (autowrap_) {
      wrap_pending_ = true;
    }
    return need;
  }

  void line_feed() {
    wrap_pending_ = false;
    if (row_ == bottom_) {
      const auto row = [this](int r) { return cells_.begin() + r * columns_; };
      std::copy(row(top_ + 1), row(bottom_ + 1), row(top_));
      std::fill(row(bottom_), row(bottom_ + 1), Cell{U' ', attr_});
    } else if (row_ + 1 < rows_) {
      ++row_;
    }
  }

  // ESC [, optional '?', numbers separated by ';', an optional blank, a final byte.
  std::size_t control(std::string_view in, std::string& error) {
    // DECKPAM and DECKPNM.
    if (in.size() >= 2 && (in[1] == '=' || in[1] == '>')) {
      keypad_application_ = in[1] == '=';
      return 2;
    }
    if (in.size() < 3 || in[1] != '[') {
      error = "an escape that is no control sequence";
      return 1;
    }
    std::size_t i = 2;
    const bool priv = in[i] == '?';
    if (priv) ++i;
    std::vector<int> p;
    bool digits = false;
    int n = 0;
    for (; i < in.size(); ++i) {
      const char c = in[i];
      if (c >= '0' && c <= '9') {
        if (digits && n == 0) {
          error = "a number with a leading zero";
          return i;
        }
        n = n * 10 + (c - '0');
        if (n > 100000) {
          error = "a number out of range";
          return i;
        }
        digits = true;
      } else if (c == ';') {
        if (!digits) {
          error = "an empty parameter";
          return i;
        }
        p.push_back(n);
        n = 0;
        digits = false;
      } else {
        break;
      }
    }
    if (digits) p.push_back(n);
    if (i >= in.size()) {
      error = "a control sequence cut short";
      return i;
    }
    bool blank = false;
    if (in[i] == ' ') {
      blank = true;
      ++i;
      if (i >= in.size()) {
        error = "a control sequence cut short";
        return i;
      }
    }
    const char final = in[i];
    error = act(priv, blank, final, p);
    return i + 1;
  }

  std::string act(bool priv, bool blank, char final, const std::vector<int>& p) {
    if (priv) {
      if (p.size() != 1 || (final != 'h' && final != 'l')) return "an unknown private mode";
      const bool on = final == 'h';
      if (p[0] == 25) {
        cursor_visible_ = on;
      } else if (p[0] == 7) {
        autowrap_ = on;
        wrap_pending_ = false;
      } else if (p[0] == 1036 || p[0] == 1039) {
        alt_sends_escape_[p[0] == 1039] = on;
      } else {
        return "an unknown private mode";
      }
      return {};
    }
    if (blank) {
      if (final != 'q' || p.size() != 1 || (p[0] != 0 && p[0] != 1 && p[0] != 3))
        return "an unknown cursor style";
      cursor_style_ = p[0];
      return {};
    }
    switch (final) {
      case 'H':
        if (p.size() != 2 || p[0] < 1 || p[0] > rows_ || p[1] < 1 || p[1] > columns_)
          return "a cursor move off the screen";
        row_ = p[0] - 1;
        column_ = p[1] - 1;
        wrap_pending_ = false;
        return {};
      case 'A':
      case 'B':
      case 'C':
      case 'D':
        return relative_move(final, p);
      case 'r':
        if (p.empty()) {
          top_ = 0;
          bottom_ = rows_ - 1;
        } else if (p.size() == 2 && p[0] >= 1 && p[0] < p[1] && p[1] <= rows_) {
          top_ = p[0] - 1;
          bottom_ = p[1] - 1;
        } else {
          return "a scroll region that is none";
        }
        row_ = 0;
        column_ = 0;
        wrap_pending_ = false;
        return {};
      case 'J':
        if (p.size() != 1 || p[0] != 2) return "an unknown erase";
        for (Cell& c : cells_) c = Cell{U' ', attr_};
        return {};
      case 'K':
        // EL 0 alone, as the presenter sends it: the rest of the row, in the colours set.
        if (!p.empty()) return "an unknown line erase";
        std::fill(cells_.begin() + row_ * columns_ + column_,
                  cells_.begin() + (row_ + 1) * columns_, Cell{U' ', attr_});
        return {};
      case 'm':
        return colours(p);
      default:
        return std::string("an unknown control function ") + final;
    }
  }

  // CUU, CUD, CUF, CUB with a count (1 when left out); a terminal stops at the screen's edge,
  // but a move meant to go past it is a fault of the sender.
  std::string relative_move(char final, const std::vector<int>& p) {
    if (p.size() > 1 || (p.size() == 1 && p[0] < 1)) return "a relative move without a count";
    const int n = p.empty() ? 1 : p[0];
    int row = row_, column = column_;
    if (final == 'A') row -= n;
    if (final == 'B') row += n;
    if (final == 'C') column += n;
    if (final == 'D') column -= n;
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
      return "a relative move off the screen";
    row_ = row;
    column_ = column;
    wrap_pending_ = false;
    return {};
  }

  // SGR as the ECMA-48 module writes it: 0 alone, or 0, a foreground and a background.
  std::string colours(const std::vector<int>& p) {
    static constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (p.size() == 1 && p[0] == 0) {
      attr_ = 7;
      return {};
    }
    if (p.size() != 3 || p[0] != 0) return "unknown colours";
    const int fg = p[1];
    const int bg = p[2];
    const bool bright = fg >= 90 && fg <= 97;
    if (!bright && !(fg >= 30 && fg <= 37)) return "an unknown foreground";
    if (bg < 40 || bg > 47) return "an unknown background";
    attr_ = pc_of_ansi[fg % 10] | (bright ? 8 : 0) | pc_of_ansi[bg % 10] << 4;
    return {};
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;
  int row_ = 0;
  int column_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  bool keypad_application_ = false;
  bool alt_sends_escape_[2] = {false, false};
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  int attr_ = 7;
  int bells_ = 0;
};

}  // namespace kelvn::fuzz
