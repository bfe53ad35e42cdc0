// Sharing maps' HOF files with every bus: the offers and their cache, a map's
// copies with its mod, the player's picked files, and the refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/core_home.hpp"
#include "install/held_job.hpp"
#include "install/other_launcher.hpp"
#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "ruvo_launcher_lib/install/hof_sync.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace hof_sync = ruvo_launcher_lib::hof_sync;
namespace install = ruvo_launcher_lib::install;
namespace content = ruvo_testing::content;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

content::AiGroupSpec group(std::string name, std::string hof) {
  return content::AiGroupSpec{std::move(name), std::move(hof), false, {"Vehicles/Bus/bus.bus"}, {}};
}

// A map folder with a global file and AI groups naming these HOF texts.
fs::path map_with(const fs::path& root, const std::string& folder, const std::vector<std::string>& hofs) {
  content::MapFolder m;
  m.folder = folder;
  m.global.name = folder;
  std::vector<content::AiGroupSpec> groups;
  // One group for each text, named G0, G1 and so on, so equal texts still give separate groups.
  for (std::size_t i = 0; i < hofs.size(); ++i) groups.push_back(group("G" + std::to_string(i), hofs[i]));
  m.ailists = groups;
  return content::write_map(root, m);
}

// The search goes on one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Content folder and installation lie side by side under one temporary folder. A test first lays
// out its files, then calls ready(), then shares. TearDown compares the installation with the
// snapshot from ready(), so every test that calls it also shows that the installation was left
// alone.
class HofSync : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    // The jobs and the remembered scan belong to the process, not to the fixture; without these
    // resets a test could be answered from an earlier test's folders.
    install::reset_for_tests();
    hof_sync::forget_scan_for_tests();
    ruvo_testing::make_installation(game_);
    content::write_map(game_, content::MapFolder{.folder = "Base", .global = {.name = "Base"}});
    // A map folder without global.cfg is not taken for a map: the Nowhere it names must not turn
    // up among the warnings. town() puts the same trap into the content folder.
    write_file(game_ / "maps" / "OnlyGame" / "ailists.cfg", content::ailists_text({group("G", "Nowhere")}));
    write_file(game_ / "HOFs" / "game-shared.hof", content::hof_text("ByName"));
  }
  void TearDown() override {
    // A test that failed early may leave a job held. Its worker waits on held_, a member of this
    // fixture, so it has to be let go before the fixture is destroyed.
    gate_open();
    install::reset_for_tests();
    hof_sync::forget_scan_for_tests();
    hof_sync::set_before_rename_hook_for_tests(nullptr);
    install::set_change_waits_for_tests(std::nullopt);
    // Empty when the test never called ready(); there is nothing to compare then.
    if (!game_before_.empty()) EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_before_) << "the installation was written";
    CoreHome::TearDown();
  }

  // Lays the content folder out and keeps the installation's snapshot.
  void ready() {
    // The layout and the announcement come before the snapshot, so only what happens after ready()
    // can show up as a difference. Maps that a test adds later may need a content_changed() of
    // their own.
    ASSERT_TRUE(ruvo_launcher_lib::content_dir());
    ruvo_cfg::content_changed();
    game_before_ = ruvo_testing::tree_snapshot(game_);
  }

  std::string log() const {
    const fs::path p = data() / "launcher.log";
    return fs::exists(p) ? read_file(p) : std::string();
  }

  // The town map: three spellings of Town (in its folder), Lake by a name
  // entry of lk.hof, one shared by stem, one shared in the game by name entry,
  // one nobody has.
  void town() {
    // The first three texts all come down to the depot Town. The last one is empty, names no depot
    // and must give neither an offer nor a warning.
    const fs::path town = map_with(content_, "Town", {"Vehicles/Citybus/Town.hof", "town.HOF", " TOWN ", "Lake",
                                                      "Shared1", "ByName", "Gone", ""});
    write_file(town / "Town.hof", content::hof_text("Town"));
    write_file(town / "lk.hof", content::hof_text("Lake"));
    // The text inside names a different depot, so Shared1 can be matched only by the stem of the
    // file name.
    write_file(content_ / "HOFs" / "Shared1.hof", content::hof_text("whatever"));
    write_file(content_ / "maps" / "NoGlobal" / "ailists.cfg", content::ailists_text({group("G", "Nowhere")}));
  }

  // A job that works until the test opens the gate.
  std::shared_ptr<install::Job> held_job() { return held_.start(content_, t_ / "src"); }
  void gate_open() { held_.release(); }

  // The order matters: the paths are built from t_, and the variables from the paths. held_ stands
  // last and is therefore destroyed first.
  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "C";
  fs::path game_ = t_ / "RUVO 2";
  ruvo_testing::ScopedEnv env_c_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv env_g_{"RUVO_ROOT", game_.string()};
  std::string game_before_;
  ruvo_launcher_test::HeldJobs held_;
};

