/*
 * Pins down which HOF is picked by default for a map, a bus, a date and a line, and which HOFs are
 * said to serve a line. The tests share one town and one bus folder written by the fixture, so
 * each expected name follows from the trips given there. Answers are kept between calls, so the
 * fixture resets them before and after each test, and a test that adds a HOF midway has to
 * announce the change before it can expect a new answer.
 */
#include "ruvo_launcher_lib/catalog/hof_choice.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

// A HOF whose information-system trips serve these lines (one trip each).
content::HofSpec serving(std::string name, std::vector<std::string> lines) {
  content::HofSpec h;
  h.name = std::move(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The trip code is the line, a 0 and the position, so a line given several times still gets
    // distinct codes: Beta's trips are 601, 702, 703 and 704.
    h.trips.push_back({lines[i] + "0" + std::to_string(i + 1), lines[i] + " -> End", "1", lines[i], {"A", "B"}});
  }
  return h;
}

// Town: its depot HOF "Town" (serving line 1) from the AI lists; the bus
// folder Vehicles/Bus with HOFs Alpha (lines 6, 7, 9), Beta (6, 7, 7, 7)
// and Gamma (8, 6, 1).
class HofChoice : public CatalogHome {
 protected:
  void SetUp() override {
    CatalogHome::SetUp();
    reset_hof_choice_for_tests();
    content::MapFolder m;
    m.folder = "Town";
    m.global.name = "Town";
    m.ailists = std::vector<content::AiGroupSpec>{{"Depot", "Town", true, {"Vehicles\\Bus\\bus.bus"}, {"1"}}};
    const fs::path folder = content::write_map(content, m);
    content::write_hof(folder / "Town.hof", serving("Town", {"1"}));
    const fs::path bus_folder = content / "Vehicles" / "Bus";
    content::write_hof(bus_folder / "a.hof", serving("Alpha", {"6", "7", "9"}));
    content::write_hof(bus_folder / "b.hof", serving(" Beta ", {"6", "7", "7", "7"}));
    content::write_hof(bus_folder / "c.hof", serving("Gamma", {"8", "6", "1"}));
    ruvo_testing::write_file(bus_folder / "bus.bus", "[friendlyname]\r\nBus\r\n");
    town.name = "Town";
    town.friendly = "Old Town";
    town.file = "maps/Town/global.cfg";
    // Differs from the "Town" of the AI lists, so an expected name shows whether the lists of the
    // date or this record gave the answer.
    town.hof = "Listed";
    bus.file = "Vehicles/Bus/bus.bus";
    // "TOWN" differs from the map's "Town" only in case, which shows whose spelling is returned.
    // Beta and Gamma are left out here, so they can only be found through the files in the folder.
    bus.hofs = {"Alpha", "TOWN"};
  }
  void TearDown() override {
    reset_hof_choice_for_tests();
    CatalogHome::TearDown();
  }

  MapInfo town;
  VehicleInfo bus;
};

TEST_F(HofChoice, ThePartsCases) {
  const std::optional<MapInfo> no_map;
  const std::optional<VehicleInfo> no_bus;
  struct Case {
    const char* what;
    std::optional<MapInfo> map;
    std::optional<VehicleInfo> bus;
    const char* date;
    std::optional<std::string_view> line;
    const char* hof;
  };
  VehicleInfo bare;
  bare.file = bus.file;
  const Case cases[] = {
      {"no bus: the depot HOF of the date", town, no_bus, "1989-05-30", std::nullopt, "Town"},
      {"no bus, no date: the listed HOF", town, no_bus, "30.05.1989", std::nullopt, "Listed"},
      {"nothing at all", no_map, no_bus, "1989-05-30", "9", ""},
      {"no line: the bus's spelling of the map HOF", town, bus, "1989-05-30", std::nullopt, "TOWN"},
      {"the map HOF serves the line", town, bus, "1989-05-30", "1", "TOWN"},
      {"a line served only next to the bus", town, bus, "1989-05-30", "9", "Alpha"},
      {"more information-system trips first", town, bus, "1989-05-30", "7", "Beta"},
      {"no HOFs, no map HOF, no line", no_map, bare, "", std::nullopt, ""},
      {"no map: the bus's first HOF", no_map, bus, "", std::nullopt, "Alpha"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_hof(c.map, c.bus, c.date, c.line), c.hof) << c.what;
  }
}

TEST_F(HofChoice, NamesServingALine) {
  const fs::path game_folder = game;
  EXPECT_EQ(depot_names_with_line(game_folder, bus.file, "7"), (std::vector<std::string>{"Beta", "Alpha"}));
  // Equal counts keep the folder's order.
  EXPECT_EQ(depot_names_with_line(game_folder, bus.file, "6"), (std::vector<std::string>{"Beta", "Alpha", "Gamma"}));
  EXPECT_TRUE(depot_names_with_line(game_folder, bus.file, "5").empty());
  // A file named with ".." does not look beside a folder outside the roots.
  content::write_hof(t / "Elsewhere" / "x.hof", serving("Outside", {"7"}));
  EXPECT_TRUE(depot_names_with_line(game_folder, "../Elsewhere/bus.bus", "7").empty());

  // The name is matched without its outer blanks and without regard to case. A HOF that is found
  // but lacks the line is "no"; a name that leads to no HOF is "unknown".
  EXPECT_EQ(depot_has_line("  town ", "1"), ServesLine::yes);
  EXPECT_EQ(depot_has_line("Town", "2"), ServesLine::no);
  EXPECT_EQ(depot_has_line("Nowhere", "1"), ServesLine::unknown);
}

TEST_F(HofChoice, AHofInstalledForALineIsFoundAfterTheChangeIsAnnounced) {
  EXPECT_EQ(default_hof(town, bus, "1989-05-30", "5"), "TOWN");
  content::write_hof(content / "Vehicles" / "Bus" / "d.hof", serving("Delta", {"5"}));
  EXPECT_EQ(default_hof(town, bus, "1989-05-30", "5"), "TOWN") << "unannounced, the answers are kept";
  ruvo_cfg::content_changed();
  EXPECT_EQ(default_hof(town, bus, "1989-05-30", "5"), "Delta");
  EXPECT_EQ(depot_has_line("Delta", "5"), ServesLine::yes);
}

}  // namespace
