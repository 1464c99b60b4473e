// The command line that every host's entry reads: which arguments are options, which option
// decides, and the texts each host writes for them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace kelvn {
namespace {

// One command line as a host passes it and the choice expected once its arguments have been taken
// in order. The expected option is the argument that decided, spelled as typed, or empty when the
// action is run.
struct LineCase {
  const char* name;
  std::vector<std::string_view> arguments;
  bool slash_options;
  CommandAction action;
  std::string_view option;
};

// The same "/?" appears with slash_options on and off, since only that flag turns it from a word
// into an option. "-H" and "--hel" pin down that names match in exact case and whole.
const LineCase line_cases[] = {
    {"no arguments", {}, false, CommandAction::run, ""},
    {"words that are not options", {"answers.txt", "x"}, false, CommandAction::run, ""},
    {"an empty argument", {""}, true, CommandAction::run, ""},
    {"-h", {"-h"}, false, CommandAction::usage, "-h"},
    {"-?", {"-?"}, false, CommandAction::usage, "-?"},
    {"--help after a word", {"x", "--help"}, false, CommandAction::usage, "--help"},
    {"--version", {"--version"}, false, CommandAction::version, "--version"},
    {"/? where '/' starts options", {"/?"}, true, CommandAction::usage, "/?"},
    {"/? is a word elsewhere", {"/?"}, false, CommandAction::run, ""},
    {"a path elsewhere", {"/tmp/x"}, false, CommandAction::run, ""},
    {"a long option cut short", {"--hel"}, false, CommandAction::refuse, "--hel"},
    {"an option in capitals", {"-H"}, true, CommandAction::refuse, "-H"},
    {"another slash option", {"/h"}, true, CommandAction::refuse, "/h"},
    {"a lone dash", {"-"}, false, CommandAction::refuse, "-"},
    {"the first option decides",
     {"--version", "--bogus"},
     false,
     CommandAction::version,
     "--version"},
    {"a refused option first", {"-x", "--help"}, false, CommandAction::refuse, "-x"},
};

class CommandLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineCases, TheFirstOptionDecides) {
  const LineCase& c = GetParam();
  CommandLine line(c.slash_options);
  // The choice is read only after the last argument, so a decision must survive what follows it:
  // after "--version", taking "--bogus" may not turn the action into refuse.
  for (std::string_view argument : c.arguments) line.take(argument);
  EXPECT_EQ(line.choice().action, c.action);
  EXPECT_EQ(line.choice().option, c.option);
}

INSTANTIATE_TEST_SUITE_P(All, CommandLineCases, ::testing::ValuesIn(line_cases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name and requires the names to be distinct, so "-h" becomes
                           // "_h" and "-?" becomes "__". Two case names that differ only in
                           // punctuation would collide.
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Dos selects both whether '/' starts options and which host's text is written, so the two cannot
// disagree within a test. The pieces are joined in the order they are written.
template <bool Dos>
std::string text_of(std::vector<std::string_view> arguments) {
  CommandLine line(Dos);
  for (std::string_view argument : arguments) line.take(argument);
  std::string text;
  EXPECT_TRUE(put_command_text<Dos>(line, [&](std::string_view piece) {
    // The DOS writer counts on it: a write of no bytes would cut a file.
    EXPECT_FALSE(piece.empty());
    text += piece;
    return true;
  }));
  return text;
}

// Each line of every text ends as its host ends lines, and fits 80 columns.
template <bool Dos>
void expect_lines(const std::string& text) {
  const std::string_view eol = Dos ? "\r\n" : "\n";
  // This must hold before the loop: without a final '\n', find would return npos, end + 1 would
  // wrap to 0 and the loop would start over forever.
  ASSERT_TRUE(text.ends_with(eol)) << text;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, end - start);
    if (Dos) {
      // An assertion that returns, because remove_suffix on an empty view is undefined. With the
      // host's own '\r' removed, any other one left in the line is a stray.
      ASSERT_TRUE(line.ends_with('\r')) << line;
      line.remove_suffix(1);
    }
    EXPECT_EQ(line.find('\r'), std::string_view::npos) << line;
    EXPECT_LE(line.size(), 79u) << line;
    start = end + 1;
  }
}

TEST(CommandTexts, EveryTextInItsHostsLinesAndWithin80Columns) {
  for (auto arguments :
       {std::vector<std::string_view>{"--help"}, std::vector<std::string_view>{"--version"},
        std::vector<std::string_view>{"--hel"}}) {
    expect_lines<false>(text_of<false>(arguments));
    expect_lines<true>(text_of<true>(arguments));
  }
}

// The usage is written out by hand: it must list exactly the options of the table that its host
// takes.
TEST(CommandTexts, UsageNamesTheHostsOwnOptions) {
  const std::string dash = text_of<false>({"-h"});
  const std::string slash = text_of<true>({"-h"});
  for (const CommandOption& row : command_options) {
    const std::string name(row.name);
    // The leading space keeps "-h" from being found inside "--help". On the dash host a row must
    // be listed exactly when it is not a slash form, so both a missing and a surplus option fail.
    EXPECT_EQ(dash.find(" " + name) != std::string::npos, !row.slash_form) << name;
    EXPECT_NE(slash.find(" " + name), std::string::npos) << name;
  }
  EXPECT_EQ(text_of<true>({"/?"}), text_of<true>({"--help"}));
}

TEST(CommandTexts, AFailedWriteEndsTheText) {
  CommandLine line(true);
  line.take("-x");
  int pieces = 0;
  // The writer accepts the first piece and fails the second. Going on after the failure would
  // raise the count to 3.
  EXPECT_FALSE(put_command_text<true>(line, [&](std::string_view) { return ++pieces < 2; }));
  EXPECT_EQ(pieces, 2);
}

TEST(CommandTexts, RefusalNamesTheOptionThenTheUsage) {
  EXPECT_EQ(text_of<true>({"/x"}), "kelvncfg: unknown option '/x'\r\n" + text_of<true>({"/?"}));
}

TEST(CommandTexts, VersionWithCopyrightAndLicence) {
  const std::string text = text_of<false>({"--version"});
  EXPECT_TRUE(text.starts_with("kelvncfg " KELVN_VERSION "\nCopyright (c) ")) << text;
  EXPECT_NE(text.find("MIT licence"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvn
