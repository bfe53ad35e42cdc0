/*
 * Checks the parser of a map's global.cfg. Most tests build the lines in memory, parse them and
 * compare the resulting fields: spelling of keywords, free text, tile references, repeated blocks
 * and counted entries. Several inputs break off early or give counts that do not fit, because the
 * reader must then use the lines there are and stay in step with the rest. The last test goes
 * through load() and a real file.
 */
#include "ruvo_map/global.hpp"

#include <gtest/gtest.h>

#include "map_fixture.hpp"

namespace {

using map_test::cfg;
using map_test::crlf;
using ruvo_map::global::GlobalCfg;

TEST(GlobalCfg, EmptyFileGivesTheDefaults) {
  const GlobalCfg g = GlobalCfg::parse(cfg("", "maps/x/global.cfg"));
  EXPECT_EQ(g.path, "maps/x/global.cfg");
  EXPECT_TRUE(g.name.empty());
  EXPECT_TRUE(g.tiles.empty());
  EXPECT_TRUE(g.entry_points.empty());
  EXPECT_EQ(g.repair_time_min, 10.0F);
  EXPECT_EQ(g.transport, 0);
  EXPECT_EQ(g.years, std::make_pair(0, 0));
}

// The wrongly spelled keywords stand next to the right ones, so a reader that ignored letter case
// would take "[nextidcode]" as well and end up with 5.
TEST(GlobalCfg, KeywordsTheGameKnowsCountOnlyInItsSpelling) {
  const GlobalCfg g = GlobalCfg::parse(cfg(crlf({
      "[Name]", "Wrong", "[lht]", "[name]", "Right", "[LHT]", "[NextIDCode]", "123456789012", "[nextidcode]", "5",
      "[Bus_Transport]", "[bus_transport]", "[TRAM_TRANSPORT]", "[friendlyname]", "Friendly  ", "[version]", "x7",
      "[worldcoordinates]", "[realrail]", "[dynhelperactive]", "[years]", "1990", "2010", "[realyearoffset]", "-3",
      "[repair_time_min]", "2,5", "[moneysystem]", "Euro", "[ticketpack]", "Tickets", "[standarddepot]", "Depot",
      "[MyOwn]", "value", "[mapcam]", "9", "9", "9", "9", "9", "9", "9", "9", "[mapcam]", "1", "2", "3", "4", "5",
      "6", "7", "8"})));
  EXPECT_EQ(g.name, "Right");
  EXPECT_TRUE(g.lht);
  // The value needs more than 32 bits.
  EXPECT_EQ(g.next_id_code, 123456789012);
  // The bus and tram keywords each add a bit, so the second does not replace the first.
  EXPECT_EQ(g.transport, 1 | 2);
  EXPECT_EQ(g.friendly_name, "Friendly");
  // Text that is no number, here "x7", reads as 0.
  EXPECT_EQ(g.version, 0);
  EXPECT_TRUE(g.world_coordinates && g.real_rail && g.dyn_helper_active);
  EXPECT_EQ(g.years, std::make_pair(1990, 2010));
  EXPECT_EQ(g.real_year_offset, -3);
  // A comma is accepted as the decimal sign.
  EXPECT_EQ(g.repair_time_min, 2.5F);
  EXPECT_EQ(g.money_system + g.ticket_pack + g.standard_depot, "EuroTicketsDepot");
  // Misspelled known keywords are plain lines; an unknown keyword is recorded
  // with the index of the line after it.
  ASSERT_EQ(g.other_keywords.size(), 1U);
  EXPECT_EQ(g.other_keywords[0], std::make_pair(std::string("myown"), std::size_t{34}));
  // The second "mapcam" replaces the first, eight numbers.
  EXPECT_EQ(g.map_cam, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Inside the description every line is text, so the first "[name]" of the second case sets no
// name. The lines are joined with a newline between them and none after the last.
TEST(GlobalCfg, DescriptionEndsOnlyAtAnExactEndLine) {
  struct Case {
    std::string text;
    std::string description;
    std::string name;
  };
  const Case cases[] = {
      {crlf({"[description]", "[end]", "[name]", "N"}), "", "N"},
      {crlf({"[description]", "one", "[name]", "two", "[end] ", "[END]", "[end]", "[name]", "N"}),
       "one\n[name]\ntwo\n[end] \n[END]", "N"},
      // Without an end line the rest of the file is description.
      {crlf({"[description]", "a", "[name]", "N"}), "a\n[name]\nN", ""},
  };
  for (const Case& c : cases) {
    const GlobalCfg g = GlobalCfg::parse(cfg(c.text));
    EXPECT_EQ(g.description, c.description) << c.text;
    EXPECT_EQ(g.name, c.name) << c.text;
  }
}

TEST(GlobalCfg, TileReferencesKeepTheFirstOfEachPlaceAndFile) {
  const GlobalCfg g = GlobalCfg::parse(cfg(crlf({"[map]", "0", "0", "tile_0_0.map", "[map]", "0", "0", "other.map",
                                                 "[map]", "1", "0", "TILE_0_0.MAP", "[map]", "1", "0",
                                                 "tile_1_0.map  "})));
  // Every entry keeps its position here, also those dropped from the tile list. An entry is
  // dropped if its place or its file, whatever the letter case, was already taken. The third
  // repeats the file of the first; as it is dropped, its place 1, 0 stays free for the fourth.
  ASSERT_EQ(g.tile_positions.size(), 4U);
  EXPECT_EQ(g.tile_positions[2], std::make_pair(1, 0));
  ASSERT_EQ(g.tiles.size(), 2U);
  EXPECT_EQ(g.tiles[0].file, "tile_0_0.map");
  EXPECT_EQ(g.tiles[0].index, 0U);
  EXPECT_EQ(g.tiles[1].file, "tile_1_0.map");
  // The index points into tile_positions and not into the shortened tile list.
  EXPECT_EQ(g.tiles[1].index, 3U);
  EXPECT_EQ(g.tiles[1].x, 1);
}

TEST(GlobalCfg, ListsAppendOrReplaceAsTheirKeywordSays) {
  const GlobalCfg g = GlobalCfg::parse(cfg(crlf({
      "[groundtex]", "a.dds", "b.dds", "1", "2", "3", "[addseason]", "1", "2", "3", "[trafficdensity_road]", "0.5",
      "1", "[trafficdensity_passenger]", "2", "3", "[trafficdensity_road]", "4", "5", "[backgroundimage]", "x", "x",
      "x", "x", "x", "[backgroundimage]", "1", "2", "3", "4", "5", "[splineObjTypes]", "one", "", "two",
      "[scenObjList]", "s", "[splineobjtypes]", "lost", "[groundtex]", "c.dds"})));
  // Ground textures, seasons and traffic densities add one entry for each block.
  ASSERT_EQ(g.ground_textures.size(), 2U);
  EXPECT_EQ(g.ground_textures[0].numbers, (std::array<float, 3>{1, 2, 3}));
  // The second reads its missing lines as empty and 0: the file ends.
  EXPECT_EQ(g.ground_textures[1].texture_a, "c.dds");
  EXPECT_EQ(g.seasons.size(), 1U);
  EXPECT_EQ(g.traffic_density_road.size(), 2U);
  EXPECT_EQ(g.traffic_density_passenger[0], std::make_pair(2.0F, 3.0F));
  // A second block replaces all five images of the first.
  EXPECT_EQ(g.background_images, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // This list has no count and runs up to the next known keyword; the blank line is an entry of
  // its own.
  EXPECT_EQ(g.spline_obj_types, (std::vector<std::string>{"one", "", "two"}));
  // In another letter case the keyword is a plain line of the list.
  EXPECT_EQ(g.scen_obj_list, (std::vector<std::string>{"s", "[splineobjtypes]", "lost"}));
}

// The values differ from field to field, so that a line read out of step shows up, and the blanks
// after the name must be trimmed.
std::string entry_lines(int index) {
  return ruvo_testing::content::entry_point_lines({index, 77, 2, "Depot  ", 1.5, 2, 3, 4, {0, 0.5, 0, 1}});
}

// The count is an upper limit and the end of the file stops the reading earlier. It must not be
// used to set aside storage, since 2^40 entries would not fit in memory. A negative count reads
// none.
TEST(GlobalCfg, EntryPointCountsReadOnlyTheLinesThereAre) {
  struct Case {
    std::string count;
    std::string tail;  // lines after two whole entries
    std::size_t entries;
  };
  const Case cases[] = {
      {"2", "", 2},
      {"5", "", 2},
      {"5", crlf({"9"}), 3},  // a third begun at the end reads the rest as 0
      {"-3", "", 0},
      {"1099511627776", "", 2},  // 2^40
  };
  for (const Case& c : cases) {
    const GlobalCfg g = GlobalCfg::parse(cfg(crlf({"[entrypoints]", c.count}) + entry_lines(0) + entry_lines(1) + c.tail));
    ASSERT_EQ(g.entry_points.size(), c.entries) << c.count;
    // Without entries the access to the second one below would be out of range.
    if (c.entries == 0) continue;
    const auto& e = g.entry_points[1];
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.object_id, 77);
    EXPECT_EQ(e.extra, 4);
    EXPECT_EQ(e.x, 1.5);
    EXPECT_EQ(e.rotation, (std::array<double, 4>{0, 0.5, 0, 1}));
    EXPECT_EQ(e.tile, 2);
    EXPECT_EQ(e.name, "Depot");
    if (c.entries == 3) {
      EXPECT_EQ(g.entry_points[2].index, 9);
      EXPECT_EQ(g.entry_points[2].object_id, 0);
      EXPECT_TRUE(g.entry_points[2].name.empty());
    }
  }
}

// A map of a million tile entries is read in one pass (CTest's time limit
// catches a reader that compares every entry with every other).
TEST(GlobalCfg, AMillionTileEntriesReadInLinearTime) {
  // The square holds 1000 * 1000 tiles. The extra entry repeats place 0, 0 with another file, so
  // it adds a position but no tile: 1,000,001 positions against 1,000,000 tiles, the last of them
  // with index 999,999.
  ruvo_testing::content::GlobalSpec layout;
  layout.tiles = ruvo_testing::content::square_of_tiles(1000);
  layout.more = crlf({"[map]", "0", "0", "again.map"});
  const GlobalCfg g = GlobalCfg::parse(cfg(ruvo_testing::content::global_text(layout)));
  EXPECT_EQ(g.tile_positions.size(), 1'000'001U);
  EXPECT_EQ(g.tiles.size(), 1'000'000U);
  EXPECT_EQ(g.tiles.back().index, 999'999U);
}

TEST(GlobalCfg, LoadNamesTheFileItCannotRead) {
  ruvo_testing::TempDir dir;
  const auto missing = GlobalCfg::load(dir / "global.cfg");
  ASSERT_FALSE(missing);
  // The error message is the bare path and nothing else.
  EXPECT_EQ(missing.error().message, (dir / "global.cfg").string());

  ruvo_testing::write_file(dir / "global.cfg", "[name]\r\nTown\r\n");
  const auto read = GlobalCfg::load(dir / "global.cfg");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Town");
  EXPECT_EQ(read->path, dir / "global.cfg");
}

}  // namespace
