// Whole install jobs with the real pipeline: a generated installation, a
// content folder, mods made by the test, and a probe that fakes free space.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "install/pipeline_fixture.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
namespace mods = ruvo_launcher_lib::mods;
using install::InstallMode;
using install::Progress;
using ruvo_launcher_test::has_line;
using ruvo_launcher_test::kPipeGiB;
using ruvo_launcher_test::record_paths;
using ruvo_testing::write_file;

}  // namespace

TEST_F(InstallPipeline, ModsOfEveryLayout) {
  // Spelled with a capital M, while the last case brings Vehicles/metroliner; that case depends on
  // this folder being here.
  write_file(content_ / "Vehicles" / "Metroliner" / "metroliner.bus", "old");
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below the source
    std::string name;                // the source's name; ".zip" makes an archive
    bool inbox;
    std::string plan_line;
    std::string summary;
    std::vector<std::string> recorded;
    std::vector<std::string> present;  // content-relative paths that must be there afterwards
  };
  // The cases share one content folder and run in this order. Sizes are rounded up: the first case
  // holds 17 + 23 = 40 bytes and is reported as 1 KB. Summary and record can differ, as for the
  // pack, which reports Sceneryobjects but records Sceneryobjects/Trees, so that the record claims
  // just what it brought. Paints without their bus end as done with no record, since they only
  // wait in Mods/waiting.
  const std::vector<Case> cases = {
      {"a bare bus folder", {"metro.bus", "Model/model.cfg"}, "Metro", false,
       "Metro -> Vehicles/Metro/ (2 files, 1 KB) - vehicle", "installed Vehicles/Metro - it is in the lists now",
       {"Vehicles/Metro"}, {"Vehicles/Metro/Model/model.cfg"}},
      {"a wrapped pack from the inbox", {"Pack/Vehicles/A/a.bus", "Pack/Sceneryobjects/Trees/t.sco"}, "Pack", true,
       "Pack/Vehicles/A -> Vehicles/A/ (1 files, 1 KB) - vehicle",
       "installed Sceneryobjects, Vehicles/A - it is in the lists now", {"Sceneryobjects/Trees", "Vehicles/A"},
       {"Vehicles/A/a.bus", "Sceneryobjects/Trees/t.sco", "Mods/installed/Pack", "Mods/.installed-records/Pack.txt"}},
      {"a map", {"global.cfg", "Chrono/x.cfg"}, "Lakeside.zip", false,
       "Lakeside -> maps/Lakeside/ (2 files, 1 KB) - map", "installed maps/Lakeside - it is in the lists now",
       {"maps/Lakeside"}, {"maps/Lakeside/global.cfg"}},
      {"scenery", {"Sceneryobjects/Oaks/oak.sco"}, "Oaks", false,
       "Sceneryobjects -> Sceneryobjects/ (1 files, 1 KB) - Sceneryobjects folder",
       "installed Sceneryobjects - it is in the lists now", {"Sceneryobjects/Oaks"}, {"Sceneryobjects/Oaks/oak.sco"}},
      {"paints for a missing bus", {"Vehicles/citaro/Texture/red.dds"}, "Paints", false,
       "Vehicles/citaro -> Mods/waiting/Paints/Vehicles/citaro/ (1 files, 1 KB) - add-on for citaro, which is not installed",
       "nothing installed; kept aside: Paints (Vehicles/citaro)", {},
       {"Mods/waiting/Paints/Vehicles/citaro/Texture/red.dds"}},
      {"a plugin", {"Plugins/x.dll"}, "Plug", false,
       "Plugins -> Mods/plugins-not-enabled/ (1 files, 1 KB) - Plugins folder",
       "installed Mods/plugins-not-enabled - it is in the lists now", {"Mods/plugins-not-enabled"},
       {"Mods/plugins-not-enabled/x.dll"}},
      {"a bus merged into an installed one", {"Vehicles/metroliner/metroliner.bus"}, "Update", false,
       "Vehicles/metroliner -> Vehicles/metroliner/ (1 files, 1 KB) - vehicle",
       "installed Vehicles/metroliner - it is in the lists now", {}, {"Vehicles/Metroliner/metroliner.bus"}},
  };
  for (const Case& c : cases) {
    const bool zip = c.name.ends_with(".zip");
    // The inbox is the Mods folder of the content folder; other sources lie outside it.
    const fs::path source = (c.inbox ? content_ / "Mods" : src_) / c.name;
    if (zip) {
      ruvo_testing::ZipWriter w;
      for (const std::string& f : c.files) w.deflated(f, "data of " + f);
      fs::create_directories(source.parent_path());
      w.write(source);
    } else {
      for (const std::string& f : c.files) write_file(source / f, "data of " + f);
    }
    const Progress p = install(source, InstallMode::Auto, c.inbox);
    EXPECT_EQ(p.state, "done") << c.what << ": " << p.message;
    EXPECT_TRUE(has_line(p.report, c.plan_line)) << c.what << ": " << ::testing::PrintToString(p.report);
    EXPECT_EQ(p.message, c.summary) << c.what;
    // The summary has to close the report as well as being the message, while the plan line may
    // stand anywhere in it.
    EXPECT_EQ(p.report.back(), c.summary) << c.what;
    // Auto settles on unpacking as long as there is room, for folders and archives alike.
    EXPECT_EQ(p.mode, InstallMode::Extract) << c.what;
    // An unpacked archive is recorded without its extension, so Lakeside.zip is looked up as
    // Lakeside by cutting the four characters of ".zip". The paints and the merged bus expect no
    // paths.
    EXPECT_EQ(record_paths(content_, zip ? c.name.substr(0, c.name.size() - 4) : c.name), c.recorded) << c.what;
    for (const std::string& rel : c.present) EXPECT_TRUE(fs::exists(content_ / rel)) << c.what << ": " << rel;
    if (!c.inbox) EXPECT_TRUE(fs::exists(source)) << c.what << ": a source from elsewhere stays";
  }
  // The merge replaced the file and created nothing new.
  EXPECT_EQ(ruvo_testing::read_file(content_ / "Vehicles" / "Metroliner" / "metroliner.bus"),
            "data of Vehicles/metroliner/metroliner.bus");
  // The newest job is first in the list, so this is the last case, the merge.
  const Progress merged = install::jobs().front();
  EXPECT_TRUE(has_line(merged.report, "Vehicles/metroliner: 1 existing file(s) replaced"));
  EXPECT_TRUE(fs::is_directory(content_ / "Vehicles" / "Metroliner")) << "the installed spelling stays";
  EXPECT_FALSE(fs::exists(content_ / "Mods" / "Pack")) << "the inbox item was put away";
  // The install note holds one content-relative path per line, the form that import_records reads.
  EXPECT_EQ(ruvo_testing::read_file(content_ / "Mods" / ".installed-records" / "Pack.txt"),
            "Sceneryobjects/Trees\nVehicles/A\n");
}

