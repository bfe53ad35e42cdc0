#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hof_fixture.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_depot.hpp"

namespace {

namespace fs = std::filesystem;
using hof_test::named_hof;
using ruvo_testing::write_file;
using ruvo_vehicle::hof::depot_anywhere;
using ruvo_vehicle::hof::depot_files;
using ruvo_vehicle::hof::depot_in;
using ruvo_vehicle::hof::Hof;
using ruvo_vehicle::hof::shared_hofs;
using Paths = std::vector<fs::path>;

class HofDepot : public hof_test::HofContent {
 protected:
  void SetUp() override {
    HofContent::SetUp();
    ruvo_cfg::add_content_root(content);
    ruvo_cfg::add_content_root(orig);
  }

  fs::path content = tmp / "content";
  fs::path orig = tmp / "orig";
};

TEST_F(HofDepot, FolderFilesSortedThenSharedOnes) {
  const fs::path bus = orig / "Vehicles/Bus";
  for (const char* f : {"A.hof", "b.HOF", "readme.txt", "x.hofx", "hof"}) write_file(bus / f, named_hof(f));
  for (const char* f : {"A.hof", "C.hof", "note.txt"}) write_file(orig / "HOFs" / f, named_hof(f));
  EXPECT_EQ(depot_files(bus), (Paths{bus / "A.hof", bus / "b.HOF", orig / "HOFs/C.hof"}));

  // Two spellings are two files; the front root's copy of a name wins.
  const fs::path tram = orig / "Vehicles/Tram";
  write_file(tram / "berlin.hof", "");
  write_file(tram / "Berlin.hof", "");
  write_file(tram / "Zoo.hof", "");
  write_file(content / "Vehicles/Tram/Zoo.hof", "");
  ruvo_cfg::content_changed();  // as every writer of content does
  EXPECT_EQ(depot_files(tram), (Paths{tram / "Berlin.hof", content / "Vehicles/Tram/Zoo.hof", tram / "berlin.hof",
                                      orig / "HOFs/A.hof", orig / "HOFs/C.hof"}));

  // A folder in no content root offers its own files and the shared ones.
  write_file(tmp / "loose/Own.hof", "");
  EXPECT_EQ(depot_files(tmp / "loose"), (Paths{tmp / "loose/Own.hof", orig / "HOFs/A.hof", orig / "HOFs/C.hof"}));

  // The shared list is built once per content generation and handed out as it is.
  const auto shared = shared_hofs();
  EXPECT_EQ(shared.get(), shared_hofs().get());
  write_file(orig / "HOFs/B.hof", "");
  EXPECT_EQ(*shared_hofs(), (Paths{orig / "HOFs/A.hof", orig / "HOFs/C.hof"}));
  ruvo_cfg::content_changed();
  EXPECT_EQ(*shared_hofs(), (Paths{orig / "HOFs/A.hof", orig / "HOFs/B.hof", orig / "HOFs/C.hof"}));
}

TEST_F(HofDepot, DepotInByFileNameThenDisplayName) {
  const fs::path map = orig / "maps/Stadt";
  write_file(map / "Stadtwerke.hof", named_hof("Anders"));
  write_file(map / "Other.hof", named_hof("Stadtwerke"));
  write_file(map / "Third.hof", named_hof(" Verkehrsbetriebe "));
  write_file(orig / "HOFs/Shared.hof", named_hof("Gemeinsam"));
  // A pipe or a folder where a HOF file is expected is passed over, never opened.
  const fs::path odd = orig / "maps/Odd";
  write_file(odd / "PipeName.hof", named_hof("Pipe"));
  write_file(odd / "FolderName.hof", named_hof("Folder"));
  ASSERT_EQ(::mkfifo((odd / "Pipe.hof").c_str(), 0600), 0);
  fs::create_directories(odd / "Folder.hof");
  const std::string before = ruvo_testing::tree_snapshot(map) + ruvo_testing::tree_snapshot(orig / "HOFs");

  struct Case {
    fs::path folder;
    const char* depot;
    const char* found;  // file name, or null for nothing
  };
  const Case cases[] = {
      {map, " STADTWERKE ", "Stadtwerke.hof"},  // the file name before the display name
      {map, "verkehrsbetriebe", "Third.hof"},
      {map, "Anders", "Stadtwerke.hof"},
      {map, "gemeinsam", "Shared.hof"},
      {map, "", nullptr},
      {map, " \t", nullptr},
      {map, "Nowhere", nullptr},
      {odd, "Pipe", "PipeName.hof"},
      {odd, "Folder", "FolderName.hof"},
  };
  for (const Case& c : cases) {
    const auto hof = depot_in(c.folder, c.depot);
    if (c.found == nullptr) {
      EXPECT_FALSE(hof) << c.depot;
    } else {
      ASSERT_TRUE(hof) << c.depot;
      EXPECT_EQ(hof->path.filename(), c.found) << c.depot;
    }
  }
  EXPECT_EQ(Hof::read_name(odd / "Pipe.hof"), nullptr);
  EXPECT_FALSE(depot_anywhere("  "));
  EXPECT_EQ(ruvo_testing::tree_snapshot(map) + ruvo_testing::tree_snapshot(orig / "HOFs"), before);
}

TEST_F(HofDepot, DepotAnywhereSearchesMapsThenVehiclesOncePerGeneration) {
  write_file(orig / "maps/B/Depot.hof", named_hof("Map B"));
  write_file(orig / "maps/A/Other.hof", named_hof("Map A"));
  write_file(orig / "maps/readme.hof", named_hof("Not a folder"));
  write_file(orig / "Vehicles/Bus/Depot.hof", named_hof("Bus"));
  write_file(orig / "Vehicles/Bus/OnlyBus.hof", named_hof("Bus only"));
  write_file(orig / "HOFs/Shared.hof", named_hof("Shared"));
  ASSERT_EQ(::mkfifo((orig / "maps/A/Fifo.hof").c_str(), 0600), 0);
  fs::create_directories(orig / "Vehicles/Bus/Dir.hof");
  const auto found = [](const char* depot) -> fs::path {
    const auto hof = depot_anywhere(depot);
    return hof ? hof->path : fs::path("<none>");
  };
  EXPECT_EQ(found("Depot"), orig / "maps/B/Depot.hof");
  EXPECT_EQ(found(" bus only "), orig / "Vehicles/Bus/OnlyBus.hof");
  EXPECT_EQ(found("shared"), orig / "HOFs/Shared.hof");  // through the first map folder's list
  EXPECT_EQ(found("Not a folder"), "<none>");
  EXPECT_EQ(found("Fifo"), "<none>");
  EXPECT_EQ(found("Dir"), "<none>");

  // Answers stay until a content change is announced: a file added later is
  // not seen, and a found file that went away is not searched for again.
  EXPECT_EQ(found("Ghost"), "<none>");
  write_file(orig / "maps/A/Ghost.hof", "");
  fs::remove(orig / "maps/B/Depot.hof");
  EXPECT_EQ(found("Ghost"), "<none>");
  EXPECT_EQ(found("Depot"), "<none>");
  ruvo_cfg::content_changed();
  EXPECT_EQ(found("Ghost"), orig / "maps/A/Ghost.hof");
  EXPECT_EQ(found("Depot"), orig / "Vehicles/Bus/Depot.hof");
}

TEST_F(HofDepot, ReadNameFollowsAnnouncedChangesOnly) {
  const fs::path path = orig / "maps/A/Late.hof";
  EXPECT_EQ(Hof::read_name(path), nullptr);
  write_file(path, named_hof("Spät"));
  EXPECT_EQ(Hof::read_name(path), nullptr);
  EXPECT_EQ(Hof::read_name(orig / "maps//A/./Late.hof"), nullptr);  // the same path, written otherwise
  ruvo_cfg::content_changed();
  ASSERT_NE(Hof::read_name(path), nullptr);
  EXPECT_EQ(*Hof::read_name(path), "Spät");
  write_file(path, named_hof("Neu"));
  EXPECT_EQ(*Hof::read_name(path), "Spät");
  EXPECT_EQ(Hof::read_name(path).get(), Hof::read_name(path).get());  // shared, not copied
  ruvo_cfg::content_changed();
  EXPECT_EQ(*Hof::read_name(path), "Neu");
}

}  // namespace
