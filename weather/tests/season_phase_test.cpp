/*
 * Pins how season text becomes a season and phase pair, and how a map folder's time zone file
 * becomes a latitude. The parsing tests run a table of spellings and then send each of the twelve
 * pairs through word() and back through parse(). The latitude tests build small map trees in a
 * temporary folder and query them by game path.
 */
#include "ruvo_weather/season_phase.hpp"

#include <gtest/gtest.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

using ruvo_weather::season_phase::map_lat_deg;
using ruvo_weather::season_phase::SeasonChoice;

TEST(SeasonChoice, WordsInEnglishAndGerman) {
  struct Case {
    const char* text;
    std::optional<SeasonChoice> choice;
  };
  // Seasons count from spring = 0 to winter = 3, phases from early = 0 to late = 2, and a season
  // alone means mid. An unknown second word rejects the text, while a third word is ignored:
  // "summer early extra" gives {1, 0}.
  const Case cases[] = {
      {"Frühling", SeasonChoice{0, 1}},
      {"spring mid", SeasonChoice{0, 1}},
      {"SPRING", SeasonChoice{0, 1}},
      {"  spring  ", SeasonChoice{0, 1}},
      {"fruehling-frueh", SeasonChoice{0, 0}},
      {"herbst spät", SeasonChoice{2, 2}},
      {"HERBST SPÄT", SeasonChoice{2, 2}},
      {"autumn/late", SeasonChoice{2, 2}},
      {"fall_late", SeasonChoice{2, 2}},
      {"sommer--mitte", SeasonChoice{1, 1}},
      {"summer early extra", SeasonChoice{1, 0}},
      {"winter-spaet", SeasonChoice{3, 2}},
      {"summer foo", std::nullopt},
      {"june", std::nullopt},
      {"", std::nullopt},
      {" - / ", std::nullopt},
      // A TAB does not separate: "summer\tearly" is one word, and no season.
      {"summer\tearly", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SeasonChoice::parse(c.text), c.choice) << c.text;
}

TEST(SeasonChoice, WordReadsBackAsTheSameChoice) {
  EXPECT_EQ((SeasonChoice{3, 0}.word()), "winter-early");
  EXPECT_EQ((SeasonChoice{2, 1}.word()), "autumn");
  EXPECT_EQ((SeasonChoice{1, 2}.word()), "summer-late");
  // The middle phase has no suffix, so {2, 1} becomes "autumn" and returns intact only because
  // parse() fills in phase 1.
  for (std::uint8_t season = 0; season < 4; ++season) {
    for (std::uint8_t phase = 0; phase < 3; ++phase) {
      const SeasonChoice c{season, phase};
      EXPECT_EQ(SeasonChoice::parse(c.word()), c) << c.word();
    }
  }
}

// GoogleTest builds a new fixture for each test, so each gets its own root, which outlives
// TearDown().
class MapLatitude : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  void TearDown() override { ruvo_cfg::reset_content_roots(); }
  ruvo_testing::TempDir root;
};

TEST_F(MapLatitude, FromTheMapFoldersTimeZone) {
  ruvo_testing::write_file(root / "maps/South/global.cfg", "");
  // The sign comes from the number: -33.9 with "S" stays -33.9 and is not negated again.
  ruvo_testing::write_file(root / "maps/South/TimeZone.txt", "[timezone]\r\n10\r\n[location]\r\n-33.9 S\r\n151.2 E\r\n");
  ruvo_testing::write_file(root / "maps/OneLine/global.cfg", "");
  // The longitude line is absent, so 48.1 is not used and the default 52.505 is expected.
  ruvo_testing::write_file(root / "maps/OneLine/timezone.txt", "[location]\n48.1\n");
  ruvo_testing::write_file(root / "maps/Words/global.cfg", "");
  ruvo_testing::write_file(root / "maps/Words/timezone.txt", "[location]\nnorth\neast\n");
  ruvo_testing::write_file(root / "maps/None/global.cfg", "");

  // The game path names a file in the map folder, in any letter case.
  EXPECT_DOUBLE_EQ(map_lat_deg(root.path(), "Maps\\SOUTH\\global.cfg"), -33.9);
  EXPECT_DOUBLE_EQ(map_lat_deg(root.path(), "maps/OneLine/global.cfg"), 52.505);
  EXPECT_DOUBLE_EQ(map_lat_deg(root.path(), "maps/None/global.cfg"), 52.505);
  EXPECT_DOUBLE_EQ(map_lat_deg(root.path(), "maps/Missing/global.cfg"), 52.505);
  // A location line without a number is latitude 0, not the default.
  EXPECT_DOUBLE_EQ(map_lat_deg(root.path(), "maps/Words/global.cfg"), 0.0);
}

}  // namespace