TEST_F(InstallPipeline, SourcesThatCannotBeInstalled) {
  fs::create_directories(src_ / "Empty");
  write_file(src_ / "Text" / "readme.txt", "hello");
  write_file(src_ / "Folder" / "Vehicles" / "B" / "b.bus", "bus");
  write_file(content_ / "Vehicles" / "Inside" / "i.bus", "bus");
  write_file(src_ / "notes.txt", "not a mod");
  const std::string s = src_.string();
  struct Case {
    fs::path source;
    InstallMode mode;
    std::string message;
  };
  // Folder and Inside hold proper buses; the first is refused only for the mode asked, the second
  // only for where it lies. Messages are compared in full because the player reads them as they
  // are.
  const std::vector<Case> cases = {
      {src_ / "Empty", InstallMode::Auto, s + "/Empty is empty"},
      {src_ / "Text", InstallMode::Auto,
       "could not tell what " + s +
           "/Text is: no Vehicles / maps / Sceneryobjects ... folders and no .bus / .sco / .sli / global.cfg files in it"},
      {src_ / "Folder", InstallMode::InPlace, "only a .zip archive can be used in place; this archive must be unpacked"},
      {content_ / "Vehicles" / "Inside", InstallMode::Auto, (content_ / "Vehicles" / "Inside").string() + " is already inside the content folder"},
      {src_ / "notes.txt", InstallMode::Auto, s + "/notes.txt is neither a folder nor a supported mod archive (.zip, .7z, .rar)"},
  };
  // Taken after the setup has put Inside into the content folder, so that only changes made by the
  // jobs would show.
  const std::string content_before = ruvo_testing::tree_snapshot(content_);
  for (const Case& c : cases) {
    const Progress p = install(c.source, c.mode);
    EXPECT_EQ(p.state, "failed") << c.source;
    EXPECT_EQ(p.message, c.message);
    // The report closes with the same text behind "failed: ", while the message itself goes
    // without that prefix.
    EXPECT_EQ(p.report.back(), "failed: " + c.message);
  }
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), content_before);

  // The original installation as the content folder takes nothing.
  const auto job = install::start(game_, game_, src_ / "Folder", InstallMode::Auto, false);
  // Started by hand because the install helper passes content_ as the target. The comparison of
  // game_ in TearDown then covers that nothing was written there.
  ruvo_launcher_test::wait_ended(*job);
  EXPECT_EQ(job->snapshot().message, "the writable content folder is the original RUVO folder; nothing was installed");
}

