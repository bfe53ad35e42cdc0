/*
 * Pins the small parsers and formatters under the settings code: text to numbers, flags, keys and
 * lines, and numbers back to text. The parsers for numbers and lines return an empty optional for
 * input they refuse, so refusal is kept apart from a value such as 0 or an empty key. The last
 * test feeds written numbers back through read_number to show that no precision is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/settings/settings_syntax.hpp"

using namespace ruvo_launcher_lib;

TEST(SettingsSyntax, NumberGrammar) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Taken {
    std::string text;
    double value;
  };
  // Magnitude is no reason to refuse: 1e400 becomes infinity and 1e-400 becomes 0, while the
  // subnormal 4e-320 keeps its value.
  const Taken taken[] = {
      {"+.5", 0.5},          {"5.", 5},        {"-INF", -inf},   {"Infinity", inf}, {"1e3", 1000},
      {"-2.5E-1", -0.25},    {"007", 7},       {"1e400", inf},   {"-1e400", -inf},  {"1e-400", 0},
      {"0.000e999999", 0},   {"4e-320", 4e-320}, {"+inf", inf},
  };
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.text);
    const auto n = read_number(t.text);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, t.value);
  }
  // These stay out of the table because EXPECT_EQ takes -0 and 0 as equal and NaN as unequal even
  // to itself.
  EXPECT_TRUE(std::signbit(*read_number("-0")));
  EXPECT_TRUE(std::isnan(*read_number("NaN")));
  EXPECT_TRUE(std::isnan(*read_number("-nan")));

  // The whole text must match, so callers have to trim first: " 1" and "1 " are refused. The last
  // entry is a digit outside ASCII.
  const std::string refused[] = {"1,5", "0x10", "nan(1)", ".", " 1", "1 ", "", "+", "-", "e5", "1e", "1e+",
                                 "++1", "+-1", "1.2.3", "infinite", "in", "1_000", "\xef\xbc\x91"};
  for (const std::string& text : refused) EXPECT_FALSE(read_number(text).has_value()) << text;
}

TEST(SettingsSyntax, IntegersAndSmallUnsigned) {
  EXPECT_EQ(read_integer("+42"), 42);
  EXPECT_EQ(read_integer("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  for (const char* bad : {"3.0", "1e3", "9223372036854775808", "", "-", "+-1", " 1", "0x1"}) {
    EXPECT_FALSE(read_integer(bad).has_value()) << bad;
  }
  // The second argument is the largest value accepted, itself included. A plus sign is fine, but a
  // minus is refused even before 0, and 20 nines must be refused instead of wrapping round.
  EXPECT_EQ(read_unsigned("+255", 255), 255u);
  EXPECT_FALSE(read_unsigned("256", 255).has_value());
  EXPECT_FALSE(read_unsigned("-0", 255).has_value());
  EXPECT_FALSE(read_unsigned("99999999999999999999", UINT64_MAX).has_value());
}

TEST(SettingsSyntax, FlagsKeysAndLines) {
  for (const char* on : {"1", "on", "YES", "True"}) EXPECT_TRUE(read_flag(on)) << on;
  // read_flag has no error result: unknown words, and yes with a space before it, simply count as
  // off.
  for (const char* off : {"", "0", "2", "y", " yes", "enabled"}) EXPECT_FALSE(read_flag(off)) << off;

  // Keys are trimmed and lowercased before old names are replaced, so "  AF \t" ends as
  // anisotropy.
  EXPECT_EQ(setting_key("  AF \t"), "anisotropy");
  EXPECT_EQ(setting_key("Lang"), "language");
  EXPECT_EQ(setting_key("TexMemLimit"), "texture_memory");
  EXPECT_EQ(setting_key("MyKey"), "mykey");
  EXPECT_EQ(setting_key("\xC3\x84X"), "\xC3\x84x");  // only ASCII letters change
  EXPECT_EQ(setting_key("rt"), "rt");

  // Only the first equals sign splits the line, which leaves 2=3 as the value. Trimming covers the
  // no-break space as well as the carriage return.
  const auto line = setting_line("\xC2\xA0 Msaa = 2=3 \r");
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->key, "msaa");
  EXPECT_EQ(line->value, "2=3");
  for (const char* skipped : {"", "   ", ";msaa=2", " # msaa=2", "msaa"}) {
    EXPECT_FALSE(setting_line(skipped).has_value()) << skipped;
  }
  // An empty key still makes a line, unlike text without an equals sign.
  EXPECT_EQ(setting_line("=2")->key, "");

  std::vector<std::string> lines;
  // A carriage return is dropped only before a line feed, so "b\rc" stays one line. The empty line
  // is kept, and so is the last one without a line feed.
  SettingsLines split("a\r\nb\rc\n\nd");
  for (std::string_view l; split.next(l);) lines.emplace_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\rc", "", "d"}));
}

TEST(SettingsSyntax, NumberTexts) {
  struct Case {
    double value;
    std::string plain, json;
  };
  // The plain form never uses an exponent. The JSON form marks a whole double with .0 and changes
  // to an exponent at the ends of its range: 0.00001 is written out but 0.000001 is 1e-6, and 1e15
  // is written out but 1e16 is not.
  const Case cases[] = {
      {900, "900", "900.0"},
      {0.85, "0.85", "0.85"},
      {0.013, "0.013", "0.013"},
      {-0.0, "-0", "-0.0"},
      {1200.5, "1200.5", "1200.5"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "0.000001", "1e-6"},
      {1.5e-7, "0.00000015", "1.5e-7"},
      {1e15, "1000000000000000", "1000000000000000.0"},
      {1e16, "10000000000000000", "1e16"},
      {-2.5e20, "-250000000000000000000", "-2.5e20"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(plain_number_text(c.value), c.plain);
    EXPECT_EQ(json_number_text(nlohmann::json(c.value)), c.json);
    EXPECT_EQ(*read_number(c.plain), c.value);
  }
  // Without an exponent these two need hundreds of digits, and they must still read back exactly.
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(*read_number(plain_number_text(tiny)), tiny);
  EXPECT_EQ(*read_number(plain_number_text(1e308)), 1e308);
  EXPECT_EQ(plain_number_text(std::nan("")), "NaN");
  EXPECT_EQ(plain_number_text(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(json_number_text(nlohmann::json(1)), "1");
  EXPECT_EQ(json_number_text(nlohmann::json(-7)), "-7");
  // The largest unsigned 64-bit integer would lose digits if it went through a double and turn
  // negative if it went through a signed integer.
  EXPECT_EQ(json_number_text(nlohmann::json(18446744073709551615ULL)), "18446744073709551615");
}
