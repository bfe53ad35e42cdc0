/*
 * Checks how the list of airports is built from the text of a list file, and how long a list that
 * was read stays valid. airports_from_bytes is tried on plain bytes. metar_airports finds the file
 * below a game folder or the content roots and keeps its answer until content_changed is called.
 * The roots are shared by the whole process, which is why the fixture clears them around each
 * test.
 */
#include <gtest/gtest.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_content/weather_choice.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using ruvo_content::weather_choice::Airport;
using ruvo_content::weather_choice::airports_from_bytes;
using ruvo_content::weather_choice::metar_airports;
using Airports = std::vector<Airport>;

// This entry is in every list, even that of an empty file, unless the file brings its own EDDB
// line.
const Airport kBerlin{"EDDB", "EDDB - Berlin Brandenburg"};

// Every test starts without roots and in a new content generation.
class MetarAirports : public ::testing::Test {
 protected:
  void SetUp() override { ruvo_cfg::reset_content_roots(); }
  // Runs before tmp is deleted, so no root is left pointing to a folder that is gone.
  void TearDown() override { ruvo_cfg::reset_content_roots(); }
  ruvo_testing::TempDir tmp;
};

}  // namespace

TEST(AirportList, LinesOfTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
    Airports airports;
  };
  // The code is put into capitals for comparing and sorting, while the label keeps the file's
  // letters: "eddh - Hamburg" is stored under EDDH. The separator is a hyphen with blanks around
  // it, so "EDDM-Munich" is skipped. Letters are counted as ASCII bytes, which rules out a code
  // starting with an umlaut.
  const Case cases[] = {
      {"the first of equal codes stays",
       "eddh - Hamburg\r\nEDDH - Hamburg 2\r\nXX - Nowhere\r\nEDDM-Munich\r\n",
       {kBerlin, {"EDDH", "eddh - Hamburg"}}},
      {"a byte-order mark does not cost the first airport", "\xEF\xBB\xBF" "EDDH - Hamburg\n",
       {kBerlin, {"EDDH", "EDDH - Hamburg"}}},
      {"an empty file", "", {kBerlin}},
      {"the file's own Berlin", "LOWW - Wien\nEDDB - Berlin Tegel\n", {{"EDDB", "EDDB - Berlin Tegel"}, {"LOWW", "LOWW - Wien"}}},
      {"trimmed, split at the first separator", "  eddf  -   Frankfurt - Main  \n",
       {kBerlin, {"EDDF", "eddf - Frankfurt - Main"}}},
      {"only four ASCII letters", "ED1F - a\nEDDFX - b\nEDD - c\n\xC3\x84" "DDF - d\n - e\n", {kBerlin}},
      {"sorted by code", "LOWW - Wien\nEGLL - London\nEDDM - Munich", {kBerlin, {"EDDM", "EDDM - Munich"},
                                                                       {"EGLL", "EGLL - London"}, {"LOWW", "LOWW - Wien"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(airports_from_bytes(c.bytes), c.airports) << c.what;
}

TEST(AirportList, AMillionLinesStayLinear) {
  std::vector<std::pair<std::string, std::string>> lines;
  lines.reserve(1'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    // Writes i in base 26 with the fastest letter first. There are 26^4 = 456976 codes, so a
    // million lines bring each of them at least twice.
    const char code[] = {static_cast<char>('A' + i % 26), static_cast<char>('A' + i / 26 % 26),
                         static_cast<char>('A' + i / 676 % 26), static_cast<char>('A' + i / 17576 % 26), 0};
    lines.emplace_back(code, "Place");
  }
  // EDDB is itself one of the generated codes, so the fixed Berlin entry does not add one to the
  // count.
  EXPECT_EQ(airports_from_bytes(ruvo_testing::content::icao_text(lines)).size(), 26U * 26 * 26 * 26);
}

TEST_F(MetarAirports, CachedPerFolderUntilTheContentChanges) {
  const fs::path game = tmp / "Ruvo 2";
  // The letters of the file name differ from those in the next test, because the file has to be
  // found in either spelling.
  ruvo_testing::write_file(game / "weather" / "icao.TXT", "LOWW - Wien\n");
  const Airports wien{kBerlin, {"LOWW", "LOWW - Wien"}};
  EXPECT_EQ(metar_airports(game), wien);

  fs::remove(game / "weather" / "icao.TXT");
  EXPECT_EQ(metar_airports(game), wien);  // answered from the cache
  // The answer is kept per folder, so another folder must not receive the first one's list.
  EXPECT_EQ(metar_airports(tmp / "elsewhere"), Airports{kBerlin});

  ruvo_cfg::content_changed();
  EXPECT_EQ(metar_airports(game), Airports{kBerlin});
}

TEST_F(MetarAirports, AListInstalledIntoTheContentFolderIsSeenAfterTheChange) {
  const fs::path content = tmp / "content";
  const fs::path game = tmp / "game";
  ruvo_testing::write_file(game / "Weather" / "ICAO.txt", "LOWW - Wien\n");
  fs::create_directories(content);
  // The order matters: the content folder is added first, so its list wins over the game's once it
  // has one.
  ruvo_cfg::add_content_root(content);
  ruvo_cfg::add_content_root(game);
  EXPECT_EQ(metar_airports(game), (Airports{kBerlin, {"LOWW", "LOWW - Wien"}}));

  // A mod brings its own list; the installer announces the change.
  ruvo_testing::write_file(content / "Weather" / "ICAO.txt", "EGLL - London\n");
  ruvo_cfg::content_changed();
  // The lists are not merged. LOWW from the game's own file is gone.
  EXPECT_EQ(metar_airports(game), (Airports{kBerlin, {"EGLL", "EGLL - London"}}));
}
