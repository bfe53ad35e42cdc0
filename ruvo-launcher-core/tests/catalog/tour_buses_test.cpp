/*
 * Checks which vehicles, paints and fleet numbers a map's group offers on a given day. The fixture
 * writes one map with a plain group, a depot in service and a depot whose fleet has ended, and the
 * test asks tour_buses() with map path, group and date. Unknown or unusable input gives an empty
 * list, just like a group with nothing in service.
 */
#include "ruvo_launcher_lib/catalog/tour_buses.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"

namespace {

namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

class TourBuses : public CatalogHome {
 protected:
  void SetUp() override {
    // The override hides the base version and the framework calls just the override, so the base
    // set-up has to be called by hand.
    CatalogHome::SetUp();
    // In Cars the number after the tab decides the order: a.bus and b.bus with 5 come before
    // light.bus with 1, although light.bus is listed first.
    content::MapFolder m;
    m.folder = "Town";
    m.global.name = "Town";
    // The fleet of every type group: number 1 from 2030 on, number 2 always.
    m.ailists = std::vector<content::AiGroupSpec>{
        {"Cars", "", false, {"Vehicles\\Car\\light.bus\t1", " Vehicles\\Car\\a.bus \t5", "Vehicles\\Car\\b.bus\t5"}, {}},
        {" Depot ", "Town", true, {"Vehicles\\Bus\\bus.bus", "vehicles\\BUS\\BUS.bus", "Vehicles\\Van\\van.bus"},
         {"1\tAB 1\t Red \t20300101", " 2 \tAB 2\tBlue"}},
        {"Gone", "Town", true, {"Vehicles\\Bus\\bus.bus"}, {"3\tAB 3\tRed\t\t19991231"}},
    };
    content::write_map(content, m);
  }
};

TEST_F(TourBuses, DepotAndPlainGroups) {
  const std::string map = "maps/Town/global.cfg";
  // One triple per vehicle file (letter case aside); an entry that starts
  // after the date gives way to the next.
  EXPECT_EQ(tour_buses(map, "depot", "2024-05-01"),
            (std::vector<TourBus>{{"Vehicles/Bus/bus.bus", "Blue", "2"}, {"Vehicles/Van/van.bus", "Blue", "2"}}));
  // The start day itself counts: on 2030-01-01 number 1 is in service and, being listed first,
  // gives Red where the earlier date gave Blue from number 2.
  EXPECT_EQ(tour_buses(map, " DEPOT ", "2030-01-01"),
            (std::vector<TourBus>{{"Vehicles/Bus/bus.bus", "Red", "1"}, {"Vehicles/Van/van.bus", "Red", "1"}}));
  // The heaviest plain vehicles first, in their list order.
  EXPECT_EQ(tour_buses(map, "Cars", "2024-05-01"),
            (std::vector<TourBus>{{"Vehicles/Car/a.bus", "", ""}, {"Vehicles/Car/b.bus", "", ""},
                                  {"Vehicles/Car/light.bus", "", ""}}));

  struct Case {
    const char* what;
    std::string map, group, date;
  };
  const Case empty[] = {
      {"a depot whose fleet left service", map, "Gone", "2024-05-01"},
      {"an unknown group", map, "Trams", "2024-05-01"},
      {"a blank group", map, "  ", "2024-05-01"},
      {"no date", map, "Depot", "01.05.2024"},
      {"an unknown map", "maps/None/global.cfg", "Depot", "2024-05-01"},
      {"a map outside the roots", "maps/../../x/global.cfg", "Depot", "2024-05-01"},
  };
  for (const Case& c : empty) EXPECT_TRUE(tour_buses(c.map, c.group, c.date).empty()) << c.what;
}

}  // namespace