TEST_F(InstallPipeline, ASevenZAskedInPlaceIsUnpacked) {
  fs::create_directories(src_);
  ruvo_testing::write_7z(src_ / "Bus.7z", {{"Vehicles/Seven/s.bus", "bus", ruvo_testing::MemberKind::File, ""}});
  // A folder asked for in place is refused, as the test above shows; a .7z is unpacked instead,
  // and the progress reports the mode that was really used.
  const Progress p = install(src_ / "Bus.7z", InstallMode::InPlace);
  EXPECT_EQ(p.state, "done") << p.message;
  EXPECT_EQ(p.mode, InstallMode::Extract);
  EXPECT_EQ(ruvo_testing::read_file(content_ / "Vehicles" / "Seven" / "s.bus"), "bus");
  EXPECT_TRUE(fs::exists(src_ / "Bus.7z"));
}

// An archive is unpacked, then staged: each phase counts within its own
// totals, whatever the unpacking held that the plan leaves out.
TEST_F(InstallPipeline, AnUnpackedArchiveCountsEachPhaseWithinItsTotals) {
  fs::create_directories(src_);
  // readme.txt is unpacked along with the rest but is not part of the plan, so the totals of the
  // two phases differ.
  ruvo_testing::write_7z(src_ / "Bus.7z", {{"Vehicles/Seven/s.bus", "bus", ruvo_testing::MemberKind::File, ""},
                                           {"Vehicles/Seven/model/m.cfg", "model", ruvo_testing::MemberKind::File, ""},
                                           {"readme.txt", "read me", ruvo_testing::MemberKind::File, ""}});
  ruvo_testing::RarWriter(5)
      .file("Vehicles/Rar/r.bus", "bus")
      .file("Vehicles/Rar/model/m.cfg", "model")
      .file("readme.txt", "read me")
      .write(src_ / "Bus.rar");
  // The free-space probe is asked while unpacking: each time, the job as the page would see it.
  std::vector<Progress> seen;
  // Runs in the middle of a job and fills seen by reference; seen is read only after install has
  // waited for the end, so the two do not overlap.
  install::set_free_space_probe_for_tests([&](const fs::path&) {
    for (const Progress& p : install::jobs()) seen.push_back(p);
    return std::optional<std::uint64_t>(free_.load());
  });
  for (const char* archive : {"Bus.7z", "Bus.rar"}) {
    seen.clear();
    const Progress p = install(src_ / archive);
    ASSERT_EQ(p.state, "done") << archive << ": " << p.message;
    // The final totals are those of the plan: two files with 3 + 5 = 8 bytes, without the 7 bytes
    // of readme.txt.
    EXPECT_EQ(p.files_total, 2u) << archive;
    EXPECT_EQ(p.files_done, 2u) << archive;
    EXPECT_EQ(p.bytes_total, 8u) << archive;
    EXPECT_EQ(p.bytes_done, 8u) << archive;
    // Without a single sample the loop below would pass without checking anything.
    EXPECT_FALSE(seen.empty()) << archive;
    for (const Progress& s : seen) {
      EXPECT_LE(s.files_done, s.files_total) << archive;
      EXPECT_LE(s.bytes_done, s.bytes_total) << archive;
    }
  }
}

