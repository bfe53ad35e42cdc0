/*
 * Holds the number readers to tables of texts and expected values. The lenient pair, parse_f64 and
 * parse_i64, reads the first word of a text and gives 0 where that is no number; strict_f32 and
 * plain_f64 want the whole text to be a number and give an empty result otherwise. Cases a table's
 * equality test cannot settle, such as the sign of zero and NaN, have checks of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "ruvo_cfg/number.hpp"

using namespace ruvo_cfg;

namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// One text with what both lenient readers make of it; the integer is the number cut towards zero,
// so "-2.9" gives -2, and clamped to the 64-bit range.
struct Row {
  std::string text;
  double f64;
  std::int64_t i64;
};

// One digit more than the largest 64-bit integer has, so parse_i64 must clamp; as a double it
// rounds to 1e20.
const std::string nines(20, '9');

}  // namespace

TEST(Number, LenientTable) {
  // A tail that cannot belong to a number is dropped, as in "12abc", but a sign, point or e in the
  // wrong place spoils the whole word: "12e" and "1-2" give 0.
  const Row rows[] = {
      {"", 0, 0},
      {"   \t ", 0, 0},
      {"  1,5  ", 1.5, 1},
      {".5", 0.5, 0},
      {"5.", 5, 5},
      {"-.5", -0.5, 0},
      {"12abc", 12, 12},
      {"5km", 5, 5},
      {"3,75 km", 3.75, 3},
      {"2;3", 2, 2},
      {"12e", 0, 0},
      {"12e5x", 1200000, 1200000},
      {"1e3", 1000, 1000},
      {"1.5.3", 0, 0},
      {"1,000.5", 0, 0},
      {"1-2", 0, 0},
      {"+5", 5, 5},
      {"--5", 0, 0},
      {"0x10", 0, 0},
      {"abc", 0, 0},
      {"1e400", 0, 0},
      {"1e-400", 0, 0},
      {nines, 1e20, i64_max},
      {"-" + nines, -1e20, i64_min},
      {"7 8", 7, 7},
      // Beyond the table: forms the rules imply.
      {"-5,", -5, -5},
      {",25", 0.25, 0},
      {"+.5", 0.5, 0},
      {"inf", 0, 0},
      {"-nan", 0, 0},
      {"e5", 0, 0},
      {"1e+2m", 100, 100},
      {"9223372036854775807", 9223372036854775807.0, i64_max},
      {"-9223372036854775808", -9223372036854775808.0, i64_min},
      {"9223372036854775808", 9223372036854775808.0, i64_max},
      {"-2.9", -2.9, -2},
      {"\xC2\xA0" "4,5\xE3\x80\x80", 4.5, 4},  // no-break space and ideographic space
      {"4\xE2\x80\xAF" "5", 4, 4},              // narrow no-break space ends the word
      {std::string("12\0" "3", 4), 12, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("text: \"" + r.text + "\"");
    const double f = number::parse_f64(r.text);
    if (std::abs(r.f64) >= 1e20) {
      EXPECT_DOUBLE_EQ(f, r.f64);
    } else {
      EXPECT_EQ(f, r.f64);
    }
    EXPECT_EQ(number::parse_i64(r.text), r.i64);
  }
}

TEST(Number, LoneMinusPointIsNegativeZero) {
  const double f = number::parse_f64("-.");
  EXPECT_EQ(f, 0.0);
  EXPECT_TRUE(std::signbit(f));
  EXPECT_EQ(number::parse_i64("-."), 0);
}

TEST(Number, LongWordsBeyondTheShortBuffer) {
  // A long leading-point word doubles in length when zeros go before its points.
  const std::string long_fraction = "." + std::string(200, '5');
  EXPECT_DOUBLE_EQ(number::parse_f64(long_fraction), 0.5555555555555556);
  // The comma is a decimal point here: the value still fits a double, while the integer is
  // clamped.
  const std::string long_digits = std::string(300, '1') + ",5";
  EXPECT_DOUBLE_EQ(number::parse_f64(long_digits), 1.111111111111111e299);
  EXPECT_EQ(number::parse_i64(long_digits), i64_max);
}

TEST(Number, InvalidUtf8IsNotWhiteSpace) {
  // The first byte of a no-break space alone is a tail like any other and leaves 3; its second
  // byte in front of the digit spoils the word.
  EXPECT_EQ(number::parse_f64("3\xC2"), 3);
  EXPECT_EQ(number::parse_f64("\xA0" "3"), 0);
  EXPECT_EQ(number::parse_i64("3\xE2\x80"), 3);
}

// Bare numbers take a shorter way than words with white space around them;
// both must give the very same value, to the bit.
TEST(Number, BareNumbersReadAsTheyDoWithBlanksAround) {
  // The runs of 15 and 16 nines stand on either side of the longest the short way takes.
  const char* texts[] = {"0",        "-0",          "+7",          "12.5",        "-.5",     ".5",
                         "5.",       "0.1",         "-123.4567",   "999999999999999", "9999999999999999",
                         "1.000000000000001", "123456789012345678", "-123456789012345678", "1e5",
                         "1.5e-3",   "+-5",         "5,5",         "0.30000000000000004", "1234567.890123"};
  for (const char* text : texts) {
    const std::string padded = std::string(" ") + text + " ";
    const double bare = number::parse_f64(text);
    const double around = number::parse_f64(padded);
    EXPECT_EQ(std::signbit(bare), std::signbit(around)) << text;
    EXPECT_EQ(bare, around) << text;
    EXPECT_EQ(number::parse_i64(text), number::parse_i64(padded)) << text;
  }
  EXPECT_EQ(number::parse_f64("0.1"), 0.1);
  EXPECT_EQ(number::parse_f64("-123.4567"), -123.4567);
  EXPECT_EQ(number::to_f32(1e39), 0.0F);
  EXPECT_EQ(number::to_f32(-3.5), -3.5F);
}

TEST(Number, StrictTable) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string text;
    bool comma;
    std::optional<float> value;  // nan is checked apart
  };
  // The flag makes a comma a point, so "1,000.5" has two of them and is refused. A number too
  // large for a float gives infinity, not the 0 of to_f32.
  const Case cases[] = {
      {"2.5", false, 2.5F},   {"+2", false, 2.0F},      {"-.5", false, -0.5F},  {"5.", false, 5.0F},
      {"1e3", false, 1000.0F}, {"INF", false, inf},      {"-Infinity", false, -inf},
      {"1e39", false, inf},   {"-1e39", false, -inf},   {"1e-50", false, 0.0F}, {"0e999999", false, 0.0F},
      {"2,5", false, {}},     {"2,5", true, 2.5F},      {"", false, {}},        {" 1", false, {}},
      {"1 ", false, {}},      {"5kg", false, {}},       {"1e", false, {}},      {"+-1", false, {}},
      {"nan(1)", false, {}},  {"infx", false, {}},      {"0x10", false, {}},    {".", false, {}},
      {"1,000.5", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number::strict_f32(c.text, c.comma), c.value);
  }
  // NaN is unequal to itself, so it cannot stand in the table.
  const auto nan = number::strict_f32("-NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(Number, PlainDecimalsOnly) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // Stricter than strict_f32 on range: infinities, NaN and numbers too large or too small for a
  // double give nothing, though that reader takes "INF" and makes "1e-50" zero.
  const Case cases[] = {
      {"2.5", 2.5},  {"+2", 2.0},   {"-.5", -0.5}, {"5.", 5.0},  {"1e3", 1000.0}, {"1e-400", {}},
      {"1e400", {}}, {"inf", {}},   {"nan", {}},   {"", {}},     {" 1", {}},      {"1 ", {}},
      {"2,5", {}},   {"+-1", {}},   {"1e", {}},    {".", {}},    {"0x10", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number::plain_f64(c.text), c.value);
  }
}
