// Switching mods off and on and removing them: what moves, what stays for
// other maps, archives taken off and mounted again, found content adopted,
// the refusals while an install works, and hand-edited records and links
// that must not reach outside the content folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/core_home.hpp"
#include "install/held_job.hpp"
#include "install/other_launcher.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mod_changes.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;
namespace install = ruvo_launcher_lib::install;
using mods::Mod;
using ruvo_testing::read_file;
using ruvo_testing::tree_snapshot;
using ruvo_testing::write_file;
using Texts = std::vector<std::string>;

// These tests drive the calls that switch, remove, preview and list mods against a temporary
// content folder and a made-up installation, and judge them by what lies on disk afterwards. A
// test writes the files first, then saves a registry whose records describe them, then makes the
// call, since the calls work from the saved record and not from anything the test holds. Refusals
// are compared by their exact text, mostly together with a snapshot of the whole tree taken just
// before, so a half-done change shows up. Later tests add a held install job, a child process
// killed in the middle of a removal, and a content lock held by another launcher.
Mod rec(std::string id, std::string name, Texts paths, bool enabled = true) {
  Mod m;
  m.id = std::move(id);
  m.name = std::move(name);
  m.paths = std::move(paths);
  m.enabled = enabled;
  return m;
}

// The files below a folder with their contents, without the times a folder
// takes from entries renamed through it; the launcher's lock files left out.
std::string files_below(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(e.path(), folder).generic_string();
    // Folders are skipped as well, so an empty folder left behind makes no difference to the
    // result.
    if (!e.is_regular_file() || rel.ends_with(".lock")) continue;
    lines.push_back(rel + " " + read_file(e.path()));
  }
  // A directory iterator gives its entries in no fixed order, so the lines are sorted to make two
  // results comparable.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The members are set up before SetUp runs, so both environment variables already point below t_
// when SetUp asks for the content folder. The job and wait settings belong to the process and not
// to this object, which is why they are reset around each test.
class ModChanges : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    install::reset_for_tests();
    ASSERT_EQ(ruvo_launcher_lib::content_dir(), content_);  // registers the roots
  }
  void TearDown() override {
    install::reset_for_tests();
    // The last test sets the wait to zero. Clearing it here rather than there also covers a test
    // that returned early from a failed ASSERT.
    install::set_change_waits_for_tests(std::nullopt);
    CoreHome::TearDown();
  }
  // Saves the given records as the whole registry; a test calls it again to start over with
  // another list. The ASSERT returns from this helper only, so after a failed save the test is
  // marked as failed but runs on.
  void registry(std::vector<Mod> list) const { ASSERT_TRUE(mods::save(content_, mods::Registry{std::move(list)})); }
  // Loads the registry anew on each call, so it shows what was saved and not what a call returned.
  // The result is empty for an unknown id; tests that dereference it directly rely on the record
  // being there.
  std::optional<Mod> stored(std::string_view id) const {
    for (const Mod& m : mods::load(content_).mods) {
      if (m.id == id) return m;
    }
    return std::nullopt;
  }
  // The folder that takes a switched-off mod's paths. They keep their place relative to the
  // content folder, so maps/Town of the mod town is found at off("town") / "maps/Town".
  fs::path off(std::string_view id) const { return mods::disabled_dir(content_, id); }
  // Writes a map of one tile that names one scenery object, enough for the map to count as a user
  // of that object's folder. A caller can pass several paths joined by line breaks to name more.
  void map_using(const std::string& map, const std::string& sco) const {
    write_file(content_ / "maps" / map / "tile_0_0.map", "[object]\n0\n" + sco + "\n");
  }
  // Turns either outcome into text. A call that should have been refused but went through gives
  // "succeeded: " and the mod's name, so the comparison fails with a readable message.
  std::string failure(const ruvo_cfg::Result<std::string>& r) const { return r ? "succeeded: " + *r : ruvo_cfg::err(r.error()); }
  // Gives an empty string as long as no log has been written, so a search in it simply finds
  // nothing.
  std::string log() const {
    const fs::path p = data() / "launcher.log";
    return fs::exists(p) ? read_file(p) : std::string();
  }

  // Has to stay the first of these members: the paths and variables below are built from it in
  // order of declaration, and are destroyed before it.
  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "content";
  fs::path game_ = ruvo_testing::make_installation(t_ / "RUVO 2");
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv root_env_{"RUVO_ROOT", game_.string()};
};

