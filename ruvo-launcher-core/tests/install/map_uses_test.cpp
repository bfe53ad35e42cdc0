// The map-usage analysis: what a map's line names, which of a mod's scenery
// folders stay for the maps left behind (and what they link to), the scan
// cache, the deep analysis's extra folders and memory on huge lines.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"
#include "ruvo_testing/fixtures.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_MAP_USES_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(RUVO_MAP_USES_ASAN)
#define RUVO_MAP_USES_ASAN 1
#endif
#ifdef RUVO_MAP_USES_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace map_uses = ruvo_launcher_lib::map_uses;
using ruvo_testing::write_file;
using Units = std::vector<std::string>;

std::size_t allocated_now() {
#ifdef RUVO_MAP_USES_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

class MapUses : public CoreHome {
 protected:
  fs::path map(const std::string& name) const { return content_ / "maps" / name; }
  void tile(const std::string& map_name, const std::string& text, const std::string& file = "tile_0_0.map") const {
    write_file(map(map_name) / file, text);
  }
  void object(const std::string& rel, const std::string& text = "[mesh]\nx.o3d\n") const {
    write_file(content_ / rel / "object.sco", text);
  }
  map_uses::Scope scope(std::vector<std::string> mod_paths) const {
    map_uses::Scope s;
    s.own_maps = {map("Town")};
    s.other_maps = {map("Other")};
    s.mod_paths = std::move(mod_paths);
    s.relevant = true;
    return s;
  }
  map_uses::Plan plan(const map_uses::Scope& s, bool deep = false) const {
    return map_uses::plan(content_, roots_, s, deep);
  }

  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "content";
  std::vector<fs::path> roots_ = {content_};
};

TEST(MapUsesLines, WhatALineNamesAndWhereItLinks) {
  const std::vector<std::pair<std::string, Units>> named = {
      {"Sceneryobjects/Town Hall/door.sco", {"sceneryobjects/town hall"}},
      {"  ..\\SceneryObjects\\Town Hall\\door.SCO ", {"sceneryobjects/town hall"}},
      {"SceneryObjects/./Town Hall/x/door.sco", {"sceneryobjects/town hall"}},
      {"Sceneryobjects/ab.sco", {"sceneryobjects/ab.sco"}},
      {"a.sco", {}},
      {"Splines/Road/r.SLI", {"splines/road"}},
      {"Vehicles/Bus/a.sco", {}},
      {"Sceneryobjects/ÄRGER/x.sco", {"sceneryobjects/ärger"}},
      {"Sceneryobjects/Town Hall/door.o3d", {}},
  };
  for (const auto& [line, units] : named) EXPECT_EQ(map_uses::uses(line), units) << line;
  EXPECT_EQ(map_uses::up_links("../../Sceneryobjects/Shared Tex/wall.bmp"),
            (Units{"sceneryobjects", "shared tex", "wall.bmp"}));
  EXPECT_EQ(map_uses::up_links("..\\ Shared \\tex.bmp"), (Units{"shared", "tex.bmp"}));
  EXPECT_EQ(map_uses::up_links("texture/wall.bmp"), Units{});
  EXPECT_EQ(map_uses::name_of("sceneryobjects/town hall"), "town hall");
}

// Another map names a file of Town Hall: its paths stay in any letter case;
// what a staying folder links to stays, to the end of the chain, and a link
// from a folder that goes keeps nothing.
TEST_F(MapUses, KeepsWhatOtherMapsUseAndWhatThatLinksTo) {
  tile("Other", "[object]\n0\nSceneryobjects\\Town Hall\\door.sco\n");
  tile("Town", "[object]\n0\nSceneryobjects/Stop/stop.sco\n");
  object("Sceneryobjects/Town Hall", "[texture]\n../Shared/tex.bmp\n");
  object("Sceneryobjects/Shared", "[texture]\n..\\Deeper\\tex.bmp\n");
  object("Sceneryobjects/Deeper");
  object("Sceneryobjects/Stop", "[texture]\n../Lonely/tex.bmp\n");
  object("Sceneryobjects/Lonely");
  const map_uses::Plan p = plan(scope({"maps/Town", "Sceneryobjects/Town Hall", "SCENERYOBJECTS/town hall/door.sco",
                                       "Sceneryobjects/Stop", "Sceneryobjects/Shared", "Sceneryobjects/Deeper",
                                       "Sceneryobjects/Lonely", "Vehicles/Bus"}));
  EXPECT_EQ(p.kept, (Units{"Sceneryobjects/Town Hall", "SCENERYOBJECTS/town hall/door.sco", "Sceneryobjects/Shared",
                           "Sceneryobjects/Deeper"}));
  EXPECT_TRUE(p.freed.empty());
  EXPECT_EQ(p.bytes, 0U);
}

// Not relevant: empty at once, even with a map that cannot be read; anything
// that cannot be read otherwise keeps every unit, as does a folder 17 levels
// down (16 are still read).
TEST_F(MapUses, WhatCannotBeReadKeepsEverything) {
  tile("Other", "Sceneryobjects/Town Hall/door.sco\n");
  object("Sceneryobjects/Stop");
  const Units mod = {"maps/Town", "Sceneryobjects/Stop", "Splines/Road"};
  map_uses::Scope s = scope(mod);
  s.other_maps.push_back(map("Gone"));
  s.relevant = false;
  const map_uses::Plan empty = plan(s);
  EXPECT_TRUE(empty.kept.empty() && empty.freed.empty() && empty.bytes == 0);
  s.relevant = true;
  EXPECT_EQ(plan(s).kept, (Units{"Sceneryobjects/Stop", "Splines/Road"}));

  std::string deep = "Other";
  for (int level = 1; level <= 16; ++level) deep += "/d";
  tile(deep, "", "x.txt");
  EXPECT_TRUE(plan(scope(mod)).kept.empty()) << "16 levels below the map are read";
  write_file(map(deep) / "d" / "x.txt", "");
  EXPECT_EQ(plan(scope(mod)).kept, (Units{"Sceneryobjects/Stop", "Splines/Road"}));
}

// A second plan reads no text file while sizes and times stay; a touched map
// is read again; `forget` reads everything again.
TEST_F(MapUses, UnchangedFoldersAreAnsweredFromTheCache) {
  object("Sceneryobjects/Stop");
  object("Sceneryobjects/Stoq");
  const fs::path tile_file = map("Other") / "tile_0_0.map";
  tile("Other", "Sceneryobjects/Stop/stop.sco\n");
  const Units mod = {"maps/Town", "Sceneryobjects/Stop", "Sceneryobjects/Stoq"};
  EXPECT_EQ(plan(scope(mod)).kept, Units{"Sceneryobjects/Stop"});

  const auto when = fs::last_write_time(tile_file);
  write_file(tile_file, "Sceneryobjects/Stoq/stop.sco\n");  // same size
  fs::last_write_time(tile_file, when);
  EXPECT_EQ(plan(scope(mod)).kept, Units{"Sceneryobjects/Stop"}) << "the old answer: nothing was read";

  map_uses::forget();
  EXPECT_EQ(plan(scope(mod)).kept, Units{"Sceneryobjects/Stoq"});

  write_file(tile_file, "Sceneryobjects/Stop/stop.sco\n");
  fs::last_write_time(tile_file, when);
  EXPECT_EQ(plan(scope(mod)).kept, Units{"Sceneryobjects/Stoq"});
  fs::last_write_time(tile_file, when + std::chrono::seconds(5));
  EXPECT_EQ(plan(scope(mod)).kept, Units{"Sceneryobjects/Stop"}) << "a touched map is read again";
}

// A deep plan frees an unrecorded content folder that only the mod's maps
// use and no other root holds, in unit order; none without a root outside
// the content folder.
TEST_F(MapUses, DeepPlansFreeOnlyFoldersNothingElseNeeds) {
  const fs::path game = t_ / "game";
  tile("Town",
       "Sceneryobjects/Extra B/x.sco\nSceneryobjects/extra a/x.sco\nSceneryobjects/In Game/x.sco\n"
       "Sceneryobjects/Used/x.sco\nSceneryobjects/Theirs/x.sco\nSplines/Lane/x.sli\nSceneryobjects/Linked/x.sco\n");
  tile("Other", "Sceneryobjects/Used/x.sco\nSceneryobjects/Keeper/x.sco\n");
  for (const char* rel : {"Sceneryobjects/Extra A", "Sceneryobjects/Extra B", "Sceneryobjects/In Game", "Sceneryobjects/Used",
                          "Sceneryobjects/Theirs", "Splines/Lane", "Sceneryobjects/Linked"}) {
    object(rel);
  }
  object("Sceneryobjects/Keeper", "../Linked/tex.bmp\n");
  write_file(game / "SceneryObjects" / "in game" / "x.sco", "");
  map_uses::Scope s = scope({"maps/Town"});
  s.other_mod_paths = {"Sceneryobjects/Theirs"};

  EXPECT_TRUE(plan(s, true).freed.empty()) << "no root outside the content folder";
  roots_.push_back(game);
  const map_uses::Plan p = plan(s, true);
  EXPECT_EQ(p.freed, (Units{"Sceneryobjects/Extra A", "Sceneryobjects/Extra B", "Splines/Lane"}));
  EXPECT_TRUE(p.kept.empty());
  EXPECT_TRUE(plan(s, false).freed.empty());
}

// Memory follows the largest file, not the sum of a map's files.
TEST_F(MapUses, HugeLinesAreReadOneFileAtATime) {
  constexpr std::size_t kLine = std::size_t{1} << 20;
  constexpr int kFiles = 10;
  for (int i = 0; i < kFiles; ++i) {
    std::string text(kLine, 'x');
    text += "\nSceneryobjects/Stop " + std::to_string(i) + "/a.sco\n";
    write_file(map("Other") / ("tile_" + std::to_string(i) + ".map"), text);
  }
  const std::size_t before = allocated_now();
  std::size_t peak = before;
  const auto units = map_uses::scan(map("Other"), {"map"}, [&](std::string_view line) {
    peak = std::max(peak, allocated_now());
    return map_uses::uses(line);
  });
  ASSERT_TRUE(units);
  EXPECT_EQ(units->size(), static_cast<std::size_t>(kFiles));
  EXPECT_LT(peak - before, 4 * kLine) << "all files together are " << kFiles * kLine << " bytes";
}

}  // namespace
