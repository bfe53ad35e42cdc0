/*
 * Checks the reader of the options file, in which a keyword line is followed by a fixed number of
 * value lines. option_arity gives that number, and the lines are stored under the keyword in small
 * letters. The getters turn the first stored line into a number or text and answer the caller's
 * fallback when there is no such line. Apart from the last test, the options are read from bytes
 * in memory.
 */
#include <gtest/gtest.h>

#include "ruvo_content/options.hpp"
#include "ruvo_testing/fixtures.hpp"

using ruvo_content::options::option_arity;
using ruvo_content::options::Options;

namespace {

// The marker tells a key that is absent from a keyword without value lines, which gives an empty
// list.
std::vector<std::string> values_of(const Options& o, std::string_view key) {
  const auto* lines = o.lines(key);
  return lines ? *lines : std::vector<std::string>{"<missing>"};
}

}  // namespace

TEST(Options, KeywordsTakeTheirCountOfValueLines) {
  // [useActTime] takes no value line, so the [maxFPS] after it is a keyword again. "some text"
  // comes when no value is due and is skipped. At the end [language] uses up the second [maxFPS],
  // which is why 60 is not replaced.
  const Options o = Options::from_bytes(
      "[useActTime]\r\n[maxFPS]\r\n60  \r\nsome text\r\n[texFilter]\r\n2\r\n16\r\n"
      "[AIMaxCountRandom]\n1\n2\n3\n4\n5\n6\n7\n8\n9\n[language]\n[maxFPS]\n");
  EXPECT_TRUE(o.has("useacttime"));
  EXPECT_TRUE(o.lines("useacttime")->empty());
  EXPECT_EQ(values_of(o, "texfilter"), (std::vector<std::string>{"2", "16"}));
  const auto random = values_of(o, "aimaxcountrandom");
  ASSERT_EQ(random.size(), 9U);
  EXPECT_EQ(random[0], "1");
  EXPECT_EQ(random[1], "2");
  // A keyword line where a value belongs is the value.
  EXPECT_EQ(values_of(o, "language"), (std::vector<std::string>{"[maxFPS]"}));
  EXPECT_EQ(values_of(o, "maxfps"), (std::vector<std::string>{"60"}));
  EXPECT_EQ(o.i32("maxfps", 0), 60);
}

TEST(Options, OnlyTheGamesSpellingOfAKnownKeywordCounts) {
  // A known keyword in other letters is not taken as an unknown one either: it leaves no key
  // behind. [myOwnKey] is not known, so any spelling is accepted and one value line is stored.
  const Options o = Options::from_bytes("[maxfps]\n60\n[MAXFPS]\n70\n[myOwnKey]\nx\n");
  EXPECT_FALSE(o.has("maxfps"));
  EXPECT_EQ(o.i32("maxfps", 7), 7);
  EXPECT_EQ(o.str("myownkey"), "x");
}

TEST(Options, TheLastOccurrenceWinsAndMissingLinesAreEmpty) {
  const Options o = Options::from_bytes("[maxFPS]\n30\n[maxFPS]\n60\n[texFilter]\n4\n");
  EXPECT_EQ(o.str("maxfps"), "60");
  // The keyword takes two lines but only one is left, so the list is filled up with an empty text.
  EXPECT_EQ(values_of(o, "texfilter"), (std::vector<std::string>{"4", ""}));

  const Options last = Options::from_bytes("[useActTime]\n[maxFPS]");
  EXPECT_EQ(last.str("maxfps"), "");
  // The key is there with an empty value, which reads as 0. The fallback of 5 is for keys without
  // any value line.
  EXPECT_EQ(last.f32("maxfps", 5.0F), 0.0F);
}

TEST(Options, NumbersAreLenientAndFinite) {
  const Options o = Options::from_bytes(
      "[a]\n1e40\n[b]\n60 fps\n[c]\n99999999999\n[d]\n0,5\n[useActTime]\n");
  // 1e40 is beyond a float, whose limit is about 3.4e38. The answer is 0, neither infinity nor the
  // fallback.
  EXPECT_EQ(o.f32("a", 1.0F), 0.0F);
  EXPECT_EQ(o.i32("b", 0), 60);
  EXPECT_EQ(o.i32("c", 0), 2147483647);
  EXPECT_EQ(o.f32("missing", 0.25F), 0.25F);
  // A flag has no value line, so its getters answer the fallback.
  EXPECT_EQ(o.i32("useacttime", 3), 3);
  EXPECT_EQ(o.f32("d", 0.0F), 0.5F);
}

TEST(Options, ArityTable) {
  struct Case { const char* key; std::size_t count; };
  // Keys have to match in full: "No_Collision" begins like a keyword without value lines but still
  // takes one, and the empty key takes one as well.
  for (auto c : {Case{"no_collision_vehtoveh", 0}, Case{"no_multithreading_calculate", 0},
                 Case{"performance_dyn_tile_red", 2}, Case{"smokesystems", 4}, Case{"aimaxcountrandom", 9},
                 Case{"aimaxcountscheduled", 1}, Case{"No_Collision", 1}, Case{"", 1}}) {
    EXPECT_EQ(option_arity(c.key), c.count) << c.key;
  }
}

TEST(Options, LoadNamesTheFileItCannotRead) {
  ruvo_testing::TempDir dir;
  auto missing = Options::load(dir / "options.cfg");
  ASSERT_FALSE(missing);
  EXPECT_NE(ruvo_cfg::err(missing.error()).find((dir / "options.cfg").string() + ": "), std::string::npos);

  ruvo_testing::write_file(dir / "options.cfg", "[maxFPS]\n45\n");
  auto read = Options::load(dir / "options.cfg");
  ASSERT_TRUE(read) << ruvo_cfg::err(read.error());
  EXPECT_EQ(read->i32("maxfps", 0), 45);
}
