/*
 * Checks how a path written in a game file, with backslashes and any letter case, becomes a real
 * path below the registered content roots. Roots form layers in the order they were added, so each
 * test lays out small folder trees, registers them and compares the resolved path. The roots, the
 * mounts and the answers kept from earlier look-ups outlive a single call, so the tests reset them
 * or announce changes with content_changed(). The vehicle tests cover the guard that keeps two
 * different buses under one folder name from being mixed.
 */
#include "ruvo_cfg/resolve_path.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "vfs/content_fixture.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

using content_test::ContentTest;
namespace fs = std::filesystem;
using ruvo_cfg::resolve_path;

// Mounts belong to the process, not to the fixture, so they are dropped here before the base class
// cleans up; otherwise a later test would still see this one's archives.
class ResolvePathTest : public ContentTest {
 protected:
  void TearDown() override {
    ruvo_cfg::vfs::reset_mounts();
    ContentTest::TearDown();
  }
};

// Roots "content" then "orig" below a fresh folder; base and answer are
// relative to that folder.
struct TwoRootCase {
  const char* what;
  // Files to create below each root. An empty list still gives an existing, empty root.
  std::vector<const char*> content;
  std::vector<const char*> orig;
  const char* base;
  const char* game_path;
  // Expected path in its on-disk spelling. When nothing matches, the parts that exist take the
  // disk's spelling and the rest stays as asked.
  const char* answer;
};

// Each file holds its own relative path as content. The root is created last and explicitly
// because an empty list writes no file that would bring it into being.
void lay_out(const fs::path& root, const std::vector<const char*>& rels) {
  for (const char* rel : rels) ruvo_testing::write_file(root / rel, rel);
  fs::create_directories(root);
}