TEST_F(ModChanges, SwitchingOffKeepsSceneryAnotherMapUsesAndOnBringsTheRestBack) {
  map_using("Town", "Sceneryobjects/Stop/stop.sco");
  // Written with backslashes, unlike the line above. The use must be recognised in this spelling
  // too, or switching Town off would take the stop away from Other.
  map_using("Other", "Sceneryobjects\\Stop\\stop.sco");
  write_file(content_ / "Sceneryobjects" / "Stop" / "stop.sco", "x");
  registry({rec("town", "Town", {"maps/Town", "Sceneryobjects/Stop"})});

  EXPECT_EQ(mods::set_enabled(content_, "town", false), "Town");
  EXPECT_FALSE(fs::exists(content_ / "maps" / "Town"));
  EXPECT_TRUE(fs::exists(off("town") / "maps" / "Town" / "tile_0_0.map"));
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "stop.sco"));
  // The record still lists both paths although only the map moved. Switching on therefore meets a
  // path that never left the content folder and has to accept that.
  EXPECT_EQ(stored("town")->paths, (Texts{"maps/Town", "Sceneryobjects/Stop"}));
  EXPECT_FALSE(stored("town")->enabled);

  EXPECT_EQ(mods::set_enabled(content_, "town", true), "Town");
  EXPECT_TRUE(fs::exists(content_ / "maps" / "Town" / "tile_0_0.map"));
  EXPECT_FALSE(fs::exists(off("town")));
  EXPECT_TRUE(stored("town")->enabled);

  const std::string file = read_file(mods::registry_file(content_));
  EXPECT_EQ(mods::set_enabled(content_, "town", true), "Town");
  EXPECT_EQ(read_file(mods::registry_file(content_)), file) << "nothing is written for the state it has";
}

// The first record holds no map, so its scenery moves along with the bus even though the map Other
// names it; compare the test above, where a mod with a map leaves such a folder behind. The second
// record shows the undo.
TEST_F(ModChanges, ABusModIsNotAnalysedAndAPathInTheWayUndoesTheSwitch) {
  map_using("Other", "Sceneryobjects/Stop/stop.sco");
  write_file(content_ / "Vehicles" / "Bus A" / "a.bus", "x");
  write_file(content_ / "Sceneryobjects" / "Stop" / "stop.sco", "x");
  write_file(content_ / "Vehicles" / "Bus B" / "b.bus", "x");
  write_file(content_ / "Vehicles" / "Bus C" / "c.bus", "x");
  // Takes the place Vehicles/Bus C would move to. Bus B stands before it in the record, so the
  // obstacle belongs to the second path and the whole switch has to be undone.
  write_file(off("blocked") / "Vehicles" / "Bus C", "already here");
  registry({rec("bus", "Bus", {"Vehicles/Bus A", "Sceneryobjects/Stop"}),
            rec("blocked", "Blocked", {"Vehicles/Bus B", "Vehicles/Bus C"})});

  EXPECT_EQ(mods::set_enabled(content_, "bus", false), "Bus");
  EXPECT_TRUE(fs::exists(off("bus") / "Vehicles" / "Bus A" / "a.bus"));
  EXPECT_TRUE(fs::exists(off("bus") / "Sceneryobjects" / "Stop" / "stop.sco"));

  EXPECT_EQ(failure(mods::set_enabled(content_, "blocked", false)), (off("blocked") / "Vehicles" / "Bus C").string() + " is in the way");
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Bus B" / "b.bus")) << "the first path moved back";
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Bus C" / "c.bus"));
  EXPECT_TRUE(stored("blocked")->enabled);
}

TEST_F(ModChanges, AnArchiveIsTakenOffTheRootsAndMountedAgain) {
  const fs::path zip = content_ / "Archives" / "Pack.zip";
  ruvo_testing::ZipWriter().stored("Vehicles/Zed/zed.bus", "[name]\nZed\n").write(zip);
  // SetUp registered the roots before this archive existed, so it has to be mounted here for the
  // lookup below to find the bus.
  ruvo_launcher_lib::mount_archives(content_);
  ASSERT_TRUE(ruvo_cfg::find_in_roots("Vehicles/Zed/zed.bus"));
  registry({rec("pack", "Pack", {"Archives/Pack.zip"})});

  EXPECT_EQ(mods::set_enabled(content_, "pack", false), "Pack");
  // Looked up right after the switch with no mounting in between: the switch itself must drop the
  // archive from the roots, or lookups would still lead to a file that has moved.
  EXPECT_FALSE(ruvo_cfg::find_in_roots("Vehicles/Zed/zed.bus"));
  EXPECT_TRUE(fs::exists(off("pack") / "Archives" / "Pack.zip"));
  EXPECT_FALSE(fs::exists(zip));

  EXPECT_EQ(mods::set_enabled(content_, "pack", true), "Pack");
  EXPECT_TRUE(fs::exists(zip));
  const auto found = ruvo_cfg::find_in_roots("Vehicles/Zed/zed.bus");
  ASSERT_TRUE(found);
  // An archive is a root of its own, so the first half of the result is the path of the zip and
  // not the content folder.
  EXPECT_EQ(found->first, zip);
}