// Paths that climb out, are absolute or carry a drive refuse the whole zip.
TEST_F(InstallPipeline, AZipWithUnsafeNamesIsRefusedWhole) {
  for (const char* bad : {"../evil.sco", "/abs.sco", "C:\\x.sco"}) {
    const fs::path zip = src_ / "Bad.zip";
    fs::create_directories(src_);
    // The good member stands first, so a job that refused names one by one while unpacking would
    // already have written it.
    ruvo_testing::ZipWriter().stored("Sceneryobjects/Good/g.sco", "good").stored(bad, "evil").write(zip);
    // Covers the whole temporary folder, not just the content, because ../evil.sco would land
    // outside it. Taken after the zip is written, so the zip itself does not count as a change.
    const std::string before = ruvo_testing::tree_snapshot(tmp_.path());
    const Progress p = install(zip);
    EXPECT_EQ(p.state, "failed") << bad;
    // The number counts the refused names: one of the two members.
    EXPECT_EQ(p.message, zip.string() + ": file names refused because they point outside the archive: 1") << bad;
    EXPECT_EQ(ruvo_testing::tree_snapshot(tmp_.path()), before) << bad;
  }
}

TEST_F(InstallPipeline, DamagedAndHugeZipsWriteNothing) {
  fs::create_directories(src_);
  // A deflated member whose data runs past its declared size.
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("Sceneryobjects/A/a.sco", std::string(4096, 'a')).with_method(8).with_size(10))
      .write(src_ / "Long.zip");
  // A member declaring 100 TB.
  ruvo_testing::ZipWriter()
      .add(ruvo_testing::ZipMember("Sceneryobjects/B/b.sco", "b").as_zip64().with_size(100'000ULL * kPipeGiB))
      .write(src_ / "Huge.zip");
  const std::string before = ruvo_testing::tree_snapshot(content_);
  // Extract is asked for outright, since Auto could turn to using a zip in place when there is no
  // room, and the unpacking would not be tested.
  const Progress damaged = install(src_ / "Long.zip", InstallMode::Extract);
  EXPECT_EQ(damaged.state, "failed");
  // Only the start is compared; what follows the colon is the detail of the unpacking error.
  EXPECT_TRUE(damaged.message.starts_with("unpacking Sceneryobjects/A/a.sco (the archive may be damaged): ")) << damaged.message;
  const Progress huge = install(src_ / "Huge.zip", InstallMode::Extract);
  EXPECT_EQ(huge.state, "failed");
  // 100,000 GiB declared against 1024 GiB free: refused on the declared size, before any data is
  // unpacked.
  EXPECT_TRUE(huge.message.starts_with("not enough disk space: Huge unpacks to ")) << huge.message;
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), before);
}

