/*
 * Checks the registry of content roots and the lookups that run across it. Roots are searched in
 * registry order, and a generation count rises with changes so that cached folder listings are
 * read again. Lookups ignore letter case and answer with the names on disk, so these tests need a
 * file system that tells case apart. The registry is shared by the whole process, which is why the
 * fixture resets it around each test.
 */
#include "ruvo_cfg/content_roots.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vfs/content_fixture.hpp"
#include "ruvo_cfg/listing.hpp"
#include "ruvo_cfg/walk.hpp"

namespace {

using content_test::ContentTest;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

using ContentRootsTest = ContentTest;

TEST_F(ContentRootsTest, RegistryKeepsOneEntryPerPath) {
  // Later counts are taken relative to this one, so the test does not depend on where counting
  // starts.
  const auto g0 = ruvo_cfg::content_generation();
  ruvo_cfg::add_content_root("/r/content");
  // The trailing slash makes it the same path, so neither the list nor the count moves.
  ruvo_cfg::add_content_root("/r/content/");
  EXPECT_EQ(ruvo_cfg::content_roots(), Paths{"/r/content"});
  EXPECT_EQ(ruvo_cfg::content_generation(), g0 + 1);

  ruvo_cfg::add_content_root("/r/orig");
  ruvo_cfg::add_content_root_before("/r/a.zip", "/r//orig");
  // An unknown anchor is no error: the root goes to the end of the list.
  ruvo_cfg::add_content_root_before("/r/b.zip", "/r/unregistered");
  ruvo_cfg::add_content_root_before("/r/./a.zip", "/r/content");  // already there: nothing
  EXPECT_EQ(ruvo_cfg::content_roots(), (Paths{"/r/content", "/r/a.zip", "/r/orig", "/r/b.zip"}));
  // Three of the four calls changed the list, taking the count from g0 + 1 to g0 + 4.
  EXPECT_EQ(ruvo_cfg::content_generation(), g0 + 4);

  ruvo_cfg::remove_content_root("/r/a.zip/");
  EXPECT_EQ(ruvo_cfg::content_roots(), (Paths{"/r/content", "/r/orig", "/r/b.zip"}));
  EXPECT_EQ(ruvo_cfg::content_generation(), g0 + 5);
}

TEST_F(ContentRootsTest, RemovingAnUnregisteredRootStillAnnouncesAChange) {
  files(tmp.path(), {"a.cfg"});
  // This lookup caches a listing without b.cfg, so the file written next stays unseen until the
  // count moves.
  EXPECT_TRUE(ruvo_cfg::candidates_in_dir(tmp.path(), "b.cfg").empty());
  files(tmp.path(), {"b.cfg"});
  const auto g0 = ruvo_cfg::content_generation();
  ruvo_cfg::remove_content_root("/never/registered");
  EXPECT_EQ(ruvo_cfg::content_generation(), g0 + 1);
  EXPECT_EQ(ruvo_cfg::candidates_in_dir(tmp.path(), "b.cfg"), std::vector<std::string>{"b.cfg"});
}

TEST_F(ContentRootsTest, WalkTriesEveryNameOfTheKey) {
  files(tmp.path(), {"Maps/other.txt", "maps/MapA/global.cfg"});
  const std::string_view components[] = {"MAPS", "mapa", "GLOBAL.CFG"};
  // "MAPS" fits both Maps and maps, and only the second holds mapa. The walk must try the next
  // name when one leads nowhere, not settle for the first match.
  EXPECT_EQ(ruvo_cfg::walk::resolve_existing(tmp.path(), components), tmp / "maps/MapA/global.cfg");
  const std::string_view missing[] = {"maps", "nothing"};
  EXPECT_EQ(ruvo_cfg::walk::resolve_existing(tmp.path(), missing), std::nullopt);
}

TEST_F(ContentRootsTest, WalkClimbsNoHigherThanTheRoot) {
  const fs::path root = tmp / "root";
  // The same file name at both levels shows which folder the walk ended in.
  files(tmp.path(), {"x", "root/x", "root/sub/y", "free/z"});
  ruvo_cfg::add_content_root(root);
  const std::string_view up_x[] = {"..", "X"};
  // At a registered root ".." stays put, so the answer is root/x although tmp/x exists too.
  EXPECT_EQ(ruvo_cfg::walk::resolve_existing(root, up_x), root / "x");
  const std::string_view up_up_x[] = {"..", "..", "x"};
  // The first ".." climbs from sub to the root, the second has no effect.
  EXPECT_EQ(ruvo_cfg::walk::resolve_existing(root / "sub", up_up_x), root / "x");
  // Under no root, ".." climbs freely.
  EXPECT_EQ(ruvo_cfg::walk::resolve_existing(tmp / "free", up_x), tmp / "x");
}

TEST_F(ContentRootsTest, AGameFolderInTheCaseOnDisk) {
  files(tmp.path(), {"Maps/Town/global.cfg", "maps/Other/global.cfg", "VEHICLES/x.bus", "weather/a.rwt"});
  // Every spelling of a name, the exact one first; the name as written when there is none.
  EXPECT_EQ(ruvo_cfg::walk::spellings(tmp.path(), "maps"), (Paths{tmp / "maps", tmp / "Maps"}));
  // No name is spelled exactly so, which leaves byte order: "Maps" before "maps".
  EXPECT_EQ(ruvo_cfg::walk::spellings(tmp.path(), "MAPS"), (Paths{tmp / "Maps", tmp / "maps"}));
  EXPECT_EQ(ruvo_cfg::walk::spellings(tmp.path(), "Vehicles"), Paths{tmp / "VEHICLES"});
  // A path comes back although nothing is there, so an answer does not prove that the folder
  // exists.
  EXPECT_EQ(ruvo_cfg::walk::spellings(tmp.path(), "Fonts"), Paths{tmp / "Fonts"});

  struct Case {
    const char* relative;
    fs::path answer;
  };
  const Case cases[] = {
      {"Weather", tmp / "weather"},
      {"Vehicles/New", tmp / "VEHICLES/New"},               // created below the folder that is there
      {"maps/town/TTData", tmp / "Maps/Town/TTData"},       // through the spelling that holds the map
      {"maps/other/global.cfg", tmp / "maps/Other/global.cfg"},
      {"Fonts/a/b", tmp / "Fonts/a/b"},                     // nothing there: as written
      {"", tmp.path()},
  };
  for (const Case& c : cases) EXPECT_EQ(ruvo_cfg::walk::as_on_disk(tmp.path(), c.relative), c.answer) << c.relative;
}

TEST_F(ContentRootsTest, LookupsAcrossRoots) {
  const fs::path content = tmp / "content";
  const fs::path orig = tmp / "orig";
  files(content, {"Sounds/Foo.cfg", "Sounds/new.wav"});
  files(orig, {"sounds/foo.cfg", "sounds/old.wav", "maps/A/x.map"});
  // The order of these two calls decides which root wins when both hold a name.
  ruvo_cfg::add_content_root(content);
  ruvo_cfg::add_content_root(orig);

  EXPECT_EQ(ruvo_cfg::content_dirs("SOUNDS"), (Paths{content / "Sounds", orig / "sounds"}));
  // The original's foo.cfg hides behind the content folder's Foo.cfg.
  const Paths merged = ruvo_cfg::read_dir_merged("sounds");
  // Must stop the test on failure, since the lines below slice and index the result.
  ASSERT_EQ(merged.size(), 3u);
  // Order within one root is left open; what counts is that the first root's files come before the
  // second's.
  EXPECT_THAT(Paths(merged.begin(), merged.begin() + 2),
              ::testing::UnorderedElementsAre(content / "Sounds/Foo.cfg", content / "Sounds/new.wav"));
  EXPECT_EQ(merged[2], orig / "sounds/old.wav");
  // Accepts backslashes and any letter case; the answer pairs the root with the full path as
  // spelled on disk.
  const auto found = ruvo_cfg::find_in_roots("Maps\\a\\X.MAP");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, orig);
  EXPECT_EQ(found->second, orig / "maps/A/x.map");
  EXPECT_EQ(ruvo_cfg::find_in_roots("maps\\B"), std::nullopt);
}

