/*
 * Checks how objects placed on a map's tiles become entry points. The tests write tiles and a
 * global.cfg into a temporary game folder, load the map and run the search, which appends to the
 * entry points given in global.cfg. They cover which objects qualify, how new entries are numbered
 * and placed, and how much is read for it. The last test runs the whole path on several threads,
 * where maps with different grids must not affect one another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "map_fixture.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_map/tile.hpp"
#include "ruvo_testing/env.hpp"

namespace {

using map_test::crlf;
using map_test::object_block;
using map_test::TileObject;
using ruvo_map::global::EntryPoint;
using ruvo_map::global::GlobalCfg;

// The stop's file has the entry-point keyword and the tree's does not. The third file has it too,
// but does not count because its name does not end in ".sco".
constexpr const char* kStop = "Sceneryobjects\\Stops\\stop.sco";
constexpr const char* kTree = "Sceneryobjects\\Trees\\tree.sco";
constexpr const char* kNotSco = "Sceneryobjects\\Stops\\entry.obj";

// Only the numbers used for matching and numbering vary; the name and the position are fixed.
std::string entry_point(int index, int object, int tile) {
  return ruvo_testing::content::entry_point_lines({index, object, tile, "Given", 1, 2, 3});
}

class ObjectEntryPoints : public map_test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    game = tmp / "game";
    town = game / "maps" / "Town";
    // The keyword is found despite the blanks around it and its mixed letter case.
    ruvo_testing::write_file(game / "Sceneryobjects/Stops/stop.sco", crlf({"[mesh]", "stop.o3d", " [EntryPoint] "}));
    ruvo_testing::write_file(game / "Sceneryobjects/Trees/tree.sco", crlf({"[mesh]", "tree.o3d"}));
    ruvo_testing::write_file(game / "Sceneryobjects/Stops/entry.obj", crlf({"[entrypoint]"}));
    ruvo_cfg::add_content_root(game);
  }

  // Tiles have to be written before this call, as its content_changed() is what makes them visible
  // to the search. The check is an EXPECT because ASSERT cannot be used in a function that returns
  // a value; after a failure the test goes on with an empty map.
  GlobalCfg load(const std::string& text) {
    ruvo_testing::write_file(town / "global.cfg", text);
    ruvo_cfg::content_changed();
    auto g = GlobalCfg::load(town / "global.cfg");
    EXPECT_TRUE(g);
    return g ? *g : GlobalCfg{};
  }

  // The switch turns off the scaling of world maps, so it is kept unset whatever the environment
  // of the test run says.
  ruvo_testing::ScopedEnv grid_switch{"RUVO_OLD_WORLD_GRID", std::nullopt};
  std::filesystem::path game, town;
};

TEST_F(ObjectEntryPoints, ObjectsWithAnEntryPointFileBecomeEntryPoints) {
  // The second stop repeats id 1 on the same tile, and object 500 is already given for tile 0 in
  // global.cfg. Of this tile's three stops only the first is therefore new.
  ruvo_testing::write_file(town / "Tile_0_0.map", object_block({kStop, 1, 100, 50, 90, "Main St"}) +
                                                      object_block({kTree, 2, 0, 0, 0, "tree"}) +
                                                      object_block({kStop, 1, 5, 5, 0, "again"}) +
                                                      object_block({kStop, 500, 0, 0, 0, "given"}));
  ruvo_testing::write_file(town / "tile_1_0.map", object_block({kStop, 1, 7, 8, 0, ""}));
  ruvo_testing::write_file(town / "tile_2_0.map", object_block({kTree, 3, 0, 0, 0, ""}));
  ruvo_testing::write_file(town / "tile_3_0.map", object_block({kNotSco, 4, 0, 0, 0, ""}));
  GlobalCfg g = load(crlf({"[entrypoints]", "2"}) + entry_point(0, 500, 0) + entry_point(7, 600, 1) +
                     crlf({"[map]", "0", "0", "tile_0_0.map", "[map]", "0", "0", "tile_0_0.map", "[map]", "1", "0",
                           "tile_1_0.map", "[map]", "2", "0", "tile_2_0.map", "[map]", "3", "0", "tile_3_0.map",
                           "[map]", "4", "0", "tile_missing.map"}));

  const auto scan = g.scan_object_entry_points();
  EXPECT_EQ(scan.added, 2U);
  ASSERT_EQ(g.entry_points.size(), 4U);
  const EntryPoint& e = g.entry_points[2];
  // The largest given index is 7, so numbering goes on with 8.
  EXPECT_EQ(e.index, 8);
  EXPECT_EQ(e.name, "Main St");
  EXPECT_EQ(e.object_id, 1);
  EXPECT_EQ(e.extra, 0);
  EXPECT_EQ(e.x, 100);
  EXPECT_EQ(e.z, 50);
  // The tile's two horizontal values become x and z; the height is not known here and is marked
  // with NaN.
  EXPECT_TRUE(std::isnan(e.y));
  // The rotation is a quaternion about the vertical axis and uses half the angle: 90 degrees give
  // sin and cos of pi / 4 in places 1 and 3.
  const double h = std::numbers::pi / 4;
  EXPECT_DOUBLE_EQ(e.rotation[1], std::sin(h));
  EXPECT_DOUBLE_EQ(e.rotation[3], std::cos(h));
  EXPECT_EQ(e.rotation[0], 0);
  EXPECT_EQ(e.tile, 0);
  // The same id on another tile is another entry point; its tile is the
  // position of its "map" entry, repeats counted.
  EXPECT_EQ(g.entry_points[3].index, 9);
  EXPECT_EQ(g.entry_points[3].tile, 2);
  EXPECT_TRUE(g.entry_points[3].name.empty());

  // Only the tiles with an "[object]" line followed by an entry-point object's
  // file are parsed; each object file is read once.
  EXPECT_EQ(scan.tiles_read, 4U);
  EXPECT_EQ(scan.tiles_parsed, 2U);
  EXPECT_EQ(scan.object_files_read, 2U);
  // What they are, for a listing that must see a change to one of them.
  EXPECT_EQ(scan.object_files, (std::vector<std::filesystem::path>{game / "Sceneryobjects/Stops/stop.sco",
                                                                    game / "Sceneryobjects/Trees/tree.sco"}));

  // A second search finds them all present already.
  EXPECT_EQ(g.add_object_entry_points(), 0U);
}

TEST_F(ObjectEntryPoints, NumberingStartsAfterTheLargestGivenAndNothingWithoutTiles) {
  GlobalCfg none = load(crlf({"[entrypoints]", "1"}) + entry_point(-5, 1, 0));
  EXPECT_EQ(none.add_object_entry_points(), 0U);

  ruvo_testing::write_file(town / "tile_0_0.map", object_block({kStop, 9, 0, 0, 0, ""}));
  GlobalCfg negative = load(crlf({"[entrypoints]", "1"}) + entry_point(-5, 1, 0) + crlf({"[map]", "0", "0", "tile_0_0.map"}));
  ASSERT_EQ(negative.add_object_entry_points(), 1U);
  // The next number follows the largest given one even below zero: -5 + 1 = -4.
  EXPECT_EQ(negative.entry_points.back().index, -4);

  // Numbers past the 32-bit range are never made.
  GlobalCfg full = load(crlf({"[entrypoints]", "1"}) + entry_point(2147483647, 1, 0) +
                        crlf({"[map]", "0", "0", "tile_0_0.map"}));
  EXPECT_EQ(full.add_object_entry_points(), 0U);
}

TEST_F(ObjectEntryPoints, WorldMapsScaleTheObjectsOntoTheGrid) {
  ruvo_testing::write_file(town / "tile_3_20000.map", object_block({kStop, 1, 100, 50, 0, ""}));
  GlobalCfg g = load(crlf({"[worldcoordinates]", "[map]", "3", "20000", "tile_3_20000.map"}));
  ASSERT_EQ(g.add_object_entry_points(), 1U);
  const auto [sx, sz] = ruvo_map::tile::world_tile_scale(ruvo_map::tile::configure_grid(g), 20000);
  // With a factor of 1 the comparison of z below would also pass if no scaling were done.
  EXPECT_NE(sz, 1.0);
  EXPECT_DOUBLE_EQ(g.entry_points[0].x, 100 * sx);
  EXPECT_DOUBLE_EQ(g.entry_points[0].z, 50 * sz);
}

// NaN is unequal to itself, so two unknown heights have to be accepted explicitly; otherwise no
// list with found entries would equal its own repeat.
bool same(const std::vector<EntryPoint>& a, const std::vector<EntryPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool y_same = (std::isnan(a[i].y) && std::isnan(b[i].y)) || a[i].y == b[i].y;
    if (!y_same || a[i].x != b[i].x || a[i].z != b[i].z || a[i].index != b[i].index || a[i].tile != b[i].tile ||
        a[i].rotation != b[i].rotation || a[i].name != b[i].name) {
      return false;
    }
  }
  return true;
}

TEST_F(ObjectEntryPoints, MapsReadOnParallelThreadsKeepTheirOwnGrid) {
  const auto world = game / "maps" / "World";
  const auto plain = game / "maps" / "Plain";
  std::string tiles;
  // Both maps get the same tiles and objects. They differ only in "[worldcoordinates]", so any
  // difference in the results comes from the grid.
  for (std::int64_t x = 0; x < 4; ++x) {
    const std::string name = "tile_" + map_test::num(x) + "_30000.map";
    tiles += crlf({"[map]", map_test::num(x), "30000", name});
    for (const auto& folder : {world, plain}) {
      ruvo_testing::write_file(folder / name, object_block({kStop, x, 100.0 + static_cast<double>(x), 50, 30, "stop"}));
    }
  }
  ruvo_testing::write_file(world / "global.cfg", crlf({"[worldcoordinates]"}) + tiles);
  ruvo_testing::write_file(plain / "global.cfg", tiles);
  ruvo_cfg::content_changed();

  const auto read = [](const std::filesystem::path& folder) {
    GlobalCfg g = *GlobalCfg::load(folder / "global.cfg");
    g.add_object_entry_points();
    return g.entry_points;
  };
  const auto world_alone = read(world);
  const auto plain_alone = read(plain);
  ASSERT_EQ(world_alone.size(), 4U);
  // If both maps gave the same positions, a grid shared between threads would go unnoticed.
  ASSERT_FALSE(same(world_alone, plain_alone));

  // Each thread writes only its own element, so no lock is needed, and the sums are read only
  // after all threads are joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Neighbouring threads start on different maps and each one switches every round, so in a
        // given round four read the world map and four the plain one.
        const bool is_world = (t + round) % 2 == 0;
        if (!same(read(is_world ? world : plain), is_world ? world_alone : plain_alone)) ++mismatches[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
