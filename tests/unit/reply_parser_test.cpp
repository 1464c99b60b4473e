// Reply parsing: fields, text and number syntax, conversions and their errors.
#include "console/reply_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvn {
namespace {

constexpr std::uint16_t overflow_error = 6;
constexpr std::uint16_t type_mismatch_error = 13;

// What a reply gives: the verdict, the error, and each field's value.
struct Parsed {
  ParseResult result;
  std::vector<FieldValue> values;
  std::string line;

  bool accepted() const { return result.verdict == ParseVerdict::accepted; }
  // The text of field i as a slice of the line.
  std::string text(std::size_t i) const {
    return line.substr(values[i].text_start, values[i].text_length);
  }
  // The number of field i as a float.
  float number(std::size_t i) const { return std::bit_cast<float>(values[i].number.bits); }
};

Parsed parse(std::string_view reply, std::initializer_list<FieldKind> kinds) {
  Parsed parsed;
  parsed.line = std::string(reply);
  parsed.values.resize(kinds.size());
  const std::vector<FieldKind> kind_list(kinds);
  parsed.result =
      parse_reply({reinterpret_cast<const std::uint8_t*>(parsed.line.data()), parsed.line.size()},
                  kind_list, parsed.values);
  return parsed;
}

// The expected outcome of a one-field number reply.
struct Number {
  enum Kind { value, refused, error } kind;
  float expected = 0;
  std::uint16_t error_number = 0;
};
Number is(float v) { return {Number::value, v, 0}; }
constexpr Number refused_reply{Number::refused, 0, 0};
Number fails_with(std::uint16_t error) { return {Number::error, 0, error}; }

struct NumberCase {
  const char* reply;
  Number want;
};

// Checks one-field number replies against a table, comparing values bit for bit.
void expect_numbers(std::initializer_list<NumberCase> cases) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("reply \"") + c.reply + "\"");
    const Parsed p = parse(c.reply, {FieldKind::number});
    switch (c.want.kind) {
      case Number::value:
        ASSERT_TRUE(p.accepted()) << "verdict " << int(p.result.verdict) << " error "
                                  << p.result.error;
        EXPECT_EQ(p.values[0].number.bits, std::bit_cast<std::uint32_t>(c.want.expected))
            << "got " << p.number(0) << ", want " << c.want.expected;
        break;
      case Number::refused:
        EXPECT_EQ(p.result.verdict, ParseVerdict::refused) << "error " << p.result.error;
        break;
      case Number::error:
        EXPECT_EQ(p.result.verdict, ParseVerdict::conversion_error);
        EXPECT_EQ(p.result.error, c.want.error_number);
        break;
    }
  }
}