TEST_F(ContentRootsTest, MirroredDirs) {
  const fs::path content = tmp / "content";
  const fs::path orig = tmp / "orig";
  files(content, {"Maps/A/x"});
  files(orig, {"maps/a/y", "maps/B/z"});
  ruvo_cfg::add_content_root(content);
  ruvo_cfg::add_content_root(orig);
  // A registered root that is absent from disk adds nothing to the answers.
  ruvo_cfg::add_content_root(tmp / "missing");

  // The path below its owning root is looked up again in every root, so maps/a also finds Maps/A.
  EXPECT_EQ(ruvo_cfg::mirrored_dirs(orig / "maps/a"), (Paths{content / "Maps/A", orig / "maps/a"}));
  EXPECT_EQ(ruvo_cfg::mirrored_dirs(orig / "maps/B"), Paths{orig / "maps/B"});
  // A root itself has nothing below it to look up and is mirrored by all roots that exist.
  EXPECT_EQ(ruvo_cfg::mirrored_dirs(orig), (Paths{content, orig}));
  // A path under no root comes back unchanged as the only answer, and so does one that no root
  // holds, as in the next check.
  EXPECT_EQ(ruvo_cfg::mirrored_dirs(tmp / "elsewhere"), Paths{tmp / "elsewhere"});
  EXPECT_EQ(ruvo_cfg::mirrored_dirs(orig / "maps/none"), Paths{orig / "maps/none"});
}

}  // namespace
