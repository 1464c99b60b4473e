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
  const std::string result = [&] {
    kelvn::Text empty = ops.concatenate(Site{1}, "", "");
    EXPECT_EQ(ops.text(empty), "");
    kelvn::Text copy = ops.concatenate(Site{2}, "COPY ", "");
    EXPECT_EQ(ops.text(copy), "COPY ");
    copy = ops.concatenate(Site{3}, copy, "DOOR.SYS ");
    return std::string(ops.text(copy));
  }();
  EXPECT_EQ(result, "COPY DOOR.SYS ");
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