// The group says only "Gone"; the warning adds the .hof ending.
const std::string kGone = "Town: the HOF file 'Gone.hof' it needs isn't installed.";

TEST_F(HofSync, OffersWhatNoSharedFolderHoldsOncePerName) {
  town();
  ready();
  const hof_sync::Offers first = hof_sync::offers();
  // One offer for the whole map. Shared1 and ByName are left out because a shared folder already
  // holds them, one in the content and one in the game; Gone has no file to offer and becomes a
  // warning.
  ASSERT_EQ(first.offers.size(), 1u);
  EXPECT_EQ(first.offers[0].map, "Town");
  // Three spellings of Town give one file. The order is neither that of the groups, where Town
  // comes first, nor that of the byte values, where a capital T sorts before a small l.
  EXPECT_EQ(first.offers[0].files, (std::vector<std::string>{"lk.hof", "Town.hof"}));
  EXPECT_EQ(hof_sync::to_json(first.offers[0]).dump(), R"({"map":"Town","files":["lk.hof","Town.hof"]})");
  EXPECT_EQ(first.warnings, std::vector<std::string>{kGone});
  EXPECT_EQ(count_of(log(), "maps: HOF sync warning: " + kGone), 1u) << log();

  // Nothing changed: the cache answers and nothing is logged again.
  const hof_sync::Offers second = hof_sync::offers();
  EXPECT_EQ(second.warnings, first.warnings);
  EXPECT_EQ(second.offers[0].files, first.offers[0].files);
  EXPECT_EQ(count_of(log(), "HOF sync warning"), 1u);
}

TEST_F(HofSync, ASharedFolderInAnyLetterCaseIsWatched) {
  fs::rename(game_ / "HOFs", game_ / "hofs");  // as a copy from another disk named it
  town();
  ready();
  // This call fills the cache. Without it the later call would have to scan anyway and would not
  // show that the folder is watched.
  ASSERT_EQ(hof_sync::offers().offers.size(), 1u);
  // A shared file put there by hand, announced to nobody: the next offers see it.
  write_file(game_ / "hofs" / "Town.hof", content::hof_text("Town"));
  write_file(game_ / "hofs" / "lk.hof", content::hof_text("Lake"));
  // The test itself has just written into the installation, so the snapshot is taken anew;
  // TearDown would otherwise report these two files.
  game_before_ = ruvo_testing::tree_snapshot(game_);
  EXPECT_TRUE(hof_sync::offers().offers.empty());
}

TEST_F(HofSync, DuringAnInstallTheCacheAnswers) {
  town();
  ready();
  {
    // With an install under way and no earlier scan to fall back on, the answer is empty although
    // Town has files to offer.
    auto job = held_job();
    EXPECT_TRUE(hof_sync::offers().offers.empty()) << "nothing scanned yet";
  }
  gate_open();
  // With the job let go and the jobs reset, the next call scans and fills the cache that the
  // second half relies on.
  install::reset_for_tests();
  EXPECT_EQ(hof_sync::offers().offers.size(), 1u);
  // Must come before the next held_job(): with the gate open the worker could pass "copying"
  // between two polls of start(), which would then wait without end.
  held_.hold_again();
  auto job = held_job();
  // Written while the job is held: its missing file must not show in the warnings below, which
  // still come from the earlier scan.
  map_with(content_, "Later", {"Missing2"});
  const hof_sync::Offers during = hof_sync::offers();
  EXPECT_EQ(during.offers.size(), 1u);
  EXPECT_EQ(during.warnings, std::vector<std::string>{kGone});
  // Offers can be answered from the cache, but sharing writes files, so it is refused while the
  // install runs.
  EXPECT_EQ(hof_sync::share_map_hofs("Town").error().text(),
            "a mod is being installed; share the HOF files once it is done");
  gate_open();
  // Waiting for the job's final state alone would not do, since its worker may still hold the
  // install lock and the offers could come from the cache once more.
  ruvo_launcher_test::wait_ended(*job);
  // One for Gone in Town, one for Missing2 in Later.
  EXPECT_EQ(hof_sync::offers().warnings.size(), 2u) << "the new map is scanned once the install ended";
}