// When both places hold the .hof file, the one in the content folder stays as it is and the mod's
// copy is dropped. Its path leaves the record too: {"HOFs/City.hof", "Vehicles/C"} becomes
// {"Vehicles/C"}, so a later switch or removal of this mod does not take a file that is not its
// own.
TEST_F(ModChanges, SwitchingOnDropsAHofFileTheContentFolderHasMeanwhile) {
  write_file(content_ / "HOFs" / "City.hof", "theirs");
  write_file(off("city") / "HOFs" / "City.hof", "mine");
  write_file(off("city") / "Vehicles" / "C" / "c.bus", "x");
  registry({rec("city", "City", {"HOFs/City.hof", "Vehicles/C"}, false)});

  EXPECT_EQ(mods::set_enabled(content_, "city", true), "City");
  EXPECT_EQ(read_file(content_ / "HOFs" / "City.hof"), "theirs");
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "C" / "c.bus"));
  EXPECT_FALSE(fs::exists(off("city")));
  EXPECT_EQ(stored("city")->paths, Texts{"Vehicles/C"});
}

// An id "found:" plus a path names one entry without a record, and "found-loose:" plus a top
// folder names the files lying directly in it. A change to such an id makes a record first and
// then treats it like any other mod.
TEST_F(ModChanges, FoundContentIsAdoptedAndUnknownIdsAreRefused) {
  write_file(content_ / "Vehicles" / "Bus B" / "b.bus", "x");
  write_file(content_ / "Vehicles" / "loose.cfg", "x");
  registry({});
  const std::string empty = read_file(mods::registry_file(content_));

  EXPECT_EQ(mods::set_enabled(content_, "found-loose:Vehicles", true), "Vehicles (loose files)");
  EXPECT_EQ(read_file(mods::registry_file(content_)), empty) << "a record adopted in its own state is not saved";

  EXPECT_EQ(mods::set_enabled(content_, "found:Vehicles/Bus B", false), "Bus B");
  // The adopted record gets the folder's name as its id, so it is looked up as "Bus B" and no
  // longer by the "found:" id used for the call.
  const auto bus = stored("Bus B");
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->name, "Bus B");
  EXPECT_EQ(bus->paths, Texts{"Vehicles/Bus B"});
  EXPECT_FALSE(bus->enabled);
  EXPECT_TRUE(fs::exists(off("Bus B") / "Vehicles" / "Bus B" / "b.bus"));

  EXPECT_EQ(mods::set_enabled(content_, "found-loose:Vehicles", false), "Vehicles (loose files)");
  // The record names the loose files one by one and not the folder Vehicles, which would claim
  // every bus in it.
  EXPECT_EQ(stored("Vehicles (loose files)")->paths, Texts{"Vehicles/loose.cfg"});

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"found-loose:Nowhere", "no loose files in Nowhere"},
      {"found-loose:Sounds", "no loose files in Sounds"},
      {"found:../x", "../x is not in the content folder"},
      {"found:Vehicles/None", "Vehicles/None is not in the content folder"},
      {"abc", "no mod abc"},
  };
  // Both calls must resolve an id alike and give the same text. None of these ids may be adopted
  // on the way to the refusal.
  for (const auto& [id, text] : refused) {
    EXPECT_EQ(failure(mods::set_enabled(content_, id, false)), text) << id;
    EXPECT_EQ(failure(mods::remove(content_, id)), text) << id;
  }
}