TEST_F(ResolvePathTest, TwoRoots) {
  // Vehicle folders are compared by the definition files in them. With Other.bus in content and
  // Bus.bus in orig the sets differ, so orig's model.cfg wins and content's serves only as a last
  // resort. Without a definition in content, or with bus.BUS against Bus.bus, the content copy
  // wins. For the climb case, the first ".." goes from orig/maps to orig and the other two have no
  // effect, which gives orig/x.cfg.
  const TwoRootCase cases[] = {
      {"the content copy lies over the original's",
       {"maps/MapA/tex/a.dds"}, {"maps/MapA/tex/a.dds"},
       "orig/maps/MapA", "tex\\a.dds", "content/maps/MapA/tex/a.dds"},
      {"a file only the original has",
       {"maps/MapA/other.dds"}, {"maps/MapA/tex/a.dds"},
       "orig/maps/MapA", "tex\\a.dds", "orig/maps/MapA/tex/a.dds"},
      {"a base in the content folder falls back to the original",
       {"maps/MapA/x"}, {"maps/MapA/tex/a.dds"},
       "content/maps/MapA", "tex\\a.dds", "orig/maps/MapA/tex/a.dds"},
      {"the content copy wins when the original lacks the pack",
       {"Vehicles/Bus/Model/model.cfg", "Vehicles/Bus/Bus.bus"}, {"maps/MapA/global.cfg", "Vehicles/Other/o.bus"},
       "orig/maps/MapA", "..\\..\\Vehicles\\Bus\\Model\\model.cfg", "content/Vehicles/Bus/Model/model.cfg"},
      {"the original's copy when the content pack defines another bus",
       {"Vehicles/Bus/Other.bus", "Vehicles/Bus/Model/model.cfg"}, {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Model/model.cfg"},
       "orig/Vehicles/Bus", "Model\\model.cfg", "orig/Vehicles/Bus/Model/model.cfg"},
      {"the other bus's file only where the original has none",
       {"Vehicles/Bus/Other.bus", "Vehicles/Bus/Model/model.cfg"}, {"Vehicles/Bus/Bus.bus"},
       "orig/Vehicles/Bus", "Model\\model.cfg", "content/Vehicles/Bus/Model/model.cfg"},
      {"a repaint without definitions lies over the pack",
       {"Vehicles/Bus/Texture/t.dds"}, {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Texture/t.dds"},
       "orig/Vehicles/Bus", "texture\\T.dds", "content/Vehicles/Bus/Texture/t.dds"},
      {"a patch defining the same bus lies over the pack",
       {"Vehicles/Bus/bus.BUS", "Vehicles/Bus/Texture/t.dds"}, {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Texture/t.dds"},
       "orig/Vehicles/Bus", "Texture\\t.dds", "content/Vehicles/Bus/Texture/t.dds"},
      {"backslashes, a drive and the wrong letter case",
       {"Texture/x.dds"}, {"maps/MapA/tex/a.dds"},
       "orig", "C:\\MAPS\\mapa\\TEX\\A.DDS", "orig/maps/MapA/tex/a.dds"},
      {"a name written in another code page",
       {}, {"maps/MapA/M\xD1\x8Cller.bmp"},
       "orig/maps/MapA", "M\xC3\xBCller.bmp", "orig/maps/MapA/M\xD1\x8Cller.bmp"},
      {"missing everywhere: the names that exist as on disk",
       {}, {"maps/MapA/Texture/y.dds"},
       "orig/maps/MapA", "texture\\x.dds", "orig/maps/MapA/Texture/x.dds"},
      {"a climb stops at the base's root",
       {}, {"x.cfg", "maps/m"},
       "orig/maps", "..\\..\\..\\x.cfg", "orig/x.cfg"},
      {"Maps and maps side by side: the exact spelling first",
       {}, {"Maps/A/x.txt", "maps/A/y.txt"},
       "orig", "maps\\A\\y.txt", "orig/maps/A/y.txt"},
      {"Maps and maps side by side: the other spelling when the first lacks the file",
       {}, {"Maps/A/x.txt", "maps/A/y.txt"},
       "orig", "maps\\A\\x.txt", "orig/Maps/A/x.txt"},
      {"Maps and maps side by side: neither spelling asked for",
       {}, {"Maps/A/x.txt", "maps/A/y.txt"},
       "orig", "MAPS\\a\\Y.TXT", "orig/maps/A/y.txt"},
  };
  for (const TwoRootCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Roots from the previous case point into a temporary folder that is already deleted, and they
    // would rank before the new ones.
    ruvo_cfg::reset_content_roots();
    const ruvo_testing::TempDir dir;
    lay_out(dir / "content", c.content);
    lay_out(dir / "orig", c.orig);
    // Order matters: the root added first is the upper layer.
    ruvo_cfg::add_content_root(dir / "content");
    ruvo_cfg::add_content_root(dir / "orig");
    // The base only says where the name is relative to; the answer may lie in the other root, as
    // when a base in orig yields a content path.
    EXPECT_EQ(resolve_path(dir / c.base, c.game_path), dir / c.answer);
  }
}

// The content folder is on disk but not registered, so its only-here.dds must not be found. The
// answer is then the plain join of base and name, not an error.
TEST_F(ResolvePathTest, NoLayersWithOneRootOrNone) {
  lay_out(tmp / "content", {"maps/A/only-here.dds"});
  lay_out(tmp / "orig", {"maps/A/a.dds"});
  lay_out(tmp / "free", {"x/y.cfg", "z.cfg"});
  ruvo_cfg::add_content_root(tmp / "orig");
  EXPECT_EQ(resolve_path(tmp / "orig/maps/A", "only-here.dds"), tmp / "orig/maps/A/only-here.dds");
  // Outside every root ".." climbs freely.
  EXPECT_EQ(resolve_path(tmp / "free/x", "..\\Z.CFG"), tmp / "free/z.cfg");
}

// A miss is remembered. Writing new.cfg does not alter the answer by itself; only
// content_changed() makes the resolver look at the disk again.
TEST_F(ResolvePathTest, NewFileFoundOnlyAfterContentChanged) {
  lay_out(tmp / "orig", {"maps/A/x.cfg"});
  ruvo_cfg::add_content_root(tmp / "orig");
  const fs::path base = tmp / "orig/maps/A";
  EXPECT_EQ(resolve_path(base, "NEW.CFG"), base / "NEW.CFG");
  lay_out(tmp / "orig", {"maps/A/new.cfg"});
  // Still the old spelling although new.cfg now exists, because nobody has announced the change
  // yet. Code that adds files has to make that call.
  EXPECT_EQ(resolve_path(base, "NEW.CFG"), base / "NEW.CFG");
  ruvo_cfg::content_changed();
  EXPECT_EQ(resolve_path(base, "NEW.CFG"), base / "new.cfg");
}

// The verdict on whether two packs are the same bus is tied to the content generation too. At
// first content's Bus has no definition and counts as a repaint; once Other.bus arrives, its set
// {other.bus} differs from {bus.bus} and orig's texture is used.
TEST_F(ResolvePathTest, PackGuardFollowsTheContentGeneration) {
  lay_out(tmp / "content", {"Vehicles/Bus/Texture/t.dds"});
  lay_out(tmp / "orig", {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Texture/t.dds"});
  ruvo_cfg::add_content_root(tmp / "content");
  ruvo_cfg::add_content_root(tmp / "orig");
  const fs::path base = tmp / "orig/Vehicles/Bus";
  EXPECT_EQ(resolve_path(base, "Texture\\t.dds"), tmp / "content/Vehicles/Bus/Texture/t.dds");

  // Another bus installed under the same folder name must not mix into this one.
  lay_out(tmp / "content", {"Vehicles/Bus/Other.bus"});
  ruvo_cfg::content_changed();
  EXPECT_EQ(resolve_path(base, "Texture\\t.dds"), tmp / "orig/Vehicles/Bus/Texture/t.dds");
}

// An archive in the Archives folder is a root like any other: its files lie
// over the original's, and the guard judges its packs the same way.
TEST_F(ResolvePathTest, MountedArchiveIsALayerBetweenContentAndOriginal) {
  const fs::path zip = tmp / "content/Archives/pack.zip";
  fs::create_directories(zip.parent_path());
  ruvo_testing::ZipWriter()
      .stored("MyPack/Vehicles/Bus/Texture/t.dds", "zip")
      .stored("MyPack/Vehicles/Coach/Coach.bus", "zip")
      .stored("MyPack/Vehicles/Coach/Model/model.cfg", "zip")
      .stored("MyPack/maps/MapA/tile.map", "zip")
      .write(zip);
  lay_out(tmp / "orig", {"Vehicles/Bus/Bus.bus", "Vehicles/Bus/Texture/t.dds", "Vehicles/Coach/Bus.bus",
                         "Vehicles/Coach/Model/model.cfg", "maps/MapA/global.cfg"});
  ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(zip));
  ruvo_cfg::add_content_root(tmp / "content");
  ruvo_cfg::add_content_root(tmp / "orig");
  // Inserted before orig, which gives the order content, archive, orig.
  ruvo_cfg::add_content_root_before(zip, tmp / "orig");

  // The MyPack folder does not appear in the answer: paths below the zip start at the content
  // folders inside it.
  EXPECT_EQ(resolve_path(tmp / "orig/maps/MapA", "TILE.MAP"), zip / "maps/MapA/tile.map");
  // The archive's Bus folder has no definition file, so it overlays the original like a repaint.
  EXPECT_EQ(resolve_path(tmp / "orig/Vehicles/Bus", "texture\\t.dds"), zip / "Vehicles/Bus/Texture/t.dds");
  // The archive's Coach defines another bus than the original's Coach.
  EXPECT_EQ(resolve_path(tmp / "orig/Vehicles/Coach", "Model\\model.cfg"), tmp / "orig/Vehicles/Coach/Model/model.cfg");
  // A base inside the archive falls through to lower layers just as a base in a real folder does.
  EXPECT_EQ(resolve_path(zip / "maps/MapA", "global.cfg"), tmp / "orig/maps/MapA/global.cfg");
}

// Names come back in lower case, so sets from differently spelled packs can be compared directly.
// d.cfg has the wrong extension, and e.bus is left out because it is a folder.
TEST_F(ResolvePathTest, PackageDefinitionsAreVehicleFilesOnly) {
  lay_out(tmp / "root", {"vehicles/BUS/A.BUS", "vehicles/BUS/b.rvh", "vehicles/BUS/c.zug", "vehicles/BUS/d.cfg",
                         "vehicles/BUS/e.bus/inside"});
  EXPECT_EQ(ruvo_cfg::package_definitions(tmp / "root", "Vehicles/Bus"),
            (std::set<std::string>{"a.bus", "b.rvh", "c.zug"}));
  // A pack that does not exist gives an empty set, the same as a pack without definitions.
  EXPECT_TRUE(ruvo_cfg::package_definitions(tmp / "root", "Vehicles/None").empty());
}

// A pack is reported only if the path lies in a root, its first folder is Vehicles in any case,
// something follows the pack name, and no root has that pack. The name is returned as the path
// spells it.
TEST_F(ResolvePathTest, MissingVehiclePack) {
  lay_out(tmp / "content", {"vehicles/PRESENT/x.bus"});
  lay_out(tmp / "orig", {"Vehicles/Lost/Model/x.cfg"});
  ruvo_cfg::add_content_root(tmp / "content");
  ruvo_cfg::add_content_root(tmp / "orig");
  struct Case {
    fs::path path;
    // Empty when the path does not point into a missing pack.
    std::optional<std::string> pack;
  };
  const Case cases[] = {
      {tmp / "orig/Vehicles/Pack/Model/x.cfg", "Pack"},
      {tmp / "orig/VEHICLES/Pack/x.cfg", "Pack"},
      {tmp / "orig/Vehicles/Present/x.cfg", std::nullopt},  // the content folder has it, in another case
      {tmp / "orig/Vehicles/Pack", std::nullopt},           // only two names
      {tmp / "orig/maps/Pack/x", std::nullopt},
      {tmp / "elsewhere/Vehicles/Pack/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ruvo_cfg::missing_vehicle_pack(c.path), c.pack) << c.path;
}

}  // namespace
