/*
 * Checks the reader of tile files and the arithmetic of the tile grid. The parse tests build tiles
 * line by line, because the layout of a block depends on the tile's version; a line too many or
 * too few would shift everything after it, so several tests put another block behind the one they
 * check. The grid tests derive the tile size from a map's rows and the stretch factors for one
 * row. The last test brings both together and applies such factors to a parsed tile.
 */
#include "ruvo_map/tile.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "map_fixture.hpp"
#include "ruvo_testing/env.hpp"

namespace {

using map_test::cfg;
using map_test::crlf;
using namespace ruvo_map::tile;

// Each value equals its place, so the expectations show where a number ended up.
const std::string kEightNumbers = crlf({"1", "2", "3", "4", "5", "6", "7", "8"});

TEST(Tile, WithoutVersionEveryLineOfTheNewestLayoutIsRead) {
  const Tile t = Tile::parse(cfg(map_test::object_block({"lamp.sco", 42, 100, 50, 90, "Stop A"}) +
                                     crlf({"[water]", "[Terrain]", "[mystery]"}),
                                 "tile_0_0.map"));
  EXPECT_EQ(t.path, "tile_0_0.map");
  ASSERT_EQ(t.objects.size(), 1U);
  const MapObject& o = t.objects[0];
  EXPECT_EQ(o.file, "lamp.sco");
  EXPECT_EQ(o.id, 42);
  EXPECT_EQ(o.x, 100);
  EXPECT_EQ(o.y, 50);
  EXPECT_EQ(o.rotation, 90);
  EXPECT_EQ(o.labels, (std::vector<std::string>{"Stop A"}));
  EXPECT_EQ(o.label_count, 1);
  EXPECT_TRUE(t.water);
  EXPECT_FALSE(t.terrain);  // known keywords count only in lower case
  ASSERT_EQ(t.other_keywords.size(), 1U);
  EXPECT_EQ(t.other_keywords[0].first, "mystery");
}

// Version 3 has no id lines. The reader makes ids up, counting down from -1 through objects,
// splines and attachments in file order: -1, -2, -3, -4.
TEST(Tile, OldTilesShareOneCounterOfMadeUpIds) {
  const Tile t = Tile::parse(cfg(crlf({"[version]", "3", "[object]", "a.sco", "1", "2", "3", "4", "[spline]", "s.sli",
                                       "-1"}) +
                                 kEightNumbers +
                                 crlf({"", "[splineAttachement]", "p.sco", "7", "1", "2", "3", "4", "5", "6", "[object]",
                                       "b.sco", "5", "6", "7", "8"})));
  ASSERT_EQ(t.objects.size(), 2U);
  EXPECT_EQ(t.objects[0].id, -1);
  EXPECT_EQ(t.objects[0].rotation, 4);
  EXPECT_TRUE(t.objects[0].labels.empty());
  ASSERT_EQ(t.splines.size(), 1U);
  EXPECT_EQ(t.splines[0].id, -2);
  EXPECT_EQ(t.splines[0].more, (std::array<double, 2>{0, 0}));
  ASSERT_EQ(t.spline_attachments.size(), 1U);
  EXPECT_EQ(t.spline_attachments[0].id, -3);
  EXPECT_EQ(t.spline_attachments[0].number, 7);
  // The old layout has only six numbers: the first four keep their places, the last two go to
  // places 6 and 7, and the gap between them is filled with 0.
  EXPECT_EQ(t.spline_attachments[0].numbers, (std::array<double, 8>{1, 2, 3, 4, 0, 0, 5, 6}));
  EXPECT_EQ(t.objects[1].id, -4);
  EXPECT_EQ(t.objects[1].x, 5);
}

TEST(Tile, AttachedObjectsNeedAParentAndAZeroMarker) {
  const std::string spline = crlf({"[spline]", "0", "road.sli", "10", "-1"}) + kEightNumbers + crlf({"0", "0", ""});
  const std::string object = crlf({"[object]", "0", "house.sco", "20", "1", "2", "3", "0", "0", ""});
  // Version 9: the parent is a position among the ids read so far.
  const Tile t = Tile::parse(cfg(crlf({"[version]", "9"}) + spline + object +
                                 crlf({"[attachObj]", "0", "far.sco", "30", "5", "0", "1", "0", "0",  // beyond
                                       "[rule]", "3", " text ", "1.5", "2.5",                          // -> spline
                                       "[attachObj]", "0", "one.sco", "31", "0", "1", "1", "0", "0",   // marker 1
                                       "[attachObj]", "0", "ok.sco", "32", "0", "0", "-4", "45", "1", "lbl",
                                       "[kill_rule]", "1", "k", "2", "[varparent]", "99"})));
  ASSERT_EQ(t.attached_objects.size(), 1U);
  const MapObject& a = t.attached_objects[0];
  EXPECT_EQ(a.file, "ok.sco");
  // Position 0 is the object with id 20, although the spline with id 10 comes earlier in the file.
  EXPECT_EQ(a.parent, 20);
  EXPECT_EQ(a.attach_value, 0U);
  EXPECT_EQ(a.rotation, 45);
  EXPECT_EQ(a.labels, (std::vector<std::string>{"lbl"}));
  ASSERT_EQ(a.rules.size(), 1U);
  EXPECT_TRUE(a.rules[0].kill);
  // The fourth line of the kill rule is a keyword: left for the reader.
  EXPECT_EQ(a.rules[0].value_2, 0);
  EXPECT_EQ(a.var_parent, 99);
  // The rule written under far.sco goes to the spline, because far.sco itself was left out.
  ASSERT_EQ(t.splines[0].rules.size(), 1U);
  EXPECT_EQ(t.splines[0].rules[0].text, "text");
  EXPECT_EQ(t.splines[0].rules[0].value, 1.5);
  EXPECT_EQ(t.splines[0].rules[0].value_2, 2.5);
}

TEST(Tile, AnAttachedObjectWhoseParentComesLaterIsLeftOut) {
  // From version 10 the parent is an id: one that turns up later in the file
  // drops the attached object, one that never does keeps it.
  const Tile t = Tile::parse(cfg(crlf({"[version]", "12", "[attachObj]", "0", "later.sco", "1", "50", "0", "0", "0",
                                       "0", "0", "0", "[attachObj]", "0", "never.sco", "2", "60", "0", "0", "0", "0",
                                       "0", "0", "[object]", "0", "p.sco", "50", "0", "0", "0", "0", "0", "0", "0"})));
  // later.sco names parent 50, the id of the object at the end of the file. never.sco names 60,
  // which nothing on the tile has.
  ASSERT_EQ(t.attached_objects.size(), 1U);
  EXPECT_EQ(t.attached_objects[0].file, "never.sco");
  ASSERT_EQ(t.objects.size(), 1U);
}

// The list after the spline has no fixed length. Three numbers in a row are the tail, and a fourth
// is ignored: 4, 5, 6, 7 give 4, 5, 6. If the run breaks off earlier, the first number alone goes
// into the last place: 1, 2 and then text give 0, 0, 1. tail_positive is that last value, or 0 if
// it is negative, and stays unset in version 10. "mirror" counts in any letter case.
TEST(Tile, SplineOpenListGivesTheTail) {
  struct Case {
    std::string version;
    std::vector<std::string_view> after;
    std::array<double, 3> tail;
    bool mirror;
    std::optional<double> tail_positive;
    std::size_t objects;  // an object after the spline is read in step
  };
  const Case cases[] = {
      {"0", {"1.5", "mirror", "[object]"}, {0, 0, 1.5}, true, 1.5, 1},
      {"0", {"4", "5", "6", "7", ""}, {4, 5, 6}, false, 6.0, 1},
      {"0", {}, {0, 0, 0}, false, 0.0, 1},
      {"0", {"1", "2", "  Object Nr. 12", "[object]"}, {0, 0, 1}, false, 1.0, 1},
      {"0", {"1", "2", "-2", "[object]"}, {1, 2, -2}, false, 0.0, 1},
      {"10", {"1", "2", "-2", "[object]"}, {1, 2, -2}, false, std::nullopt, 1},
      {"0", {"7", "MIRROR", "8", "[object]"}, {0, 0, 7}, true, 7.0, 1},
  };
  for (const Case& c : cases) {
    // Before version 11 one link line, from it on two.
    std::string text = crlf({"[version]", c.version, "[spline_h]", "0", "s.sli", "5", "0"}) +
                       (c.version == "10" ? "" : crlf({"0"})) + kEightNumbers + crlf({"9", "0.1", "0.2"});
    for (std::string_view line : c.after) text += crlf({line});
    // Every case needs an object behind the spline to show that the reader stopped at the right
    // line. The test for an empty list comes first because back() on an empty vector is undefined.
    if (c.after.empty() || c.after.back() != "[object]") text += crlf({"[object]"});
    text += crlf({"0", "o.sco", "1", "0", "0", "0", "0", "0", "0", "0"});
    const Tile t = Tile::parse(cfg(text));
    ASSERT_EQ(t.splines.size(), 1U);
    const MapSpline& s = t.splines[0];
    EXPECT_TRUE(s.is_h);
    // "[spline_h]" has one line more than "[spline]", directly after the eight numbers.
    EXPECT_EQ(s.h, 9);
    EXPECT_EQ(s.more, (std::array<double, 2>{0.1, 0.2}));
    EXPECT_EQ(s.tail, c.tail) << text;
    EXPECT_EQ(s.mirror, c.mirror) << text;
    EXPECT_EQ(s.tail_positive, c.tail_positive) << text;
    EXPECT_EQ(t.objects.size(), c.objects) << text;
  }
}

// Up to version 10 a spline has a single link line: 0 ties it to the spline before it and -1
// leaves it free. The ids on both sides are filled in from that, so spline 1 gets next_id 2 and
// spline 2 gets prev_id 1.
TEST(Tile, OldSplinesLinkToThePreviousOne) {
  const auto spline = [](std::string_view id, std::string_view link) {
    return crlf({"[spline]", "0", "s.sli", id, link}) + kEightNumbers + crlf({"0", "0", ""});
  };
  const Tile t = Tile::parse(cfg(crlf({"[version]", "10"}) + spline("1", "-1") + spline("2", "0") + spline("3", "-1")));
  ASSERT_EQ(t.splines.size(), 3U);
  EXPECT_FALSE(t.splines[0].linked_to_previous);
  EXPECT_EQ(t.splines[0].next_id, 2);
  EXPECT_TRUE(t.splines[1].linked_to_previous);
  EXPECT_EQ(t.splines[1].prev_id, 1);
  EXPECT_EQ(t.splines[2].prev_id, 0);
}

// The lines after "[selobject]" change that object until the next selection. Of two "[typ]" lines
// the last one holds.
TEST(Tile, ChronoChangesTakeTheirModifiers) {
  std::string text = crlf({"[selobject]", "5", "[typ]", "a", "[typ]", "b", "[delete]", "[rule]", "1", "r", "2", "   ",
                           "[relabel]", "1000"});
  for (int i = 0; i < 1000; ++i) text += crlf({"label " + map_test::num(std::int64_t{i})});
  text += crlf({"[selspline]", "6"});
  const Tile t = Tile::parse(cfg(text));
  // The label lines after the 256th are plain lines; the next keyword is read in step.
  ASSERT_EQ(t.chrono_changes.size(), 2U);
  EXPECT_TRUE(t.chrono_changes[1].is_spline);
  const ChronoChange& c = t.chrono_changes[0];
  EXPECT_EQ(c.typ, "b");
  EXPECT_TRUE(c.deleted);
  ASSERT_EQ(c.rules.size(), 1U);
  EXPECT_EQ(c.rules[0].value_2, 0);  // a blank fourth line stays unread
  ASSERT_TRUE(c.relabel);
  // The count asks for 1000 labels but 256 are kept, the last being "label 255" as they are
  // numbered from 0.
  EXPECT_EQ(c.relabel->size(), 256U);
  EXPECT_EQ(c.relabel->back(), "label 255");
}

TEST(Tile, LabelsAreCappedAndLoseTrailingBlanks) {
  std::string text = crlf({"5000"});
  for (int i = 0; i < 5000; ++i) text += crlf({i < 3 ? "  x " : ""});
  const ruvo_cfg::CfgFile file = cfg(text);
  ruvo_cfg::CfgReader r(file);
  const auto [count, labels] = read_labels(r);
  // The count is returned as written, while at most 4096 label lines are read. The reader
  // therefore stands at 1 + 4096 = 4097 afterwards.
  EXPECT_EQ(count, 5000);
  // Empty labels are cut off only at the end of the list; the blanks inside a kept label stay.
  EXPECT_EQ(labels, (std::vector<std::string>(3, "  x ")));
  EXPECT_EQ(r.pos, 4097U);

  const ruvo_cfg::CfgFile two_blank = cfg(crlf({"4", "a", "b", " ", ""}));
  ruvo_cfg::CfgReader r2(two_blank);
  // A label of blanks alone counts as empty here.
  EXPECT_EQ(read_labels(r2).second, (std::vector<std::string>{"a", "b"}));
}

// A name needs the prefix "tile_" in any letter case and two whole numbers that fit 32 bits, each
// with an optional sign. Blanks around the name are ignored, but not inside it. The extension may
// be missing, and what follows the second number's dot does not matter; a third number makes the
// name invalid.
TEST(TileGrid, TileIndexOfName) {
  struct Case {
    const char* name;
    std::optional<std::pair<std::int32_t, std::int32_t>> xy;
  };
  const Case cases[] = {
      {" Tile_-3_7.map ", std::pair{-3, 7}},
      {"tile_+3_7", std::pair{3, 7}},
      {"TILE_0_0.MAP.bak", std::pair{0, 0}},
      {"tile_3.map", std::nullopt},
      {"tile_3_", std::nullopt},
      {"tile__3.map", std::nullopt},
      {"tile_3_7_9.map", std::nullopt},
      {"tile_2147483648_0.map", std::nullopt},
      {"tile_-2147483648_2147483647.map", std::pair{INT32_MIN, INT32_MAX}},
      {"tile_-_1.map", std::nullopt},
      {"tile_1_ 2.map", std::nullopt},
      {"map_1_2.map", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tile_index_of(c.name), c.xy) << c.name;
}

TEST(TileGrid, TileSizeFromTheMiddleRow) {
  // Without rows there is no middle, and a fixed size is used.
  EXPECT_EQ(world_tile_size({}), 371.9);
  const std::vector<std::int32_t> rows{5, 1, 3, 2};
  const std::vector<std::int32_t> middle{3};
  // Four rows have two in the middle, 2 and 3 by size, and the larger one is taken.
  EXPECT_EQ(world_tile_size(rows), world_tile_size(middle));
  // At the equator a tile is the circumference over 2^16.
  const std::vector<std::int32_t> equator{0};
  // The quotient is about 611.5.
  EXPECT_NEAR(world_tile_size(equator), 40075016.69 / 65536, 0.01);
}

// Only the row of a tile matters for the grid, so all other values are the same.
ruvo_map::global::GlobalCfg world_map(std::vector<std::int32_t> rows) {
  ruvo_map::global::GlobalCfg g;
  g.world_coordinates = true;
  for (std::int32_t y : rows) g.tiles.push_back({"t", 0, 0, y});
  return g;
}

TEST(TileGrid, EachMapGetsItsOwnGrid) {
  // The switch could be set in the environment of the test run, so it is removed before the first
  // grid is made.
  ruvo_testing::ScopedEnv unset("RUVO_OLD_WORLD_GRID", std::nullopt);
  const Grid plain = configure_grid(ruvo_map::global::GlobalCfg{});
  EXPECT_EQ(plain.tile_size, 300.0);
  EXPECT_EQ(world_tile_scale(plain, 20000), std::make_pair(1.0, 1.0));

  const Grid world = configure_grid(world_map({20000, 20001}));
  EXPECT_TRUE(world.world_coords);
  // Of two rows the larger counts as the middle one.
  EXPECT_EQ(world.tile_size, world_tile_size(std::vector<std::int32_t>{20001}));
  const auto [sx, sz] = world_tile_scale(world, 20001);
  // The tile size was taken from this very row, so nothing is left to stretch in x.
  EXPECT_NEAR(sx, 1.0, 1e-12);
  EXPECT_GT(sz, 1.0);  // the row's upper edge is narrower than its middle

  // Looked up at every call; set to nothing still counts as set.
  ruvo_testing::ScopedEnv old("RUVO_OLD_WORLD_GRID", std::string(""));
  const Grid old_world = configure_grid(world_map({20000}));
  // With the switch set, a world map gets the fixed size and no scaling, while a map without world
  // coordinates keeps its 300 below.
  EXPECT_EQ(old_world.tile_size, 371.9);
  EXPECT_FALSE(old_world.world_coords);
  EXPECT_EQ(world_tile_scale(old_world, 20000), std::make_pair(1.0, 1.0));
  EXPECT_EQ(configure_grid(ruvo_map::global::GlobalCfg{}).tile_size, 300.0);
}

// At the largest row, a step to the next one would overflow 32 bits. The factors must still be
// finite and above 0, since positions are multiplied by them.
TEST(TileGrid, RowsAtTheEndsOfTheRangeScale) {
  const Grid world{371.9, true};
  for (const std::int32_t row : {INT32_MAX, INT32_MIN, 0}) {
    const auto [sx, sz] = world_tile_scale(world, row);
    EXPECT_TRUE(std::isfinite(sx) && sx > 0) << row;
    EXPECT_TRUE(std::isfinite(sz) && sz > 0) << row;
  }
  const std::vector<std::int32_t> last{INT32_MAX};
  EXPECT_TRUE(std::isfinite(world_tile_size(last)));
}

TEST(TileGrid, ScalingStretchesHorizontalPositionsAndLengths) {
  const std::string text = map_test::object_block({"o.sco", 1, 10, 20, 0, ""}) +
                           crlf({"[spline]", "0", "s.sli", "2", "0", "0"}) + kEightNumbers +
                           crlf({"0", "0", "1", "1", "3", "[splineAttachement]", "0", "a.sco", "3", "0"}) +
                           kEightNumbers + crlf({"0", "0"});
  Tile t = Tile::parse(cfg(text));
  const Tile before = t;
  t.scale_onto_grid(1.0, 1.0 + 1e-13);
  EXPECT_EQ(t.objects[0].x, before.objects[0].x);

  // Positions take the factor of their axis. Lengths along a spline take the mean of both, here (2
  // + 4) / 2 = 3.
  t.scale_onto_grid(2.0, 4.0);
  EXPECT_EQ(t.objects[0].x, 20);
  EXPECT_EQ(t.objects[0].y, 80);
  // The position 1 and 3 becomes 1 * 2 = 2 and 3 * 4 = 12, and 5 and 6 are lengths that become 15
  // and 18. The height 2 and the remaining numbers stay as they are.
  EXPECT_EQ(t.splines[0].numbers, (std::array<double, 8>{2, 2, 12, 4, 15, 18, 7, 8}));
  EXPECT_EQ(t.splines[0].tail_positive, 9.0);
  // An attachment is placed along its spline, so only its lengths change, each by the factor 3: 3,
  // 7 and 8 become 9, 21 and 24.
  EXPECT_EQ(t.spline_attachments[0].numbers, (std::array<double, 8>{1, 2, 9, 4, 5, 6, 21, 24}));
}

}  // namespace