// The mod is switched off when it is removed, so all its folders lie in the disabled folder. Stop
// is also used by the map Other and has to return to the content folder, while Own is named by
// Town's map alone and goes with the mod.
TEST_F(ModChanges, RemovingBringsKeptFoldersBackOrRefusesWithNothingChanged) {
  map_using("Other", "Sceneryobjects/Stop/stop.sco");
  const fs::path dis = off("town");
  write_file(dis / "maps" / "Town" / "tile_0_0.map", "Sceneryobjects/Stop/stop.sco\nSceneryobjects/Own/own.sco\n");
  write_file(dis / "Sceneryobjects" / "Stop" / "stop.sco", "x");
  write_file(dis / "Sceneryobjects" / "Own" / "own.sco", "x");
  // A plain file with the name of the folder that has to come back, so the removal cannot put Stop
  // in its place.
  write_file(content_ / "Sceneryobjects" / "Stop", "in the way");
  registry({rec("town", "Town", {"maps/Town", "Sceneryobjects/Stop", "Sceneryobjects/Own"}, false)});

  const auto preview = mods::remove_preview(content_, "town");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->kept, Texts{"Sceneryobjects/Stop"});

  { const install::ContentLock made(content_, std::chrono::milliseconds(0)); }  // its file is no content
  // Taken after the lock file has been made above; otherwise the file made by the call itself
  // would count as a change.
  const std::string before = tree_snapshot(content_);
  EXPECT_EQ(failure(mods::remove(content_, "town")), (content_ / "Sceneryobjects" / "Stop").string() + " is in the way");
  EXPECT_EQ(tree_snapshot(content_), before);

  // With the obstacle gone the same call succeeds, which shows that the refusal left the record
  // and the disabled files usable.
  fs::remove(content_ / "Sceneryobjects" / "Stop");
  EXPECT_EQ(mods::remove(content_, "town"), "Town");
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "stop.sco"));
  EXPECT_FALSE(fs::exists(dis));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Own"));
  EXPECT_FALSE(stored("town"));
}

// The inbox copy and note of the mod go, nothing else of Mods/installed; a
// folder only its map used goes after the save, and one that cannot be
// deleted is one log line.
TEST_F(ModChanges, RemovingDeletesTheInboxCopyTheNoteAndFreedFolders) {
  // Two paths in one call: the tile names both a scenery object and a spline, and the record below
  // lists neither of their folders.
  map_using("Town", "Sceneryobjects/Extra/x.sco\nSplines/Lane/x.sli");
  write_file(content_ / "Sceneryobjects" / "Extra" / "x.sco", "12345");
  const fs::path elsewhere = t_ / "shared splines";
  write_file(elsewhere / "Lane" / "x.sli", "x");
  // The link can only be made once nothing has its name. Through it Splines/Lane lies outside the
  // content folder, which makes it the freed folder that cannot be deleted.
  fs::remove_all(content_ / "Splines");  // the layout's own folder
  fs::create_directory_symlink(elsewhere, content_ / "Splines");
  write_file(content_ / "Mods" / "installed" / "Town" / "tile_0_0.map", "x");
  write_file(content_ / "Mods" / "installed" / "Other.zip", "x");
  write_file(content_ / "Mods" / ".installed-records" / "Town.txt", "maps/Town\n");
  write_file(content_ / "Mods" / ".installed-records" / "Other.txt", "Vehicles/O\n");
  registry({rec("town", "Town", {"maps/Town"})});
  const std::string outside = tree_snapshot(elsewhere);

  const auto preview = mods::remove_preview(content_, "town");
  ASSERT_TRUE(preview);
  // Neither folder is in the record, which lists maps/Town alone; they come from what the map
  // names and no other map uses.
  EXPECT_EQ(preview->freed, (Texts{"Sceneryobjects/Extra", "Splines/Lane"}));
  // Counts the freed folders only: the five bytes of "12345" in x.sco and the one byte in x.sli.
  // The tile of maps/Town is not part of the sum, and Splines/Lane is counted although its
  // deletion fails later.
  EXPECT_EQ(preview->bytes, 5U + 1U);

  EXPECT_EQ(mods::remove(content_, "town"), "Town");
  EXPECT_FALSE(fs::exists(content_ / "maps" / "Town"));
  EXPECT_FALSE(fs::exists(content_ / "Mods" / "installed" / "Town"));
  EXPECT_FALSE(fs::exists(content_ / "Mods" / ".installed-records" / "Town.txt"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / "installed" / "Other.zip"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / ".installed-records" / "Other.txt"));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Extra"));
  EXPECT_EQ(tree_snapshot(elsewhere), outside);
  const std::string text = log();
  const std::string line = "mods: Splines/Lane, used by Town alone, was not deleted: ";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line), text.rfind(line)) << "one line";
}

