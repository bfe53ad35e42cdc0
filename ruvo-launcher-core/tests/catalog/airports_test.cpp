/*
 * Checks how an airport code is chosen, from coordinates by nearest_to and from a map's game path
 * by nearest_airport. The latter reads the timezone.txt beside the named global.cfg, answers EDDB
 * when it gets no location, and keeps its answer per path text. The fixture forgets those answers
 * around each test.
 */
#include "ruvo_launcher_lib/catalog/airports.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/content/content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib::airports;

TEST(Airports, NearestOfTheTable) {
  struct Case {
    double lat, lon;
    std::string_view code;
  };
  // No distance is too great: even the pole and the point 0, 0 get the nearest row.
  const Case cases[] = {
      {52.5, 13.4, "EDDB"},  {48.2, 16.4, "LOWW"}, {51.47, -0.45, "EGLL"}, {-33.9, 151.2, "USSS"},
      {90, 0, "ENBR"},       {0, 0, "LEAL"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_to(c.lat, c.lon), c.code) << c.lat << " " << c.lon;
  // Row order decides between equal distances: the first row wins.
  EXPECT_EQ(kAirports.front().code, "BKPR");
  EXPECT_EQ(nearest_to(kAirports[7].lat, kAirports[7].lon), "EDDB");
  EXPECT_EQ(kAirports.back().code, "USSS");
}

class NearestAirport : public CatalogHome {
 protected:
  // The location is a list of lines, so a test can leave out the longitude.
  fs::path write_zone(const fs::path& root, const std::string& folder, std::vector<std::string> location) {
    content::MapFolder m;
    m.folder = folder;
    m.timezone = content::timezone_text("1", location);
    return content::write_map(root, m);
  }
};

TEST_F(NearestAirport, FromTheMapsLocation) {
  write_zone(content, "Berlin", {"52.5", "13.4"});
  write_zone(content, "Wien", {"48.2 N", "16.4 E"});
  write_zone(content, "Nowhere", {"48.2"});
  // Berlin's own answer equals the fallback, so it is Wien that proves the file was read.
  EXPECT_EQ(nearest_airport(game, "maps/Berlin/global.cfg"), "EDDB");
  EXPECT_EQ(nearest_airport(game, "maps\\Wien\\global.cfg"), "LOWW");
  EXPECT_EQ(nearest_airport(game, "maps/Nowhere/global.cfg"), "EDDB");
  EXPECT_EQ(nearest_airport(game, "maps/Missing/global.cfg"), "EDDB");
  EXPECT_EQ(nearest_airport(game, "global.cfg"), "EDDB");
}

TEST_F(NearestAirport, KeptPerMapTextUntilTheContentChanges) {
  const fs::path wien = write_zone(content, "Wien", {"48.2", "16.4"});
  ruvo_launcher_lib::bases();  // the roots registered, as a running launcher has them
  EXPECT_EQ(nearest_airport(game, "maps/Wien/global.cfg"), "LOWW");
  ruvo_testing::write_file(wien / "timezone.txt", content::timezone_text("1", {"51.47", "-0.45"}));
  EXPECT_EQ(nearest_airport(game, "maps/Wien/global.cfg"), "LOWW");  // kept
  // The folder is found in spite of the other letter case, but the kept answers go by exact text,
  // so this path reads the rewritten file.
  EXPECT_EQ(nearest_airport(game, "MAPS/wien/global.cfg"), "EGLL");   // another text, another entry
  // A map whose timezone.txt an install brings is seen once the install announces it.
  ruvo_cfg::content_changed();
  EXPECT_EQ(nearest_airport(game, "maps/Wien/global.cfg"), "EGLL");
}

TEST_F(NearestAirport, NeverReadOutsideTheGamesFolders) {
  write_zone(t.path() / "beside", "Wien", {"48.2", "16.4"});  // t/beside/maps/Wien/timezone.txt
  // This one is the bait for "..\\global.cfg" and "../x", whose folder is the parent of the game
  // folder. Both baits would give LOWW, so EDDB shows that neither was read.
  ruvo_testing::write_file(t / "timezone.txt", content::timezone_text("1", {"48.2", "16.4"}));
  for (const char* map : {"../beside/maps/Wien/global.cfg", "maps/../../beside/maps/Wien/global.cfg",
                          "..\\global.cfg", "../x"}) {
    EXPECT_EQ(nearest_airport(game, map), "EDDB") << map;
  }
  ruvo_testing::ScopedEnv no_content("RUVO_CONTENT", std::nullopt);
  // Roots and airport answers are both forgotten here; otherwise the answers kept from the first
  // loop would satisfy the second without a new lookup.
  restart();
  ruvo_launcher_lib::airports::reset_for_tests();
  for (const char* map : {"../beside/maps/Wien/global.cfg", "..\\global.cfg"}) {
    EXPECT_EQ(nearest_airport(game, map), "EDDB") << map;
  }
}

}  // namespace
