// The editing commands over redirected input: a run of bytes acted on at once gives what its keys
// give one by one, at every split of the input into runs.
#include "console/editing_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kelvn {
namespace {

// What the editor is left with and has carried out, in order: 'B' for a bell, 'T' for the
// function-key line, then the end ('E' for Enter, 'C' for the break) and the bytes taken.
struct Outcome {
  std::string line;
  std::string group;
  std::uint16_t cursor = 0;
  bool insert = false;
  std::string carried;
  std::size_t taken = 0;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "line \"" << o.line << "\" (" << o.line.size() << ") group \"" << o.group
            << "\" cursor " << o.cursor << (o.insert ? " insert" : "") << " carried \"" << o.carried
            << "\" taken " << o.taken;
}

// What the editor does after a key or a run, as the reply editor's carry-out does it.
bool carry_out(EditState& s, std::string& carried) {
  carried.append(s.bells, 'B');
  s.bells = 0;
  if (s.toggle_function_keys) carried += 'T';
  s.toggle_function_keys = false;
  if (s.finished) carried += 'E';
  if (s.broke) carried += 'C';
  return s.finished || s.broke;
}

Outcome outcome_of(const EditState& s, std::string carried, std::size_t taken) {
  return {std::string(s.line.view()),
          std::string(reinterpret_cast<const char*>(s.group.chars), s.group.length),
          s.cursor,
          s.insert,
          std::move(carried),
          taken};
}

Outcome key_by_key(const std::string& input) {
  EditState s;
  std::string carried;
  std::size_t taken = 0;
  while (taken < input.size()) {
    apply_key(s, classify_input_byte(static_cast<std::uint8_t>(input[taken++])));
    if (carry_out(s, carried)) break;
  }
  return outcome_of(s, carried, taken);
}

// The input in runs of `run` bytes (the last one shorter), each acted on at once.
Outcome in_runs(const std::string& input, std::size_t run) {
  EditState s;
  std::string carried;
  std::size_t taken = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  while (taken < input.size()) {
    const std::size_t end = std::min(input.size(), (taken / run + 1) * run);
    while (taken < end) {
      taken += apply_input(s, std::span(bytes + taken, end - taken));
      if (carry_out(s, carried)) return outcome_of(s, carried, taken);
    }
  }
  return outcome_of(s, carried, taken);
}

// The plain reply at the start of the input, as an outcome, when the input begins with one.
std::optional<Outcome> plain_reply(const std::string& input) {
  ReplyLine line;
  const std::size_t taken =
      take_plain_reply({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}, line);
  if (taken == 0) return std::nullopt;
  return Outcome{std::string(line.view()), "", line.length, false, "E", taken};
}

void expect_same_in_every_split(const std::string& input) {
  const Outcome want = key_by_key(input);
  // A plain reply is the same line from the same bytes, and Enter is all there is to carry out.
  if (const std::optional<Outcome> plain = plain_reply(input)) {
    EXPECT_EQ(*plain, want);
  }
  for (const std::size_t run : {1, 2, 3, 15, 16, 17, 40, 256, 100000}) {
    SCOPED_TRACE("runs of " + std::to_string(run));
    EXPECT_EQ(in_runs(input, run), want);
  }
}

struct RunCase {
  const char* name;
  std::string input;
};

std::string chars(std::size_t count, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST(ApplyInput, ARunDoesWhatItsKeysDo) {
  const std::string nul(1, '\0');
  const RunCase cases[] = {
      {"a reply", "\n3\r\n"},
      {"groups crossing 16", chars(15) + "\x08" + chars(17) + "\x1d" + chars(33) + "\r"},
      {"exactly 16, then Enter", chars(16) + "\r"},
      {"the limit reached in the last group", chars(250) + "\r"},
      {"a group past the limit refused whole", chars(250) + chars(10) + "\r"},
      {"refused groups, then one that fits", chars(240) + chars(32) + chars(15) + "\r"},
      {"a byte 0 keeps the group open", chars(240) + nul + chars(10) + nul + chars(6) + "\r"},
      {"past the limit with nothing after", chars(300)},
      {"inserting past the limit", chars(200) + "\x0b\x12" + chars(60) + "\x0e" + chars(3) + "\r"},
      {"controls between characters",
       "ab\x08"
       "c\x0b\x12xy\x1d\x1cz\x06\x02\x05q\x7f\x15w\r"},
      {"rejected keys ring",
       "\x07"
       "ab\x0c\x1e"
       "c\x1f\r"},
      {"tabs, and right at the end", "ab\tc\x1c\x1c\t\t" + chars(230) + "\t\r"},
      {"the function-key line between runs",
       "ab\x14"
       "cd\x14\x14"
       "e\r"},
      {"the break",
       "ab\x03"
       "cd\r"},
      {"Enter takes nothing after it", "a\rb\r"},
      {"a long line past the limit", chars(5000) + "\r"},
      {"more bells than a run holds", chars(255) + std::string(300, '\x07') + chars(4000) + "\r"},
      {"control characters and a byte 0 in a refused run",
       chars(300) + "\x01\x04" + nul + chars(40) + "\x1a" + chars(7) + "\r"},
      {"refused in insert mode, then room made",
       chars(255) + "\x12" + chars(100) + "\x08\x08" + chars(20) + "\r"},
      {"overwrite near the end: full groups refused, the last one fits",
       chars(250) + "\x0b" + chars(245) + "\x0e\x1d\x1d\x1d" + chars(40) + "\r"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_in_every_split(c.input);
  }
}

// Which inputs begin with a plain reply: keys that change nothing on an empty line, characters
// that fit, and Enter.
TEST(ApplyInput, PlainRepliesAreCharactersUpToEnter) {
  const std::string nul(1, '\0');
  const RunCase plain[] = {
      {"a reply", "3\r"},
      {"after the last line's line feed", "\n3\r\n"},
      {"after line feeds and bytes 0", nul + "\n\n" + nul + "ab c\r"},
      {"an empty reply", "\r"},
      {"all characters but the editing codes", "\x01\x04\x0f\x1a\x7e\xfd\xff\r"},
      {"as long as a reply can be", chars(255) + "\r"},
  };
  for (const RunCase& c : plain) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plain_reply(c.input).has_value());
    EXPECT_EQ(*plain_reply(c.input), key_by_key(c.input));
  }
  const RunCase other[] = {
      {"nothing", ""},
      {"no Enter yet", "\n3"},
      {"one byte too long", chars(256) + "\r"},
      {"a line feed inside", "a\nb\r"},
      {"a byte 0 inside", "a" + nul + "b\r"},
      {"insert mode",
       "\x12"
       "a\r"},
      {"right at the end",
       "\x1c"
       "a\r"},
      {"a tab", "\ta\r"},
      {"a rejected key",
       "\x07"
       "a\r"},
      {"Backspace", "ab\x08\r"},
      {"the break", "a\x03"},
      {"the function-key line",
       "\x14"
       "a\r"},
  };
  for (const RunCase& c : other) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(plain_reply(c.input).has_value());
  }
}

TEST(ApplyInput, RandomInputDoesWhatItsKeysDo) {
  // Mostly characters, so that lines reach the limit, with the other bytes now and then and
  // Enter or the break seldom, so that most inputs run long.
  std::mt19937 rng(21);
  for (int round = 0; round < 300; ++round) {
    // Every fourth input begins as a reply does, a line feed and characters of any length, and
    // half of those end there with Enter.
    std::string input = round % 4 == 0 ? "\n" + chars(rng() % 300) : "";
    if (round % 8 == 0) input += '\r';
    const int length = static_cast<int>(rng() % 700);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = rng() % 1000;
      if (pick < 850) {
        input += static_cast<char>(' ' + rng() % 95);
      } else if (pick < 950) {
        input += static_cast<char>(rng() % 32);
        if (input.back() == '\r' || input.back() == 3) input.back() = 0;
      } else if (pick < 998) {
        input += static_cast<char>(127 + rng() % 129);
      } else {
        input += pick == 998 ? '\r' : '\x03';
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    expect_same_in_every_split(input);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace kelvn