// An archive from the inbox is recorded under its mod name but noted and
// kept under its file name: both go with the record, so nothing comes back
// holding what other maps kept, and the poll has nothing to move aside.
TEST_F(ModChanges, RemovingAnInboxArchiveTakesTheNoteAndCopyOfItsFileName) {
  map_using("Other", "Sceneryobjects/Stop/stop.sco");
  map_using("TownMap", "Sceneryobjects/Stop/stop.sco");
  write_file(content_ / "Sceneryobjects" / "Stop" / "stop.sco", "x");
  const fs::path installed = content_ / "Mods" / "installed";
  const fs::path notes = content_ / "Mods" / ".installed-records";
  write_file(installed / "TownMap.zip", "zip");
  // The note is called after the file, TownMap.zip, while the record below is called TownMap, so a
  // search by the record's name alone would miss it.
  write_file(notes / "TownMap.zip.txt", "maps/TownMap\nSceneryobjects/Stop\n");
  // An archive used in place is recorded under its file name: its copy is not Pack's.
  write_file(content_ / "Vehicles" / "P" / "p.bus", "x");
  write_file(content_ / "Vehicles" / "Q" / "q.bus", "x");
  write_file(installed / "Pack.zip", "zip");
  // Pack and Pack.zip are two separate mods here. The copy Pack.zip in the inbox belongs to the
  // second, however close the names are.
  registry({rec("town", "TownMap", {"maps/TownMap", "Sceneryobjects/Stop"}), rec("pack", "Pack", {"Vehicles/Q"}),
            rec("pack zip", "Pack.zip", {"Vehicles/P"})});

  EXPECT_EQ(mods::remove(content_, "town"), "TownMap");
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "stop.sco"));
  EXPECT_FALSE(fs::exists(content_ / "maps" / "TownMap"));
  EXPECT_FALSE(fs::exists(installed / "TownMap.zip"));
  EXPECT_FALSE(fs::exists(notes / "TownMap.zip.txt"));
  Texts ids;
  for (const Mod& m : mods::list(content_)) ids.push_back(m.id);
  // Other and the stop have no record, so they are listed as found content. An entry for TownMap
  // here would mean that its note had survived and turned into a record again, holding the stop.
  EXPECT_EQ(ids, (Texts{"pack", "pack zip", "found:maps/Other", "found:Sceneryobjects/Stop"}));
  EXPECT_EQ(install::uninstall_removed(content_), Texts{});
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "Stop" / "stop.sco"));

  EXPECT_EQ(mods::remove(content_, "pack"), "Pack");
  EXPECT_TRUE(fs::exists(installed / "Pack.zip"));
  EXPECT_EQ(mods::remove(content_, "pack zip"), "Pack.zip");
  EXPECT_FALSE(fs::exists(installed / "Pack.zip"));
}

// The launcher's own files are no found entry to adopt, and stay where they
// are when the record holding them is switched off or removed; a record of
// nothing else can be switched on (an earlier launcher moved such files aside)
// but not off.
TEST_F(ModChanges, TheLaunchersOwnFilesStayWhereTheyAre) {
  // Of all the files written here, only maps/Keys/global.cfg is real mod content. The others are
  // controls and editor files, and Sceneryobjects/Empty holds nothing but an empty folder.
  write_file(content_ / "Inputs" / "profiles" / "A" / "keyboard.cfg", "mine");
  write_file(content_ / "Inputs" / "keyboard.cfg", "live");
  write_file(content_ / "maps" / "Haselmark" / "ailists_#user.cfg", "edits");
  fs::create_directories(content_ / "Sceneryobjects" / "Empty" / "x");
  write_file(content_ / "maps" / "Keys" / "global.cfg", "map");
  write_file(off("relic") / "Inputs" / "profiles" / "B" / "keyboard.cfg", "aside");
  registry({rec("keys", "Keys", {"maps/Keys", "Inputs/keyboard.cfg"}), rec("relic", "profiles", {"Inputs/profiles/B"}, false)});

  const std::string not_a_mod =
      " is not a mod: it is empty or holds only the launcher's own files (controls, saves, editor files), which stay "
      "where they are";
  (void)mods::list(content_);  // makes the registry's lock file
  // Both lock files must exist before the snapshot, or the first refusal that makes one would look
  // like a change to the content.
  write_file(content_ / ".content-change.lock", "");  // and the lock of changes, which a refusal may take
  const std::string before = tree_snapshot(content_);
  for (const std::string rel : {"Inputs/profiles", "Inputs/keyboard.cfg", "maps/Haselmark", "Sceneryobjects/Empty"}) {
    EXPECT_EQ(failure(mods::set_enabled(content_, "found:" + rel, false)), rel + not_a_mod);
    EXPECT_EQ(failure(mods::remove(content_, "found:" + rel)), rel + not_a_mod);
  }
  // Inputs/keyboard.cfg does lie loose in Inputs, but it is the launcher's own and does not count,
  // so the folder has no loose files to offer.
  EXPECT_EQ(failure(mods::remove(content_, "found-loose:Inputs")), "no loose files in Inputs");
  EXPECT_EQ(tree_snapshot(content_), before);

  // The record of keys mixes a map with the live controls. Only the map moves or is deleted;
  // keyboard.cfg stays with its contents through both calls and does not make them fail.
  EXPECT_EQ(mods::set_enabled(content_, "keys", false), "Keys");
  EXPECT_TRUE(fs::exists(off("keys") / "maps" / "Keys" / "global.cfg"));
  EXPECT_EQ(read_file(content_ / "Inputs" / "keyboard.cfg"), "live");
  EXPECT_EQ(mods::remove(content_, "keys"), "Keys");
  EXPECT_FALSE(fs::exists(off("keys")));
  EXPECT_EQ(read_file(content_ / "Inputs" / "keyboard.cfg"), "live");

  // Switching on is allowed for a record of own files alone because it brings them back to where
  // they belong. From then on nothing of it may move, so switching off is refused, and removing
  // drops the record but leaves the file.
  EXPECT_EQ(mods::set_enabled(content_, "relic", true), "profiles");
  EXPECT_EQ(read_file(content_ / "Inputs" / "profiles" / "B" / "keyboard.cfg"), "aside");
  EXPECT_EQ(failure(mods::set_enabled(content_, "relic", false)), "profiles" + not_a_mod);
  EXPECT_EQ(mods::remove(content_, "relic"), "profiles");
  EXPECT_EQ(read_file(content_ / "Inputs" / "profiles" / "B" / "keyboard.cfg"), "aside");
  EXPECT_EQ(read_file(content_ / "Inputs" / "profiles" / "A" / "keyboard.cfg"), "mine");
  EXPECT_FALSE(stored("relic"));
}