TEST_F(HofSync, SharingAMapCopiesItsFilesAndRecordsThemWithItsMod) {
  town();
  ready();
  // An unknown map gives 0 and no error. The next call finds Town as "town", so letter case does
  // not matter; the log line keeps the spelling of the caller.
  EXPECT_EQ(hof_sync::share_map_hofs("Nowhere").value(), 0u);
  EXPECT_EQ(hof_sync::share_map_hofs("town").value(), 2u);
  EXPECT_EQ(read_file(content_ / "HOFs" / "Town.hof"), content::hof_text("Town"));
  EXPECT_EQ(read_file(content_ / "HOFs" / "lk.hof"), content::hof_text("Lake"));
  const auto registry = ruvo_launcher_lib::mods::load(content_);
  // The owner is looked up by one of the copied files and must then list the other one too: both
  // copies belong to the same mod entry.
  const auto owner = std::find_if(registry.mods.begin(), registry.mods.end(), [](const auto& m) {
    return std::find(m.paths.begin(), m.paths.end(), "HOFs/lk.hof") != m.paths.end();
  });
  ASSERT_NE(owner, registry.mods.end());
  EXPECT_NE(std::find(owner->paths.begin(), owner->paths.end(), "HOFs/Town.hof"), owner->paths.end());
  EXPECT_NE(log().find("maps: shared 2 HOF file(s) of town with every bus in " + (content_ / "HOFs").string()),
            std::string::npos);
  // The copies now lie in a shared folder, so the map has nothing left to offer and the cached
  // offer must be gone.
  EXPECT_TRUE(hof_sync::offers().offers.empty());
  EXPECT_EQ(hof_sync::share_map_hofs("Town").value(), 0u) << "all shared already";
}

TEST_F(HofSync, AnotherDepotUnderTheSameFileNameIsLeftAlone) {
  // The map needs two depots. The shared r1.hof holds the depot Other, so Ring's own r1.hof cannot
  // go under that name, while Stadt.hof is free to be copied.
  const fs::path ring = map_with(content_, "Ring", {"Ring", "Stadt"});
  write_file(ring / "r1.hof", content::hof_text("Ring"));
  write_file(ring / "Stadt.hof", content::hof_text("Stadt"));
  write_file(content_ / "HOFs" / "r1.hof", content::hof_text("Other"));
  ready();
  auto shared = hof_sync::share_map_hofs("Ring");
  ASSERT_FALSE(shared);
  // An error does not mean that nothing happened: the text counts the one file that was copied,
  // and that file stays.
  EXPECT_EQ(shared.error().text(), "Ring: shared 1; HOFs/r1.hof already holds another depot");
  EXPECT_EQ(read_file(content_ / "HOFs" / "r1.hof"), content::hof_text("Other"));
  EXPECT_TRUE(fs::exists(content_ / "HOFs" / "Stadt.hof"));
}

TEST_F(HofSync, AMapInAnArchiveRecordsTheArchiveAsOwner) {
  fs::create_directories(content_ / "Archives");
  ruvo_testing::ZipWriter()
      .stored("maps/Arch/global.cfg", content::global_text({.name = "Arch"}))
      .stored("maps/Arch/ailists.cfg", content::ailists_text({group("G", "Arch")}))
      .stored("maps/Arch/Arch.hof", content::hof_text("Arch"))
      .write(content_ / "Archives" / "Town.zip");
  ready();
  EXPECT_EQ(hof_sync::offers().offers.at(0).map, "Arch");
  EXPECT_EQ(hof_sync::share_map_hofs("Arch").value(), 1u);
  const auto registry = ruvo_launcher_lib::mods::load(content_);
  // The map has no folder of its own in the content, so its mod is recognised by the path of the
  // archive; the copied HOF file must be listed in the same entry.
  const auto owner = std::find_if(registry.mods.begin(), registry.mods.end(), [](const auto& m) {
    return std::find(m.paths.begin(), m.paths.end(), "Archives/Town.zip") != m.paths.end();
  });
  ASSERT_NE(owner, registry.mods.end());
  EXPECT_NE(std::find(owner->paths.begin(), owner->paths.end(), "HOFs/Arch.hof"), owner->paths.end());
}

