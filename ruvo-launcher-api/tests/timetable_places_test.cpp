// Where the timetable editor may write: the file-name rule, the test of where
// a path lies, and the marked copies it makes in the content folder.
#include <gtest/gtest.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_testing/zip_writer.hpp"
#include "timetable_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
namespace tte = ruvo_launcher_api::timetable;
using nlohmann::json;

// These tests call the editor's path rules directly, below the commands. A map's path becomes a
// `Place`, which tells the launcher's own folders (`ours`) from the game's (`original`);
// `ensure_writable_tt` takes that place and a timetable folder and answers where to write, making
// a marked copy when the folder cannot be changed where it is. Names are checked by `file_name_ok`
// and locations by `within`. Where a test changes folders or roots between lookups, it drops the
// cached listings before the next one.
TEST(TimetableFileNames, OnEverySystemTheGameRunsOn) {
  for (const char* good : {"Line 5", "N5.night", "123", "COM", "COM0", "LPT10", "Ä-Linie", "icon.x y"}) {
    EXPECT_TRUE(tte::file_name_ok(good)) << good;
  }
  // Device names are refused in either case and also before an extension, even with a blank
  // between, as in "con .x". COM0 and LPT10 above pass because the reserved numbers run from 1 to
  // 9. The escapes are control characters, one of them two bytes long in UTF-8, and a byte that is
  // not UTF-8 at all.
  for (const char* bad : {"", "x.", "x ", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a|b", "tab\there",
                          "\x7f", "\xc2\x85", "COM1", "lpt9.ttl", "con .x", "AUX", "nul", "Prn.txt", "\xff"}) {
    EXPECT_FALSE(tte::file_name_ok(bad)) << bad;
  }
}

TEST(TimetableFileNames, WithinTakesLinksAndPathsNotThereYet) {
  ruvo_testing::TempDir t;
  fs::create_directories(t / "real" / "content");
  fs::create_symlink(t / "real", t / "link");
  // The last folders do not exist, so the link has to be resolved in the part of the path that
  // does.
  EXPECT_TRUE(tte::within(t / "link" / "content" / "maps" / "X" / "TTData", t / "real" / "content"));
  EXPECT_TRUE(tte::within(t / "real" / "content", t / "link" / "content"));
  EXPECT_FALSE(tte::within(t / "real", t / "real" / "content"));
  // Compared by whole folder names: "contents" begins with "content" but is a sibling.
  EXPECT_FALSE(tte::within(t / "real" / "contents", t / "real" / "content"));
}

class TimetablePlaces : public TimetableHome {
 protected:
  // An error is recorded and an empty place returned, since gtest's ASSERT macros work only in
  // functions returning void. The test runs on after it.
  tte::Place place(const std::string& map = timetable_fixture::kHaselmark) {
    auto p = tte::Place::of(map);
    EXPECT_TRUE(p) << (p ? "" : p.error());
    return p ? *p : tte::Place{};
  }
  tte::Writable writable(const tte::Place& p, const fs::path& folder) {
    auto w = tte::ensure_writable_tt(p, folder);
    EXPECT_TRUE(w) << (w ? "" : w.error());
    return w ? *w : tte::Writable{};
  }
};

TEST_F(TimetablePlaces, PlaceOfAMap) {
  // Doubled slashes, backslashes and a "." in the middle are evened out. A "." at the start is
  // refused, as the last of the bad paths below shows.
  const tte::Place p = place("maps//Haselmark\\./global.cfg");
  EXPECT_EQ(p.map_rel, fs::path("maps/Haselmark"));
  EXPECT_TRUE(fs::equivalent(p.map_dir, haselmark()));
  EXPECT_TRUE(p.original(haselmark() / "TTData"));
  EXPECT_FALSE(p.ours(haselmark() / "TTData"));
  EXPECT_TRUE(p.ours(copy() / "TTData"));  // not there yet
  for (const std::string bad : {"global.cfg", "/maps/Haselmark/global.cfg", "maps/../Haselmark/global.cfg",
                                "../maps/Haselmark/global.cfg", "./maps/Haselmark/global.cfg"}) {
    auto refused = tte::Place::of(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), bad + " is not a map file");
  }
}

TEST_F(TimetablePlaces, ContentFolderInsideTheGameFolder) {
  ruvo_testing::ScopedEnv inside{"RUVO_CONTENT", (game_ / "kelvara").string()};
  // Called once the variable is set, so that nothing looked up under the former content folder is
  // used again.
  forget_everything();
  const tte::Place p = place();
  EXPECT_TRUE(p.ours(game_ / "kelvara" / "maps" / "Haselmark" / "TTData"));
  // Lies under the game folder too, but the content folder wins; otherwise the launcher would
  // refuse to write to its own files.
  EXPECT_FALSE(p.original(game_ / "kelvara" / "x"));
  EXPECT_TRUE(p.original(haselmark() / "TTData"));
  EXPECT_FALSE(p.original(t_ / "elsewhere"));
}