// The edge-case table: every reply read as a text field and as a number field.
TEST(ReplyParserTable, TextAndNumberReadings) {
  struct Row {
    const char* reply;
    std::optional<std::string> text;  // nullopt: refused
    Number number;
  };
  const Row rows[] = {
      {"", "", is(0)},
      {"   ", "", is(0)},
      {"  1  ", "1", is(1)},
      {"1.5", "1.5", is(1.5f)},
      {"1,2", std::nullopt, refused_reply},
      {"1 2", "1 2", is(12)},
      {"abc", "abc", refused_reply},
      {"1a", "1a", refused_reply},
      {"Smith, John", std::nullopt, refused_reply},
      {"\"Smith, John\"", "Smith, John", refused_reply},
      {"\"C:\\DOORS", "C:\\DOORS", refused_reply},
      {"ab\"c", "ab\"c", refused_reply},
      {"\"x\"y", std::nullopt, refused_reply},
      {"1E39", "1E39", fails_with(overflow_error)},
      {"1E400", "1E400", fails_with(overflow_error)},
      {"1E-50", "1E-50", is(0)},
      {"1.5%", "1.5%", fails_with(type_mismatch_error)},
      {"40000%", "40000%", fails_with(type_mismatch_error)},
      {"5%", "5%", is(5)},
      {"&HFFFF", "&HFFFF", is(-1)},
      {"&", "&", is(0)},
      {"123456789", "123456789", is(123456792.0f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("reply \"") + row.reply + "\"");
    const Parsed text = parse(row.reply, {FieldKind::text});
    if (row.text) {
      ASSERT_TRUE(text.accepted());
      EXPECT_EQ(text.text(0), *row.text);
    } else {
      EXPECT_EQ(text.result.verdict, ParseVerdict::refused);
    }
    expect_numbers({{row.reply, row.number}});
  }
}

// Text keeps everything between the first and last non-space character, and inside quotes all.
TEST(ReplyParserText, KeepsCharactersAndTrimsOnlyOutsideQuotes) {
  const std::string odd_bytes = "\x01\xB3 x\xFF";
  EXPECT_EQ(parse("  " + odd_bytes + "  ", {FieldKind::text}).text(0), odd_bytes);
  EXPECT_EQ(parse("  \"  padded, too  \"   ", {FieldKind::text}).text(0), "  padded, too  ");
  EXPECT_EQ(parse("\"\"", {FieldKind::text}).text(0), "");
  EXPECT_EQ(parse("\"open  ", {FieldKind::text}).text(0), "open  ");
  EXPECT_EQ(parse("\"a\",", {FieldKind::text}).result.verdict, ParseVerdict::refused);
  EXPECT_EQ(parse("\"a\"\"b\"", {FieldKind::text}).result.verdict, ParseVerdict::refused);
}

// Replies that Your choice takes as exactly 1 or 2, and ones that it takes as something else.
TEST(ReplyParserChoice, RepliesThatReadAsOneOrTwo) {
  for (const char* one : {"1", "01", "1.0", "+1", "&H1", "   1", "1.", "1E0", "10E-1", ".1D1", "1!",
                          "1%", "1&", "&O1", "1.00000001", "0.99999999"}) {
    expect_numbers({{one, is(1)}});
  }
  for (const char* two : {"2", "02", "2.0", "  2"}) expect_numbers({{two, is(2)}});
  expect_numbers({{"2.5", is(2.5f)},
                  {"0", is(0)},
                  {"3", is(3)},
                  {"-1", is(-1)},
                  {"1 2", is(12)},
                  {"", is(0)},
                  {"abc", refused_reply},
                  {"1a", refused_reply},
                  {"1,2", refused_reply}});
}

// Replies of digits alone, from one digit to past nine, near 2^24 where singles stop holding every
// whole number, and with one more character that changes how they read.
TEST(ReplyParserNumber, DigitsAlone) {
  expect_numbers({
      {"0", is(0)},
      {"000000000", is(0)},
      {"7", is(7)},
      {"0000007", is(7)},
      {"16777215", is(16777215)},
      {"16777216", is(16777216)},
      {"16777217", is(16777216)},  // halfway: to even
      {"16777219", is(16777220)},  // halfway: to even, upwards
      {"33554435", is(33554436)},
      {"123456789", is(123456792)},
      {"999999999", is(1e9f)},
      {"0999999999", is(1e9f)},
      {"1234567890", is(1234567936)},
      {"99999999999", is(1e11f)},
      {"3 ", is(3)},
      {"-3", is(-3)},
      {"-0", is(0)},
      {"3.", is(3)},
      {"3!", is(3)},
      {"99999%", fails_with(type_mismatch_error)},
      {"32767%", is(32767)},
      {"3a", refused_reply},
      {"3\x01", refused_reply},
      // The characters on either side of the digits in the code table are not digits.
      {"3/", refused_reply},
      {"/3", refused_reply},
      {"3:", refused_reply},
      {"1:2", refused_reply},
  });
  // The same digits in one field of two are read the long way, to the same value.
  const Parsed two = parse("16777217,3", {FieldKind::number, FieldKind::number});
  ASSERT_TRUE(two.accepted());
  EXPECT_EQ(two.number(0), 16777216.0f);
  EXPECT_EQ(two.number(1), 3.0f);
  const Parsed text = parse("123", {FieldKind::text});
  ASSERT_TRUE(text.accepted());
  EXPECT_EQ(text.text(0), "123");
}

// The decimal syntax: signs, points, E and D, blanks inside, and what ends a number.
TEST(ReplyParserNumber, DecimalSyntax) {
  expect_numbers({
      {"+", is(0)},
      {"-", is(0)},
      {".", is(0)},
      {"E5", is(0)},
      {"-E5", is(0)},
      {"1E", is(1)},
      {"1E+", is(1)},
      {"1e-", is(1)},
      {"1d2", is(100)},
      {"1E+2", is(100)},
      {"25E-1", is(2.5f)},
      {"- 1 . 5 e 1", is(-15)},
      {"1 E - 1", is(0.1f)},
      {"1+1", refused_reply},
      {"1.2.3", refused_reply},
      {"..", refused_reply},
      {"--1", refused_reply},
      {"1E5E5", refused_reply},
      {"0.000125", is(0.000125f)},
      {"0000000000000000000000000000042", is(42)},
      {"1E0000000000000000000000000005", is(100000)},
  });
}

// Only 18 significant digits count, later ones still move the point, and the value is rounded to
// double before single: 1 + 2^-24 lies halfway between two singles.
TEST(ReplyParserNumber, EighteenDigitsThenDoubleThenSingle) {
  const float above_one = 0x1.000002p0f;  // the single after 1
  expect_numbers({
      // The 19th and 20th digits would lift the double above the single halfway point.
      {"1.0000000596046448865", is(1)},
      {"1.00000005960464489", is(above_one)},
      // Within half a double step of 1 + 2^-24: the double is the halfway point, which goes to
      // even.
      {"1.00000005960464478", is(1)},
      {"1.00000017881393432", is(0x1.000004p0f)},
      {"1234567890123456789012", is(static_cast<float>(1.23456789012345678e21))},
      {"0.000000000000000000000123456789012345678999",
       is(static_cast<float>(1.23456789012345678e-22))},
  });
}

// The limits of single precision, the written exponent's cap, and silent underflow.
TEST(ReplyParserNumber, OverflowAndUnderflow) {
  expect_numbers({
      {"3.4028235E38", is(0x1.fffffep127f)},
      {"-3.4028235E38", is(-0x1.fffffep127f)},
      {"3.4028236E38", fails_with(overflow_error)},
      {"1.7976931348623157E308", fails_with(overflow_error)},
      {"1.8E308", fails_with(overflow_error)},
      {"1E32767", fails_with(overflow_error)},
      {"1E3000000000", fails_with(overflow_error)},
      {"0E99999", is(0)},
      {"1E-3000000000", is(0)},
      {"1.1754944E-38", is(0x1p-126f)},
      {"1.401298464324817E-45", is(0x1p-149f)},
      // Half the smallest subnormal is a tie that goes to 0; the double of a reply a little above
      // it is still that tie, and only one more than half a double step above reaches 2^-149.
      {"7.00649232162408535E-46", is(0)},
      {"7.0064923216240854E-46", is(0)},
      {"7.0064923216240862E-46", is(0x1p-149f)},
      {"1E-320", is(0)},
      {"-1E-50", is(0)},
  });
}

// Ampersand forms: radix letters, the 16- and 32-bit readings, signs, and no blanks inside.
TEST(ReplyParserAmpersand, Readings) {
  expect_numbers({
      {"&HFFFF", is(-1)},
      {"&HFFFF&", is(65535)},
      {"&H10000", is(65536)},
      {"&HFFFFFFFF", is(-1)},
      {"&O177777", is(-1)},
      {"&17", is(15)},
      {"&h1f", is(31)},
      {"&o17", is(15)},
      {"&H", is(0)},
      {"&O", is(0)},
      {"&H8000", is(-32768)},
      {"&H-1", is(-1)},
      {"&-1", is(-1)},
      {"&H-FFFF", is(-65535)},
      {"&H+10", is(16)},
      {"&H7FFFFFFF", is(2147483648.0f)},
      {"&H80000000", is(-2147483648.0f)},
      {" &H1 ", is(1)},
      {"& H1", refused_reply},
      {"&H 1", refused_reply},
      {"&8", refused_reply},
      {"&HG", refused_reply},
      {"&H1+", refused_reply},
      // Digits worth more than 32 bits are an overflow.
      {"&H100000000", fails_with(overflow_error)},
      {"&O40000000000", fails_with(overflow_error)},
      {"&O37777777777", is(-1)},
  });
}

// Type suffixes: where they may stand, and the conditions of % and &.
TEST(ReplyParserSuffix, PlacesAndConditions) {
  expect_numbers({
      {"1 !", is(1)},
      {"1 #", is(1)},
      {"2.5!", is(2.5f)},
      {"&H1 %", refused_reply},
      {"&H1#", is(1)},
      {"1!!", refused_reply},
      {"1%x", refused_reply},
      {"%", is(0)},
      {"32767%", is(32767)},
      {"-32768%", is(-32768)},
      {"32768%", fails_with(type_mismatch_error)},
      {"-32769%", fails_with(type_mismatch_error)},
      {"1E0%", fails_with(type_mismatch_error)},
      {"1.&", fails_with(type_mismatch_error)},
      {"12345678901234567890%", fails_with(type_mismatch_error)},
      {"2147483647&", is(2147483648.0f)},
      {"-2147483648&", is(-2147483648.0f)},
      {"2147483648&", fails_with(type_mismatch_error)},
      // % judges the ampersand value as read, & its digits before the sign.
      {"&HFFFF%", is(-1)},
      {"&HFFFFFFFF%", is(-1)},
      {"&H10000%", fails_with(type_mismatch_error)},
      {"&H80000000&", fails_with(type_mismatch_error)},
      {"&H-80000000&", is(-2147483648.0f)},
      {"&HFFFFFFFF&", fails_with(type_mismatch_error)},
      // The value is converted to double before its suffix is judged, and rounded to single only
      // after it: 1E39 fits a double, so its suffix fails first.
      {"1E400%", fails_with(overflow_error)},
      {"1E39%", fails_with(type_mismatch_error)},
  });
}

// Several fields: commas between them, none after the last, and the first failure decides.
TEST(ReplyParserFields, CommasAndTheFirstFailureDecide) {
  const Parsed p =
      parse(" Smith , -2.5 ,\"a, b\"  ", {FieldKind::text, FieldKind::number, FieldKind::text});
  ASSERT_TRUE(p.accepted());
  EXPECT_EQ(p.text(0), "Smith");
  EXPECT_EQ(p.number(1), -2.5f);
  EXPECT_EQ(p.text(2), "a, b");

  const Parsed empty = parse(",", {FieldKind::text, FieldKind::number});
  ASSERT_TRUE(empty.accepted());
  EXPECT_EQ(empty.text(0), "");
  EXPECT_EQ(empty.number(1), 0.0f);

  const std::initializer_list<FieldKind> two_numbers{FieldKind::number, FieldKind::number};
  EXPECT_EQ(parse("1", two_numbers).result.verdict, ParseVerdict::refused);
  EXPECT_EQ(parse("1,2,", two_numbers).result.verdict, ParseVerdict::refused);
  EXPECT_EQ(parse("1,2,3", two_numbers).result.verdict, ParseVerdict::refused);
  EXPECT_EQ(parse("1x,1E39", two_numbers).result.verdict, ParseVerdict::refused);
  const Parsed later_error = parse("1,1E39", two_numbers);
  EXPECT_EQ(later_error.result.verdict, ParseVerdict::conversion_error);
  EXPECT_EQ(later_error.result.error, overflow_error);
  const Parsed error_first = parse("1.5%,x", two_numbers);
  EXPECT_EQ(error_first.result.verdict, ParseVerdict::conversion_error);
  EXPECT_EQ(error_first.result.error, type_mismatch_error);
}

}  // namespace
}  // namespace kelvn