TEST_F(InstallPipeline, AZipThatDoesNotFitIsUsedInPlace) {
  fs::create_directories(src_);
  ruvo_testing::ZipWriter().deflated("Vehicles/Metroliner2/m.bus", "bus").write(src_ / "Metro.zip");
  // 512 MB lies below the 1 GiB that has to stay free, so even a bus of three bytes does not fit
  // unpacked.
  free_ = kPipeGiB / 2;
  const Progress p = install(src_ / "Metro.zip");
  EXPECT_EQ(p.state, "done") << p.message;
  EXPECT_EQ(p.mode, InstallMode::InPlace);
  EXPECT_TRUE(has_line(p.report, "Metro unpacks to 1 KB, which does not fit (512 MB free): using the archive in place instead"));
  EXPECT_EQ(p.message,
            "Metro.zip used in place (linked: no disk space used, the archive also stays where it was) as "
            "Archives/Metro.zip - Vehicles/Metroliner2 are in the lists now; the game reads it without unpacking");
  EXPECT_EQ(p.installed, std::vector<std::string>{"Vehicles/Metroliner2 (in Archives/Metro.zip)"});
  // True only if both paths lead to the same file, which is how the claim that no disk space is
  // used gets checked.
  EXPECT_TRUE(fs::equivalent(src_ / "Metro.zip", content_ / "Archives" / "Metro.zip"));
  // Used in place, the archive is recorded under its full file name, unlike an unpacked one, which
  // loses the extension.
  EXPECT_EQ(record_paths(content_, "Metro.zip"), std::vector<std::string>{"Archives/Metro.zip"});
  // The archive must be mounted as soon as the job is done, or its bus would be recorded but not
  // readable.
  const auto mounted = ruvo_cfg::vfs::mounts();
  EXPECT_TRUE(std::any_of(mounted.begin(), mounted.end(),
                          [&](const auto& a) { return a->path() == content_ / "Archives" / "Metro.zip"; }));

  // The same file again is already there.
  const Progress again = install(src_ / "Metro.zip", InstallMode::InPlace);
  // Installing the same file twice is a success, not a clash of names.
  EXPECT_TRUE(again.message.starts_with("Metro.zip used in place (already in place)")) << again.message;

  // A layout the game cannot read as it is: warned, then refused for space.
  ruvo_testing::ZipWriter().deflated("Metroliner3/m.bus", "bus").write(src_ / "Top.zip");
  // Space is still at 512 MB, so Auto tries the archive in place first. Metroliner3 stands at the
  // top and not below Vehicles, so that fails too; the reason goes to the warnings and the lack of
  // space becomes the error.
  const Progress top = install(src_ / "Top.zip");
  EXPECT_EQ(top.state, "failed");
  EXPECT_TRUE(has_line(top.warnings,
                       "the archive cannot be used in place either: the archive is not laid out like an RUVO 2 folder, "
                       "so it has to be unpacked: Metroliner3 (the game would look for it at vehicles/metroliner3)"));
  EXPECT_TRUE(top.message.starts_with("not enough disk space: Top unpacks to")) << top.message;
}

TEST_F(InstallPipeline, AnArchiveInPlaceFromTheInboxOrAnotherDisk) {
  fs::create_directories(content_ / "Mods");
  ruvo_testing::ZipWriter().deflated("Vehicles/Inbox/i.bus", "bus").write(content_ / "Mods" / "Inbox.zip");
  // From the inbox the archive is moved and not linked, as the Mods folder is only where it waits.
  const Progress moved = install(content_ / "Mods" / "Inbox.zip", InstallMode::InPlace, true);
  EXPECT_TRUE(moved.message.starts_with("Inbox.zip used in place (moved from the Mods folder)")) << moved.message;
  EXPECT_TRUE(fs::exists(content_ / "Archives" / "Inbox.zip"));

  // Another mod holds the name: never replaced.
  fs::create_directories(src_);
  ruvo_testing::ZipWriter().deflated("Vehicles/Other/o.bus", "bus").write(src_ / "Inbox.zip");
  // The first install is recorded as Inbox.zip, the name this source would have as well; the extra
  // record gives the path an owner with another name for the refusal to report.
  ASSERT_TRUE(mods::record(content_, "Someone", {"Archives/Inbox.zip"}));
  const Progress taken = install(src_ / "Inbox.zip", InstallMode::InPlace);
  EXPECT_EQ(taken.message, "Archives/Inbox.zip belongs to Someone; rename the archive and install it again");

  // Across file systems the archive is copied, or refused for space.
  const fs::path shm = "/dev/shm";
  // Needs a file system other than the one of the temporary folder, because a hard link cannot
  // cross from one to the other. Where it is missing, the checks above have already run.
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  // mkdtemp writes the final name over the X characters, so the buffer has to be a string that can
  // be changed.
  std::string pattern = (shm / "kelvara-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path other = pattern;
  // The folder lies outside tmp_, so it needs its own removal, which the destructor does however
  // the test ends.
  struct Gone {
    fs::path p;
    ~Gone() { fs::remove_all(p); }
  } gone{other};
  ruvo_testing::ZipWriter().deflated("Vehicles/Far/f.bus", "bus").write(other / "Far.zip");
  // A link would need no room, but a copy does: the same archive is refused at 512 MB and copied
  // once 1 TiB is free.
  free_ = kPipeGiB / 2;
  const Progress refused = install(other / "Far.zip", InstallMode::InPlace);
  EXPECT_EQ(refused.state, "failed");
  EXPECT_TRUE(refused.message.starts_with("not enough disk space to copy Far.zip (1 KB) into ")) << refused.message;
  EXPECT_FALSE(fs::exists(content_ / "Archives" / "Far.zip"));
  free_ = 1024 * kPipeGiB;
  const Progress copied = install(other / "Far.zip", InstallMode::InPlace);
  EXPECT_TRUE(copied.message.starts_with("Far.zip used in place (copied)")) << copied.message;
  EXPECT_TRUE(fs::exists(other / "Far.zip"));
}

// The first look at the disk is the space check; the second comes after the
// first 64 MiB copied, and cancels there: the next file is never staged.
TEST_F(InstallPipeline, ACancelWhileStagingLeavesTheContentAsItWas) {
  write_file(src_ / "Big" / "Sceneryobjects" / "A" / "b.sco", "second");
  {
    // Made empty and then stretched, so no 65 MiB of data has to be built in memory. One MiB more
    // than 64 makes sure that the second look at the disk happens.
    write_file(src_ / "Big" / "Sceneryobjects" / "A" / "a.sco", "");
    fs::resize_file(src_ / "Big" / "Sceneryobjects" / "A" / "a.sco", 65 * 1048576ULL);
  }
  std::atomic<int> looks{0};
  // Cancels from inside the job, at a known point, so the result does not hang on timing. Job 1 is
  // the first one after the reset in SetUp. The reported space stays ample, which leaves the
  // cancel as the only reason to stop.
  install::set_free_space_probe_for_tests([&](const fs::path&) {
    if (++looks == 2) install::cancel(1);
    return std::optional<std::uint64_t>(1024 * kPipeGiB);
  });
  const std::string before = ruvo_testing::tree_snapshot(content_);
  const Progress p = install(src_ / "Big");
  EXPECT_EQ(p.state, "cancelled");
  // The part of a.sco already copied has to be gone as well, not just b.sco missing.
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), before);
}