TEST_F(TimetablePlaces, CopiesOfTheBaseAndOfAScenario) {
  const tte::Place p = place();
  const std::string before = ruvo_testing::tree_snapshot(game_);
  // A leftover staging folder of an interrupted copy goes first.
  ruvo_testing::write_file(copy() / "TTData.kelvara-partial" / "half.ttl", "half");

  const tte::Writable base = writable(p, haselmark() / "TTData");
  EXPECT_FALSE(base.in_place);
  EXPECT_EQ(base.folder, copy() / "TTData");
  EXPECT_EQ(ruvo_testing::read_file(base.folder / "5.ttl"), ruvo_testing::read_file(haselmark() / "TTData" / "5.ttl"));
  EXPECT_EQ(ruvo_testing::read_file(base.folder / ".kelvara-ttdata-copy"),
            "TTData copied by the Kelvara launcher's timetable editor; its reset deletes this folder\n");
  // The copy takes the files of the folder and no sub-folders.
  EXPECT_FALSE(fs::exists(base.folder / "sub"));
  EXPECT_FALSE(fs::exists(copy() / "TTData.kelvara-partial"));
  EXPECT_FALSE(fs::exists(copy() / "Chrono.cfg"));  // never for the base

  ruvo_cfg::content_changed();
  // Given the copy itself, the function makes no second one and answers that it can be written in
  // place.
  const tte::Writable again = writable(p, copy() / "TTData");
  EXPECT_TRUE(again.in_place);
  EXPECT_EQ(again.folder, copy() / "TTData");

  const tte::Writable summer = writable(p, haselmark() / "chrono" / "Summer" / "TTData");
  EXPECT_EQ(summer.folder, copy() / "chrono" / "Summer" / "TTData");
  EXPECT_TRUE(fs::exists(summer.folder / "S1.ttl"));
  // Marks the Chrono.cfg as copied, separately from the TTData marker, because a scenario folder
  // may hold files of the player's.
  EXPECT_EQ(ruvo_testing::read_file(copy() / "chrono" / "Summer" / ".kelvara-chrono-cfg-copy"), "1");
  const fs::path cfg = copy() / "chrono" / "Summer" / "Chrono.cfg";
  EXPECT_EQ(ruvo_testing::read_file(cfg), ruvo_testing::read_file(haselmark() / "chrono" / "Summer" / "Chrono.cfg"));
  // Once: a second copy of the scenario (its TTData gone) leaves the Chrono.cfg there.
  ruvo_testing::write_file(cfg, "mine");
  fs::remove_all(summer.folder);
  writable(p, haselmark() / "chrono" / "Summer" / "TTData");
  EXPECT_EQ(ruvo_testing::read_file(cfg), "mine");
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before);
}

TEST_F(TimetablePlaces, NoTimetableAZipAndALinkIntoTheGame) {
  // No TTData anywhere: an empty marked folder.
  content::MapFolder bare;
  bare.folder = "Leer";
  bare.global.name = "Leer";
  content::write_map(game_, bare);
  const tte::Place leer = place("maps/Leer/global.cfg");
  const tte::Writable empty = writable(leer, leer.map_dir / "TTData");
  EXPECT_EQ(empty.folder, content_ / "maps" / "Leer" / "TTData");
  EXPECT_TRUE(fs::exists(empty.folder / ".kelvara-ttdata-copy"));

  // A map in a zip of Archives is materialised as a real marked copy.
  ruvo_testing::ZipWriter zip;
  zip.stored("maps/Gepackt/global.cfg", content::global_text({.name = "Gepackt"}))
      .stored("maps/Gepackt/TTData/Z.ttl", content::line_file_text({"Z", true, 0, {}}));
  fs::create_directories(content_ / "Archives");
  zip.write(content_ / "Archives" / "gepackt.zip");
  forget_everything();
  const tte::Place packed = place("maps/Gepackt/global.cfg");
  // Makes sure the map really comes from the zip; the checks below would prove nothing about
  // archives if it were found as a plain folder.
  ASSERT_TRUE(ruvo_cfg::vfs::archive_of(packed.map_dir)) << packed.map_dir;
  const tte::Writable unpacked = writable(packed, packed.map_dir / "TTData");
  // An archive lies in the content folder but its entries cannot be written, so a real folder has
  // to be made beside it.
  EXPECT_FALSE(unpacked.in_place);
  EXPECT_EQ(unpacked.folder, content_ / "maps" / "Gepackt" / "TTData");
  EXPECT_EQ(ruvo_testing::read_file(unpacked.folder / "Z.ttl"), content::line_file_text({"Z", true, 0, {}}));

  // A content map folder that is a link into the game folder.
  content::MapFolder linked;
  linked.folder = "Verlinkt";
  linked.global.name = "Verlinkt";
  content::write_timetable(content::write_map(game_, linked) / "TTData", {});
  // By its path this map is in the content folder, but the link leads writes into the game folder;
  // hence the refusal below, which depends on resolving links first.
  fs::create_symlink(game_ / "maps" / "Verlinkt", content_ / "maps" / "Verlinkt");
  ruvo_cfg::content_changed();
  const tte::Place through = place("maps/Verlinkt/global.cfg");
  // Called directly, because the `writable` helper records any error as a test failure.
  auto refused = tte::ensure_writable_tt(through, through.map_dir / "TTData");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "its copy would go into the RUVO 2 folder");
}

}  // namespace