TEST_F(HofSync, PickedFilesAreCopiedOnceAndEveryOtherFileIsNamed) {
  ready();
  write_file(t_ / "pick" / "new.hof", content::hof_text("New"));
  write_file(t_ / "pick" / "new2.hof", content::hof_text("New2"));
  write_file(t_ / "pick" / "x.txt", "text");
  write_file(content_ / "HOFs" / "present.hof", content::hof_text("Present"));
  write_file(t_ / "pick" / "present.hof", content::hof_text("Another"));
  // Opening a fifo for reading blocks until somebody writes to it, so an add that opened this file
  // like any other would hang the test.
  ASSERT_EQ(::mkfifo((t_ / "pick" / "fifo.hof").c_str(), 0644), 0);
  fs::create_directories(t_ / "pick" / "dir.hof");
  // The target does not exist: the link has a name ending in .hof but nothing to read behind it.
  fs::create_symlink(t_ / "pick" / "nothing", t_ / "pick" / "dangling.hof");

  // present.hof is taken already, with other content. It is neither replaced nor counted, and it
  // does not make the call fail.
  EXPECT_EQ(hof_sync::add_shared_hofs({t_ / "pick" / "new.hof", t_ / "pick" / "present.hof"}).value(), 1u);
  EXPECT_EQ(read_file(content_ / "HOFs" / "present.hof"), content::hof_text("Present"));
  // One wrong file does not stop the rest: new2.hof is still copied and counted, though the call
  // as a whole reports an error.
  EXPECT_EQ(hof_sync::add_shared_hofs({t_ / "pick" / "new2.hof", t_ / "pick" / "present.hof", t_ / "pick" / "x.txt"})
                .error()
                .text(),
            "files added: 1, already there: 1; x.txt is not a .hof file");
  EXPECT_EQ(hof_sync::add_shared_hofs({}).error().text(), "no HOF files were selected");
  const std::string odd = hof_sync::add_shared_hofs({t_ / "pick" / "fifo.hof", t_ / "pick" / "dir.hof",
                                                     t_ / "pick" / "dangling.hof", fs::path("/")})
                              .error()
                              .text();
  // Only the start is compared exactly, and the loop looks for fragments, because the reason after
  // each colon is left open. The root folder has no last part to name it by, so it appears as "/".
  EXPECT_TRUE(odd.starts_with("files added: 0, already there: 0; couldn't add fifo.hof: ")) << odd;
  for (const char* part : {"couldn't add dir.hof: ", "couldn't add dangling.hof: ", "/ has no file name"}) {
    EXPECT_NE(odd.find(part), std::string::npos) << part << " in " << odd;
  }
  EXPECT_FALSE(fs::exists(content_ / "HOFs" / "fifo.hof"));
}

TEST_F(HofSync, TheOriginalInstallationAsContentFolderIsNeverWritten) {
  town();
  // From here on both variables name the same folder.
  ruvo_testing::ScopedEnv same("RUVO_CONTENT", game_.string());
  map_with(game_, "GameTown", {"Missing"});
  // Called after GameTown is written, so the snapshot includes that map and TearDown shows that
  // the refused calls added nothing.
  ready();
  write_file(t_ / "a.hof", content::hof_text("A"));
  // GameTown needs a file that nobody has, which would normally give a warning; here the check is
  // left out altogether.
  const hof_sync::Offers none = hof_sync::offers();
  EXPECT_TRUE(none.offers.empty());
  EXPECT_TRUE(none.warnings.empty());
  const std::string refusal = "the writable content folder is the original RUVO folder; HOF files were not copied";
  EXPECT_EQ(hof_sync::share_map_hofs("GameTown").error().text(), refusal);
  EXPECT_EQ(hof_sync::add_shared_hofs({t_ / "a.hof"}).error().text(), refusal);
}

TEST_F(HofSync, ALinkedSharedFolderOutsideIsRefused) {
  town();
  ready();
  write_file(t_ / "outside" / "keep.txt", "kept");
  const std::string outside_before = ruvo_testing::tree_snapshot(t_ / "outside");
  // The real folder laid out by ready() gives way to a link that leads out of the content folder;
  // a copy through it would land in outside.
  fs::remove_all(content_ / "HOFs");
  fs::create_directory_symlink(t_ / "outside", content_ / "HOFs");
  ruvo_cfg::content_changed();
  write_file(t_ / "a.hof", content::hof_text("A"));
  const std::string text = "the shared HOFs folder is outside the writable content folder";
  const std::string shared = hof_sync::share_map_hofs("Town").error().text();
  // Searched for rather than compared as a whole, since Town has a second file to share and the
  // text may go on.
  EXPECT_NE(shared.find("couldn't share Town.hof with every bus: " + text), std::string::npos) << shared;
  EXPECT_NE(hof_sync::add_shared_hofs({t_ / "a.hof"}).error().text().find(text), std::string::npos);
  EXPECT_EQ(ruvo_testing::tree_snapshot(t_ / "outside"), outside_before);
}