// Below the 1 GiB floor after the first 64 MiB, the copy stops.
TEST_F(InstallPipeline, AFallingFreeSpaceStopsTheCopy) {
  write_file(src_ / "Big" / "Sceneryobjects" / "A" / "a.sco", "");
  fs::resize_file(src_ / "Big" / "Sceneryobjects" / "A" / "a.sco", 65 * 1048576ULL);
  std::atomic<int> looks{0};
  install::set_free_space_probe_for_tests([&](const fs::path&) {
    // The first look passes the space check with 1 TiB; later ones are a single byte below 1 GiB.
    // The message still says 1024 MB, because 1073741823 bytes round up to that.
    return std::optional<std::uint64_t>(++looks == 1 ? 1024 * kPipeGiB : kPipeGiB - 1);
  });
  const std::string before = ruvo_testing::tree_snapshot(content_);
  const Progress p = install(src_ / "Big");
  EXPECT_EQ(p.state, "failed");
  EXPECT_EQ(p.message, "the disk is almost full (1024 MB free) - stopped unpacking and removed the partial files");
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), before);
}

// Once the files are moving, a cancel changes nothing.
TEST_F(InstallPipeline, ACancelWhileMovingHasNoEffect) {
  // A hundred folders make the moving phase long enough for the loop below to have a chance of
  // seeing it.
  for (int i = 0; i < 100; ++i) write_file(src_ / "Many" / "Sceneryobjects" / fmt::format("F{}", i) / "x.sco", "x");
  const auto job = install::start(content_, game_, src_ / "Many", InstallMode::Auto, false);
  bool landed = false;
  while (job->is_active()) {
    // cancel stands before landed so that it is called on each pass; the other way round, || would
    // skip it after the first success. The phase may also slip by between two looks, so landed
    // only adds to the failure text.
    if (job->snapshot().state == "moving") landed = install::cancel(job->id) || landed;
    std::this_thread::yield();
  }
  const Progress p = job->snapshot();
  EXPECT_EQ(p.state, "done") << p.message << (landed ? " (cancelled while moving)" : "");
  // The last folder made stands for the whole set: a cancel that took hold halfway could leave it
  // out.
  EXPECT_TRUE(fs::exists(content_ / "Sceneryobjects" / "F99" / "x.sco"));
}
