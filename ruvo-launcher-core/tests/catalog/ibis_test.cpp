/*
 * Pins down what ibis_info reports for a bus, a HOF name and a line: the HOF used, the routes
 * serving the line, and the one route that fits a given terminus and stop list. The fixture writes
 * only the bus, and each test adds the HOF files it needs beside it, because a folder without any
 * is a case of its own.
 */
#include "ruvo_launcher_lib/catalog/ibis.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

class Ibis : public CatalogHome {
 protected:
  const fs::path bus_folder = content / "Vehicles" / "Bus";
  const std::string bus = "Vehicles/Bus/bus.bus";
  void SetUp() override {
    CatalogHome::SetUp();
    ruvo_testing::write_file(bus_folder / "bus.bus", "[friendlyname]\r\nBus\r\n");
  }
};

TEST_F(Ibis, RoutesOfALineAndTheTripsRoute) {
  content::HofSpec h;
  h.name = "City";
  // Two termini share the number 7 and the first one wins. A route reports the terminus's first
  // text, not its name, so number 8, which has no texts, gives an empty string.
  h.termini = {{7, "Zoo", {"Zoo", "Zoologischer Garten"}}, {7, "Other", {"Other"}}, {8, "Markt", {}}};
  h.trips = {{"2301", "23 -> Zoo", "7", "x", {"Markt", "Mitte", "Zoo"}},
             {"230", "23 -> Markt", " 8 ", "x", {"Zoo", "Markt"}},
             {"12301", "123 -> Zoo", "7", "x", {"A"}},
             {"99", "Night", "99999999999", " 023 ", {}}};
  content::write_hof(bus_folder / "city.hof", h);
  content::write_hof(bus_folder / "aaa.hof", content::HofSpec{"First", {}, {}});

  auto info = ibis_info(bus, "city", "023", "Zoo", {"Markt", "Mitte", "Zoo"});
  ASSERT_TRUE(info) << ruvo_cfg::err(info.error());
  EXPECT_EQ(info->hof, "City");
  EXPECT_EQ(info->line_code, "023");
  EXPECT_EQ(info->routes, (std::vector<IbisRoute>{{"2301", "7", "23 -> Zoo", 7, "Zoo"},
                                                   {"230", " 8", "23 -> Markt", 8, ""},
                                                   {"99", "99999999999", "Night", 2147483647, ""}}));
  EXPECT_EQ(info->trip_route, "2301");

  // No terminus: no trip route. An unknown HOF name: the folder's first HOF.
  auto plain = ibis_info(bus, "nothing", "023", "  ", {});
  ASSERT_TRUE(plain);
  // aaa.hof comes before city.hof in the folder. It holds no trips, so there are no routes, yet
  // the line code is still given back.
  EXPECT_EQ(plain->hof, "First");
  EXPECT_EQ(plain->trip_route, std::nullopt);
  EXPECT_TRUE(plain->routes.empty());
  EXPECT_EQ(plain->line_code, "023");
}

TEST_F(Ibis, Failures) {
  const auto none = ibis_info(bus, "city", "1", "", {});
  ASSERT_FALSE(none);
  EXPECT_EQ(ruvo_cfg::err(none.error()), "no depot file next to the bus");

  // A bus named with ".." that leads out of the roots finds no HOF there.
  content::write_hof(t / "Elsewhere" / "x.hof", content::HofSpec{"Outside", {}, {}});
  ruvo_testing::write_file(t / "Elsewhere" / "bus.bus", "");
  // Both the bus and a HOF exist at that place, so the failure comes from the path and not from a
  // missing file.
  EXPECT_FALSE(ibis_info("../Elsewhere/bus.bus", "x", "1", "", {}));
}

TEST_F(Ibis, ALargeHofEndsInReasonableTime) {
  // Every route serves the line towards the same terminus: each is compared
  // stop by stop with a trip of 20 stops.
  const content::HofSpec big = content::generated_hof(2000, 200, 1, 7);
  content::write_hof(bus_folder / "big.hof", big);
  // The chosen trip must have at least 20 stops, or the end iterator would lie past its list.
  const std::vector<std::string> stops(big.trips[1234].stops.begin(), big.trips[1234].stops.begin() + 20);
  auto info = ibis_info(bus, "big", "100", "Terminus 1", stops);
  ASSERT_TRUE(info);
  // No time is measured here; a slow comparison shows only in how long the test takes. The count
  // proves that the list of routes is not cut short.
  EXPECT_EQ(info->routes.size(), 2000U);
  EXPECT_TRUE(info->trip_route.has_value());
}

}  // namespace
