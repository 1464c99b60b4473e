// Reply entry on the simulated PC: the prompt, the line end, "Redo from start" with its rows,
// the conversion errors and the redirection cases.
#include <gtest/gtest.h>

#include "console_fixture.h"

namespace console_test {
namespace {

constexpr kelvn::FieldKind number_field[] = {kelvn::FieldKind::number};
constexpr kelvn::FieldKind text_field[] = {kelvn::FieldKind::text};
constexpr std::uint32_t two = 0x40000000;  // 2.0 in single precision

class Entry : public Console {
 protected:
  // Asks once with `request`; the accepted reply, or nothing when the run ended.
  std::optional<kelvn::AcceptedReply> ask(const kelvn::ReplyRequest& request) {
    std::optional<kelvn::AcceptedReply> got;
    run([&] {
      kelvn::AcceptedReply reply;
      entry.read_reply(request, reply);
      got = reply;
    });
    return got;
  }
  kelvn::ReplyRequest choice() const { return {"Your choice: ", false, false, number_field}; }
};

struct RedoCase {
  const char* first_reply;
  std::vector<std::string> rows;  // from the prompt's row down
};

void PrintTo(const RedoCase& c, std::ostream* os) { *os << c.first_reply; }

class EntryRedo : public Entry, public ::testing::WithParamInterface<RedoCase> {};

TEST_P(EntryRedo, ShowsTheRowsAndAsksAgain) {
  const RedoCase& c = GetParam();
  pc.type(c.first_reply, keys::enter, "2", keys::enter);
  const auto reply = ask(choice());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->values[0].number.bits, two);
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(pc.row_text(static_cast<int>(i) + 1), c.rows[i]) << c.first_reply << " row " << i + 1;
  // The cursor waits at column 1 of the row after the accepted reply.
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()),
            std::make_pair(static_cast<int>(c.rows.size()) + 1, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, EntryRedo,
    ::testing::Values(
        RedoCase{"1,2", {"Your choice: 1,2", "", "Redo from start", "Your choice: 2"}},
        RedoCase{"abc", {"Your choice: abc", "", "Redo from start", "Your choice: 2"}},
        RedoCase{"1E39",
                 {"Your choice: 1E39", "", "Overflow", "Redo from start", "Your choice: 2"}},
        RedoCase{"1.5%",
                 {"Your choice: 1.5%", "", "Type mismatch", "Redo from start", "Your choice: 2"}}));

TEST_F(Entry, AnAcceptedTextReplyIsASliceOfTheLine) {
  pc.type("  Smith  ", keys::enter);
  const auto reply = ask({"Name: ", false, false, text_field});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->text(0), "Smith");
  EXPECT_EQ(pc.row_text(1), "Name:   Smith");
  EXPECT_EQ(screen.row(), 2);
}

TEST_F(Entry, QuestionMarkAndStayOnLine) {
  pc.type("x", keys::enter);
  ask({"Name", true, true, text_field});
  EXPECT_EQ(pc.row_text(1), "Name? x");
  EXPECT_EQ(std::make_pair(screen.row(), screen.column()), std::make_pair(1, 8));
}

// Each flag of the request acts alone: the question mark after the prompt, and the cursor left
// after the reply instead of a line feed. The dialogue sets neither.
TEST(ReplyRequest, EachFlagHasItsOwnEffect) {
  struct FlagCase {
    bool question_mark;
    bool stay_on_line;
    const char* row;
    std::pair<int, int> cursor;
  };
  for (const FlagCase& c :
       {FlagCase{false, false, "Name: x", {2, 1}}, FlagCase{true, false, "Name: ? x", {2, 1}},
        FlagCase{false, true, "Name: x", {1, 8}}}) {
    sim::SimPc case_pc;
    ConsoleRig case_rig(case_pc);
    case_pc.type("x", keys::enter);
    case_rig.run([&] {
      kelvn::AcceptedReply reply;
      case_rig.entry.read_reply({"Name: ", c.question_mark, c.stay_on_line, text_field}, reply);
    });
    EXPECT_EQ(case_pc.row_text(1), c.row) << c.question_mark << c.stay_on_line;
    EXPECT_EQ(std::make_pair(case_rig.screen.row(), case_rig.screen.column()), c.cursor)
        << c.question_mark << c.stay_on_line;
  }
}

TEST_F(Entry, TheNewReplyAfterARedoIsEmptyAndInOverwriteMode) {
  pc.type(keys::ins, "a,b", keys::enter, "xy", keys::home, "z", keys::enter);
  const auto reply = ask({"Name: ", false, false, text_field});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->text(0), "zy");
}

TEST_F(Entry, RedirectedOutputGetsThePromptsTheReplyAndTheLineEnds) {
  pc.stdout_is_console = false;
  pc.type("1,2", keys::enter, "2", keys::enter);
  ask(choice());
  EXPECT_EQ(pc.stdout_bytes, "Your choice: 1,2\r\n\r\nRedo from start\r\nYour choice: 2\r\n");
  // The echo of the keyboard's replies, each row ended on the display as well.
  EXPECT_EQ(pc.row_text(1), "1,2");
  EXPECT_EQ(pc.row_text(2), "2");
}

TEST_F(Entry, BothRedirectedSendsEverythingToStandardOutputOnly) {
  pc.stdout_is_console = false;
  pc.stdin_is_console = false;
  pc.stdin_bytes = "1E39\r\n2\r\n";
  const auto reply = ask(choice());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->values[0].number.bits, two);
  EXPECT_EQ(pc.stdout_bytes,
            "Your choice: 1E39\r\n\r\nOverflow\r\nRedo from start\r\nYour choice: 2\r\n");
  EXPECT_EQ(pc.screen_text(), std::string(25, '\n'));
}

TEST_F(Entry, RedirectedInputThatEndsRaisesSixtyTwo) {
  pc.stdin_is_console = false;
  pc.stdin_bytes = "abc\r\n";
  ask(choice());
  EXPECT_EQ(sink.errors, std::vector<std::uint16_t>{62});
  EXPECT_EQ(pc.row_text(3), "Redo from start");
  EXPECT_EQ(pc.row_text(4), "Your choice:");
}

}  // namespace
}  // namespace console_test
