/*
 * Checks how the holiday and time zone files are read from keyword blocks, including repeated,
 * cut-off and wrongly cased ones. The parse tests work on text in memory, the last test on files
 * in a temporary folder.
 */
#include "ruvo_map/calendar.hpp"

#include <gtest/gtest.h>

#include "map_fixture.hpp"

namespace {

using map_test::cfg;
using map_test::crlf;
using namespace ruvo_map::calendar;

TEST(Calendar, HolidaysAndPeriods) {
  // "[holidays]" takes three lines, first day, last day and name; "[holiday]" takes two, day and
  // name.
  const Calendar c = Calendar::parse(cfg(crlf({"[holidays]", "20240701", "20240815", "Summer  ", "[holiday]", "20241003",
                                               "Unity Day", "[Holiday]", "20241225", "[holidays]", "20241223",
                                               "20250106", "Christmas", "[holiday]"})));
  ASSERT_EQ(c.ranges.size(), 2U);
  EXPECT_EQ(c.ranges[0].name, "Summer");
  // Both ends are in the period, as the catalog tests them.
  for (const std::int32_t day : {20240701, 20240815}) {
    EXPECT_TRUE(c.ranges[0].from <= day && day <= c.ranges[0].to) << day;
  }
  // "[Holiday]" is no keyword line; a block cut off by the end reads 0 and empty.
  ASSERT_EQ(c.holidays.size(), 2U);
  EXPECT_EQ(c.holidays[0].day, 20241003);
  EXPECT_EQ(c.holidays[0].name, "Unity Day");
  EXPECT_EQ(c.holidays[1].day, 0);
  EXPECT_EQ(c.ranges[1].to, 20250106);
}

TEST(TimeZone, LocationAndDaylightSaving) {
  const TimeZone z = TimeZone::parse(cfg(crlf({"[timezone]", "1", "[location]", "0", "0", "[DST]", "20240331", "2",
                                               "1", "0,5", "3", "[dst]", "1", "2", "3", "4", "5", "[location]",
                                               "-33.9 S", "151.2 E", "", "[timezone]", "10"})));
  // "[timezone]" stands in the text twice, and the later value of 10 replaces the 1.
  EXPECT_EQ(z.timezone, 10.0F);
  // The second location replaces the first; its lines stay as written.
  EXPECT_EQ(z.location, (std::vector<std::string>{"-33.9 S", "151.2 E", ""}));
  ASSERT_EQ(z.dst.size(), 1U);  // only "[DST]" in capitals is the keyword
  EXPECT_EQ(z.dst[0].ints, (std::array<std::int32_t, 2>{20240331, 2}));
  // A decimal comma is read like a point, so "0,5" gives 0.5.
  EXPECT_EQ(z.dst[0].numbers, (std::array<float, 3>{1, 0.5, 3}));
  ASSERT_TRUE(z.lat_lon());
  // The number is taken from the front of the line, and the " S" after it changes neither value
  // nor sign.
  EXPECT_DOUBLE_EQ(z.lat_lon()->first, -33.9);
  EXPECT_DOUBLE_EQ(z.lat_lon()->second, 151.2);
}

TEST(TimeZone, LatLonNeedsTwoLines) {
  struct Case {
    std::string text;
    std::optional<std::pair<double, double>> lat_lon;
  };
  // What counts is the number of lines, not what they hold: two words still give a pair, with 0
  // for each.
  const Case cases[] = {
      {crlf({"[location]", "48.1"}), std::nullopt},
      {"", std::nullopt},
      {crlf({"[location]", "north", "east"}), std::pair{0.0, 0.0}},
      {crlf({"[location]", "48,1", "11.5"}), std::pair{48.1, 11.5}},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeZone::parse(cfg(c.text)).lat_lon(), c.lat_lon) << c.text;
}

TEST(Calendar, LoadFailsOnlyWhenTheFileCannotBeRead) {
  ruvo_testing::TempDir dir;
  std::filesystem::create_directories(dir / "Holidays.txt");  // a folder where the file belongs
  // The folder stands for a path that exists but cannot be read as a file, the time zone below for
  // one that does not exist yet.
  EXPECT_FALSE(Calendar::load(dir / "Holidays.txt"));
  EXPECT_FALSE(TimeZone::load(dir / "timezone.txt"));
  // Plain "\n" line ends are read as well as the "\r\n" of the tests above.
  ruvo_testing::write_file(dir / "timezone.txt", "[timezone]\n2\n");
  ASSERT_TRUE(TimeZone::load(dir / "timezone.txt"));
  EXPECT_EQ(TimeZone::load(dir / "timezone.txt")->timezone, 2.0F);
}

}  // namespace