TEST_F(ModChanges, WhileAnInstallWorksChangesAreRefusedAndThePreviewAnswers) {
  write_file(content_ / "Vehicles" / "A" / "a.bus", "x");
  registry({rec("a", "A", {"Vehicles/A"})});
  std::mutex lock;
  std::condition_variable wake;
  bool open = false;
  // The job's work is replaced by a function that waits for open, which keeps the install under
  // way for as long as the checks below need. It refers to the three locals above, so the job must
  // end before they do.
  const auto job = install::start(content_, std::nullopt, t_ / "source", install::InstallMode::Auto, false,
                                  [&](install::Job& j, const fs::path&, const std::optional<fs::path>&) -> ruvo_cfg::Result<void> {
                                    j.state("copying", "held");
                                    std::unique_lock hold(lock);
                                    wake.wait(hold, [&] { return open; });
                                    return {};
                                  });
  const std::string busy = "an install is under way: wait for it to end";
  // Use EXPECT and not ASSERT until the job is released: an early return would destroy the locals
  // the job is still waiting on.
  EXPECT_EQ(failure(mods::set_enabled(content_, "a", false)), busy);
  EXPECT_EQ(failure(mods::remove(content_, "a")), busy);
  // The preview only reads, so a running install does not stop it.
  EXPECT_TRUE(mods::remove_preview(content_, "a"));
  {
    // Set under the mutex, so the change cannot fall between the job's check of open and its wait,
    // where the notification would be lost.
    const std::lock_guard hold(lock);
    open = true;
  }
  wake.notify_all();
  ruvo_launcher_test::wait_ended(*job);

  {
    // The install lock taken by someone else refuses too, without waiting.
    const std::lock_guard running(install::RUNNING);
    // This thread holds the lock itself, so a call that waited for it would never return. Getting
    // the refusal at all shows that the lock is only tried.
    EXPECT_EQ(failure(mods::set_enabled(content_, "a", false)), busy);
  }
  EXPECT_EQ(mods::set_enabled(content_, "a", false), "A");
  EXPECT_TRUE(fs::exists(off("a") / "Vehicles" / "A" / "a.bus"));
}