TEST_F(HofSync, UnreadableOrHugeAiListsGiveOnlyTheirWarning) {
  ready();
  const fs::path huge = map_with(content_, "Huge", {"X"});
  // 100 MiB, made by lengthening the file without writing data; that is above the limit of 64 MiB
  // named in the warning.
  ASSERT_EQ(::truncate((huge / "ailists.cfg").c_str(), off_t{100} << 20), 0);
  const fs::path garbage = map_with(content_, "Garbage", {"X"});
  // The length is given because the text holds a NUL byte, at which a plain literal would end. No
  // group can be read from it, so this map gives no warning.
  write_file(garbage / "ailists.cfg", std::string("\xff\xfe\x00[\x01\x02", 6));
  ruvo_cfg::content_changed();
  const hof_sync::Offers got = hof_sync::offers();
  EXPECT_TRUE(got.offers.empty());
  EXPECT_EQ(got.warnings, std::vector<std::string>{"Huge: couldn't read ailists.cfg: the file is larger than 64 MiB"});
}

// Another launcher process changing the mods (removing the map's mod, say)
// holds the content lock: sharing waits for it, then refuses and copies
// nothing, so no copy joins a mod that is being removed.
TEST_F(HofSync, SharingWaitsForAnotherLauncherChangingTheMods) {
  town();
  ready();
  write_file(t_ / "pick" / "new.hof", content::hof_text("New"));
  // No waiting at all, so the refusals come at once instead of holding up the test; nullopt
  // further down takes this setting back.
  install::set_change_waits_for_tests(std::chrono::milliseconds(0));
  {
    // Holds the content lock until the end of this block. If it had not got the lock, the refusals
    // below would prove nothing, hence the ASSERT.
    ruvo_launcher_test::OtherLauncher other(content_);
    ASSERT_TRUE(other.held());
    const std::string busy =
        "another Kelvara launcher is changing the mods of this content folder: try again when it has finished";
    const auto shared = hof_sync::share_map_hofs("Town");
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().text(), busy);
    const auto added = hof_sync::add_shared_hofs({t_ / "pick" / "new.hof"});
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(), busy);
    EXPECT_FALSE(fs::exists(content_ / "HOFs" / "Town.hof"));
    EXPECT_FALSE(fs::exists(content_ / "HOFs" / "new.hof"));
  }
  install::set_change_waits_for_tests(std::nullopt);
  // The same call succeeds once the lock is free, and still finds both files to copy: the refused
  // attempt left nothing behind.
  EXPECT_EQ(hof_sync::share_map_hofs("Town").value(), 2u);
}

// A launcher killed while it writes a shared file leaves no file under the
// name, so the next copy is not taken for "already there".
TEST_F(HofSync, AKillDuringACopyLeavesNoFileUnderItsName) {
  ready();
  const pid_t child = ::fork();
  if (child == 0) {
    // Set after the fork, so only the child has the hook; the parent's copy further down runs
    // normally. It kills the child just before the rename, the last moment at which the final name
    // must not exist yet.
    hof_sync::set_before_rename_hook_for_tests([](const fs::path&) { ::raise(SIGKILL); });
    (void)hof_sync::copy_to_shared(content_, "k.hof", std::string(1 << 20, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the hook never ran, the child would reach _exit(0) and the test would stop here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(fs::exists(content_ / "HOFs" / "k.hof"));
  const auto again = hof_sync::copy_to_shared(content_, "k.hof", "full");
  // Two layers: the Result tells whether the copy failed, the optional inside it whether a file
  // was written. A name already taken gives success with an empty optional, as the last line
  // shows.
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, "HOFs/k.hof");
  EXPECT_EQ(read_file(content_ / "HOFs" / "k.hof"), "full");
  EXPECT_FALSE(hof_sync::copy_to_shared(content_, "k.hof", "other").value()) << "never replaced";
}

TEST(HofSyncNames, DepotNamesAndRelativePaths) {
  // Only the last part of the path counts, with either kind of slash; blanks around it and the
  // ending in any letter case are dropped. ".hof" therefore leaves an empty name.
  for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
           {"Vehicles/Citybus/Town.HOF", "Town"}, {" a\\b\\c.hof ", "c"}, {"plain", "plain"}, {".hof", ""}, {"  ", ""}}) {
    EXPECT_EQ(hof_sync::depot_name(text), name) << text;
  }
  // Doubled and closing slashes are dropped before the root is taken off. A path outside the root
  // only loses its leading slash.
  EXPECT_EQ(hof_sync::relative("/c//maps/Town/", "/c"), "maps/Town");
  EXPECT_EQ(hof_sync::relative("/elsewhere/x", "/c"), "elsewhere/x");
}

}  // namespace
