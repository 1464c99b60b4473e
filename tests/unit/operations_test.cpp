// The three small operations that have no subsystem of their own: the bell, the comparison of
// numbers and the concatenation of texts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "lifetime/program.h"
#include "sim_pc.h"

namespace {

using kelvn::Operations;
using kelvn::Single;
using kelvn::Site;

struct OperationsTest : ::testing::Test {
  sim::SimPc pc;
  std::array<std::uint8_t, 4096> arena{};
  std::unique_ptr<kelvn::Program> program = std::make_unique<kelvn::Program>(pc, arena);
  Operations& ops = program->operations();
};

TEST_F(OperationsTest, ConcatenateJoinsWithoutChangingItsOperands) {
  kelvn::TextStore& texts = program->texts();
  // Two variables, as the dialogue passes them: views of values in the store.
  const kelvn::Text path = texts.make("D:\\BBS\\");
  const kelvn::Text directory = texts.make("D:\\DOORS\\KV");
  EXPECT_EQ(ops.text(ops.concatenate(Site{1}, "", "")), "");
  kelvn::Text copy = ops.concatenate(Site{2}, "COPY ", ops.text(path));
  copy = ops.concatenate(Site{3}, copy, "DOOR.SYS ");
  copy = ops.concatenate(Site{4}, copy, ops.text(directory));
  EXPECT_EQ(ops.text(copy), "COPY D:\\BBS\\DOOR.SYS D:\\DOORS\\KV");
  EXPECT_EQ(ops.text(path), "D:\\BBS\\");
  EXPECT_EQ(ops.text(directory), "D:\\DOORS\\KV");
  // Each temporary operand was consumed by the call that took it: what lives is the two
  // variables and the last result.
  EXPECT_EQ(texts.values_in_use(), 3);
}

TEST_F(OperationsTest, NumbersEqualIsExact) {
  const Single one = Operations::single(1);
  EXPECT_EQ(one.bits, 0x3F800000u);
  EXPECT_EQ(Operations::single(2).bits, 0x40000000u);
  EXPECT_TRUE(ops.numbers_equal(Site{1}, one, one));
  EXPECT_FALSE(ops.numbers_equal(Site{1}, one, Single{0x3F800001u}));
  EXPECT_TRUE(ops.numbers_equal(Site{1}, Single{0}, Single{0x80000000u}));  // +0 and -0
}

TEST_F(OperationsTest, TheBellGoesThroughDirectConsoleOutputAlsoWhenRedirected) {
  pc.stdout_is_console = false;
  ops.sound_bell(Site{1});
  EXPECT_EQ(pc.stdout_bytes, "\x07");
  EXPECT_EQ(pc.bells, 1);
}

}  // namespace