// Hand-edited records and links never reach past the content folder, and the
// original installation is never written.
TEST_F(ModChanges, RecordsAndLinksCannotReachOutside) {
  const fs::path outside = t_ / "outside";
  write_file(outside / "keep.txt", "x");
  write_file(outside / "Vehicles" / "x" / "x.bus", "x");
  const std::string outside_before = tree_snapshot(outside);
  const std::string game_before = tree_snapshot(game_);

  fs::create_directories(content_ / "Vehicles");
  // Here the mod's own path is the link. The removal succeeds and must not follow the link into
  // the folder outside, whose files are compared below.
  fs::create_directory_symlink(outside, content_ / "Vehicles" / "Linked");
  registry({rec("l", "Linked", {"Vehicles/Linked"})});
  EXPECT_EQ(mods::remove(content_, "l"), "Linked");
  EXPECT_FALSE(mods::remove_in::here(content_ / "Vehicles" / "Linked"));
  EXPECT_EQ(tree_snapshot(outside), outside_before);

  write_file(content_ / "Vehicles" / "A" / "a.bus", "x");
  // Each record with a bad path has the good path Vehicles/A before it, so the paths must all be
  // checked before the first one moves. An empty text means that only the refusal counts, not its
  // wording. With backslashes read as separators, Vehicles\..\..\x climbs out of the content
  // folder and ends at x beside it.
  const std::vector<std::pair<Mod, std::string>> bad = {
      {rec("m", "M", {"Vehicles/A", "../outside"}), "refused \"../outside\": it is not a plain path inside the content folder"},
      {rec("m", "M", {"Vehicles/A", "/etc"}), "refused \"/etc\": it is not a plain path inside the content folder"},
      {rec("m", "M", {"Vehicles/A", "Vehicles\\..\\..\\x"}), ""},
      {rec("../../x", "M", {"Vehicles/A"}), "no mod ../../x"},
  };
  for (const auto& [mod, text] : bad) {
    registry({mod});
    // Taken after the registry was saved, since each round writes a different one.
    const std::string before = tree_snapshot(content_);
    for (bool removing : {false, true}) {
      const auto r = removing ? mods::remove(content_, mod.id) : mods::set_enabled(content_, mod.id, false);
      ASSERT_FALSE(r) << mod.paths.back();
      if (!text.empty()) EXPECT_EQ(ruvo_cfg::err(r.error()), text);
      EXPECT_EQ(tree_snapshot(content_), before) << mod.paths.back();
    }
  }
  EXPECT_EQ(tree_snapshot(outside), outside_before);

  // A note called "...txt" comes back as a record named "..".
  registry({});
  write_file(content_ / "Mods" / ".installed-records" / "...txt", "Vehicles/A\n");
  // Joined to Mods/installed, the name ".." would mean Mods itself. This file would then be
  // deleted along with the rest of that folder, so it shows whether the name was used as a path.
  write_file(content_ / "Mods" / "installed" / "Kept" / "k.txt", "x");
  const auto listed = mods::list(content_);
  // Looked up by name because the id given to a record made from a note is not fixed by this test.
  const auto dots = std::find_if(listed.begin(), listed.end(), [](const Mod& m) { return m.name == ".."; });
  ASSERT_NE(dots, listed.end());
  EXPECT_EQ(mods::remove(content_, dots->id), "..");
  EXPECT_FALSE(fs::exists(content_ / "Vehicles" / "A"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / "installed" / "Kept" / "k.txt"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / ".installed-records" / "...txt"));
  EXPECT_TRUE(fs::exists(mods::registry_file(content_)));
  EXPECT_EQ(tree_snapshot(game_), game_before);
}

// A top folder linked out of the content folder (here into the original
// installation): a switch or removal through it would move or delete the
// installation's own files. Both refuse, naming the link, and the record stays.
TEST_F(ModChanges, NothingIsSwitchedOrRemovedThroughALinkOutOfTheContentFolder) {
  // The link takes the place of the whole top folder, so it lies above the mod's path. In the test
  // before, the path itself was the link and could be removed; here anything done below Vehicles
  // would happen in the installation.
  fs::remove_all(content_ / "Vehicles");
  fs::create_directory_symlink(game_ / "Vehicles", content_ / "Vehicles");
  registry({rec("dx4", "Brakel_DX4", {"Vehicles/Brakel_DX4"})});
  const std::string game_before = tree_snapshot(game_);
  const std::string refusal = (content_ / "Vehicles").string() + " is a link to " + (game_ / "Vehicles").string() +
                              ", outside the content folder; nothing is changed through it";
  EXPECT_EQ(failure(mods::set_enabled(content_, "dx4", false)), refusal);
  EXPECT_EQ(failure(mods::remove(content_, "dx4")), refusal);
  ASSERT_TRUE(stored("dx4"));
  EXPECT_TRUE(stored("dx4")->enabled);
  EXPECT_EQ(tree_snapshot(game_), game_before);
}

