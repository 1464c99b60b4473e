// Redirected standard output: the screen's text as bytes, by the character rules.
//
// Plain text, with no control, is the common case, and on a host it goes straight into the room
// that a machine which gathers its output lends (OutputRoom::store, with the copy of
// console/block_copy.h); text with a control goes by the rules of the screen's control table,
// found a word at a time. Where no room is lent, and in the DOS build, runs are handed to the
// machine, which writes them one DOS write per byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/control_bytes.h"
#include "console/screen.h"
#include "platform/code_paths.h"

namespace kelvn {

namespace {

// Text is searched for controls a word at a time on a host whose words are read low byte first
// (every host the program is built for), as the lowest mark of a word is then its first control;
// the DOS build keeps its code small and looks at each byte.
constexpr bool low_byte_first = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr bool word_search = hosted_fast_paths && low_byte_first;

using SearchWord = std::size_t;
constexpr std::size_t word_bytes = sizeof(SearchWord);

// The place in its word of the first control that `marks` (of controls_in) marks.
std::size_t first_marked(SearchWord marks) {
  return static_cast<std::size_t>(__builtin_ctzll(static_cast<unsigned long long>(marks))) / 8;
}

// The first control from `p`, or `end`, a word at once. The last few bytes of a text of a word or
// more are looked at as its last word, with the marks before `p` cleared. In the DOS build the
// only call is in a discarded branch, which clang would warn of.
[[maybe_unused]] const char* first_control(const char* begin, const char* p, const char* end) {
  for (; static_cast<std::size_t>(end - p) >= word_bytes; p += word_bytes) {
    SearchWord word;
    __builtin_memcpy(&word, p, word_bytes);
    if (const SearchWord marks = controls_in(word)) return p + first_marked(marks);
  }
  if (p == end || static_cast<std::size_t>(end - begin) < word_bytes) {
    while (p != end && static_cast<std::uint8_t>(*p) >= control_limit) ++p;
    return p;
  }
  SearchWord word;
  __builtin_memcpy(&word, end - word_bytes, word_bytes);
  const auto before = static_cast<std::size_t>(word_bytes - static_cast<std::size_t>(end - p));
  const SearchWord marks = controls_in(word) & (~SearchWord{0} << before * 8);
  return marks != 0 ? end - word_bytes + first_marked(marks) : end;
}

}  // namespace

void Screen::print_line(std::string_view text) {
  // The common case first, where it costs no more than a copy: a plain line from the start of a
  // redirected line goes into the machine's room as it is.
  if constexpr (hosted_fast_paths)
    if (store_plain_line(text)) return;
  print_line_by_rules(text);
}

void Screen::output_text(std::string_view text) {
  // As for print_line: plain redirected text goes into the machine's room at once.
  if constexpr (hosted_fast_paths)
    if (store_plain_text(text)) return;
  output_text_by_rules(text);
}

void Screen::output_line(std::string_view text) {
  // A plain text and its line end go into the machine's room as one.
  if constexpr (hosted_fast_paths)
    if (flags_.stdout_redirected && store_plain(text, true)) return;
  output_text(text);
  output_line_feed();
}

void Screen::output_line_feed() {
  if (flags_.stdout_redirected) {
    // A line feed of its own ends a reply's row: where room is lent, its CR LF goes in at once.
    if constexpr (hosted_fast_paths)
      if (store_plain({}, true)) return;
    put_redirected_line("", 0);
    return;
  }
  output_char(10);
}

void Screen::bell() {
  // Where the machine lends room, the bell goes there at once.
  if constexpr (hosted_fast_paths)
    if (store_bell()) return;
  video_.direct_console_output(bell_code);
}

void Screen::put_redirected_run(const char* bytes, std::size_t count) {
  output_column_ += static_cast<int>(count);
  if constexpr (hosted_fast_paths) {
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
  if constexpr (hosted_fast_paths) {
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

}  // namespace kelvn