// A removal killed anywhere leaves a whole mod or none: the next start's
// clean-up puts back what a removal had moved aside before the registry was
// saved, and finishes one killed after.
TEST_F(ModChanges, ARemovalKilledAnywhereIsUndoneOrFinishedByTheNextStart) {
  // Names the step at which the child is killed, which occurrence of that step it is, and whether
  // the mod has to be gone after the clean-up.
  struct Kill {
    const char* step;
    int nth;
    bool removed;
  };
  // The mod has two paths, an inbox copy and a note, four things to move aside, so the kills at
  // "moved" 1 and 4 stand for the start and the end of that phase. Saving the registry is the
  // turning point: killed before it the mod comes back whole, killed at "saved" or during the
  // deletions it must be gone.
  for (const Kill& kill : {Kill{"moved", 1, false}, Kill{"moved", 4, false}, Kill{"saved", 1, true},
                           Kill{"deleted", 2, true}}) {
    SCOPED_TRACE(std::string(kill.step) + " " + std::to_string(kill.nth));
    write_file(content_ / "maps" / "Town" / "global.cfg", "town");
    write_file(content_ / "Vehicles" / "Bus" / "bus.bus", "bus");
    write_file(content_ / "Mods" / "installed" / "Town" / "tile_0_0.map", "inbox copy");
    write_file(content_ / "Mods" / ".installed-records" / "Town.txt", "maps/Town\nVehicles/Bus\n");
    registry({rec("town", "Town", {"maps/Town", "Vehicles/Bus"}), rec("other", "Other", {"Vehicles/Other"})});
    write_file(content_ / "Vehicles" / "Other" / "o.bus", "other");
    // Taken once the files of both mods are in place, because the undone removals are compared
    // with this whole state.
    const std::string whole = files_below(content_);

    // The removal runs in a child so that SIGKILL ends it as a crash would, with no destructor or
    // undo code running. The hook is set in the child's memory only, so the clean-up in this
    // process runs without it.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      int seen = 0;
      mods::set_removal_hook_for_tests([&](std::string_view step) {
        if (step == kill.step && ++seen == kill.nth) ::raise(SIGKILL);
      });
      (void)mods::remove(content_, "town");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that never reached the step exits normally, and the check fails here instead of
    // letting a complete removal pass for an interrupted one.
    ASSERT_TRUE(WIFSIGNALED(status));

    (void)install::cleanup_stale(data(), content_);
    // The folder for things moved aside has to be gone in both outcomes, whether its contents went
    // back or were deleted.
    EXPECT_FALSE(fs::exists(content_ / "Mods" / ".removing"));
    EXPECT_TRUE(stored("other"));
    EXPECT_EQ(read_file(content_ / "Vehicles" / "Other" / "o.bus"), "other");
    if (kill.removed) {
      EXPECT_FALSE(stored("town"));
      for (const char* gone : {"maps/Town", "Vehicles/Bus", "Mods/installed/Town", "Mods/.installed-records/Town.txt"}) {
        EXPECT_FALSE(fs::exists(content_ / gone)) << gone;
      }
    } else {
      ASSERT_TRUE(stored("town"));
      EXPECT_TRUE(stored("town")->enabled);
      EXPECT_EQ(files_below(content_), whole);
    }
    // Empties what this round wrote, so the next kill starts from the same state; write_file and
    // registry fill it again.
    fs::remove_all(content_ / "maps" / "Town");
    fs::remove_all(content_ / "Vehicles");
    fs::remove_all(content_ / "Mods");
  }
}

// Another launcher process changing the mods holds the content lock: a switch
// or removal here waits for it, then refuses without touching anything.
TEST_F(ModChanges, ChangesWaitForAnotherLauncherAndThenRefuse) {
  write_file(content_ / "Vehicles" / "A" / "a.bus", "x");
  registry({rec("a", "A", {"Vehicles/A"})});
  // Without a wait the refusal comes at once; the wait itself is not measured here.
  install::set_change_waits_for_tests(std::chrono::milliseconds(0));
  {
    ruvo_launcher_test::OtherLauncher other(content_);
    ASSERT_TRUE(other.held());
    // Taken while the other launcher already holds the lock, so whatever taking it left in the
    // folder is part of both snapshots.
    const std::string before = tree_snapshot(content_);
    const std::string busy =
        "another Kelvara launcher is changing the mods of this content folder: try again when it has finished";
    EXPECT_EQ(failure(mods::set_enabled(content_, "a", false)), busy);
    EXPECT_EQ(failure(mods::remove(content_, "a")), busy);
    EXPECT_EQ(tree_snapshot(content_), before);
  }
  // The other launcher let go at the end of the block, and the same removal now goes through on
  // the record the refusals left alone.
  EXPECT_EQ(mods::remove(content_, "a"), "A");
  EXPECT_FALSE(fs::exists(content_ / "Vehicles" / "A"));
}

}  // namespace
