// The install commands: an install queued and followed to its end, cancel and
// clearing, the inspection through the driver program, and their errors.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

}  // namespace

// Puts folders and archives through the install commands and checks both the answers and the files
// that arrive in a temporary content folder. `mod_install` only queues a job that is carried out
// in the background, so each test waits until `any_active` is false before it looks at results.
// The job list is shared by the whole process; the reset around each test lets ids start at 1.
// Calls through the driver program run in a process of their own and share only files and
// environment with the test.
class InstallCommands : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_launcher_lib::install::reset_for_tests();
  }
  void TearDown() override {
    ruvo_launcher_lib::install::reset_for_tests();
    ApiHome::TearDown();
  }

  // The paths come before the variables that publish them, since members are built in this order.
  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_ / "content";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv root_env_{"RUVO_ROOT", game_.string()};
};

TEST_F(InstallCommands, AnInstallQueuedFollowedCancelledAndCleared) {
  const fs::path mod = tmp_ / "Metro";
  ruvo_testing::write_file(mod / "metro.bus", "bus");
  // Held, so that the job is still queued when it is answered.
  std::unique_lock running(ruvo_launcher_lib::install::RUNNING);
  const json first = ok("mod_install", {{"path", mod.string()}, {"mode", ""}});
  // The lock has to be released before the loop below: the job waits for it, and the loop waits
  // for the job.
  running.unlock();
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(first["state"], "queued");
  // An empty mode is answered as "auto"; the tests below show the same for a missing and a null
  // one.
  EXPECT_EQ(first["mode"], "auto");
  EXPECT_EQ(first["from_inbox"], false);
  while (ruvo_launcher_lib::install::any_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto jobs = ruvo_launcher_lib::install::jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, "done") << jobs[0].message;
  // Only a loose folder with a .bus file was given; "auto" found its place under Vehicles and kept
  // the folder's name.
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Metro" / "metro.bus"));

  // Cancelling a job that has ended and one that does not exist both answer false, not an error.
  EXPECT_EQ(ok("mod_cancel", {{"id", 1}}), false) << "the job has ended";
  EXPECT_EQ(ok("mod_cancel", {{"id", 99}}), false);
  EXPECT_EQ(ok("mods_clear_finished", json::object()), true);
  EXPECT_TRUE(ruvo_launcher_lib::install::jobs().empty());

  // A path that does not exist is refused before anything is queued, so the job list stays empty.
  EXPECT_EQ(error("mod_install", {{"path", (tmp_ / "gone").string()}, {"mode", "auto"}}),
            (tmp_ / "gone").string() + " does not exist");
  EXPECT_TRUE(ruvo_launcher_lib::install::jobs().empty());
  EXPECT_EQ(error("mod_cancel", {{"id", -1}}).substr(0, 4), "id: ");
}

// A map dropped into the Mods inbox, installed without a mode as the page
// may ask, then removed while another map keeps its scenery: it stays
// removed, and what was kept is found content of no mod's.
TEST_F(InstallCommands, AnInboxMapInstalledWithoutAModeStaysRemoved) {
  // This tile of another map uses the same stop that the archive brings. That is why the scenery
  // must survive the removal of TownMap.
  ruvo_testing::write_file(game_ / "maps" / "Haselmark" / "tile_0_0.map", "Sceneryobjects/Town Stop/stop.sco\n");
  // Lying in the content folder's Mods is what makes `from_inbox` true; the folder installed in
  // the test above lay elsewhere and got false.
  const fs::path zip = content_ / "Mods" / "TownMap.zip";
  ruvo_testing::ZipWriter()
      .stored("maps/TownMap/global.cfg", "map")
      .stored("maps/TownMap/tile_0_0.map", "Sceneryobjects/Town Stop/stop.sco\n")
      .stored("Sceneryobjects/Town Stop/stop.sco", "sco")
      .write(zip);
  const json first = ok("mod_install", {{"path", zip.string()}});
  EXPECT_EQ(first["mode"], "auto");
  EXPECT_EQ(first["from_inbox"], true);
  while (ruvo_launcher_lib::install::any_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ruvo_launcher_lib::install::jobs().at(0).state, "done") << ruvo_launcher_lib::install::jobs().at(0).message;
  // The archive is kept under Mods/installed after the install. The removal has to take it away
  // too, which is checked below.
  EXPECT_TRUE(fs::exists(content_ / "Mods" / "installed" / "TownMap.zip"));

  const auto ids = [&] {
    std::vector<std::string> out;
    // The answer is held in a local because the loop runs over a part of it; looping over
    // `ok(...)["installed"]` directly would refer into a temporary already destroyed.
    const json status = ok("mods_status");
    for (const json& m : status["installed"]) out.push_back(m["id"]);
    return out;
  };
  EXPECT_EQ(ids(), std::vector<std::string>{"TownMap"});
  EXPECT_EQ(ok("mod_remove", {{"id", "TownMap"}}), "TownMap");
  // TownMap is gone, while the stop's folder stays for Haselmark and is listed under an id made of
  // "found:" and its path.
  EXPECT_EQ(ids(), std::vector<std::string>{"found:Sceneryobjects/Town Stop"});
  EXPECT_EQ(ids(), std::vector<std::string>{"found:Sceneryobjects/Town Stop"}) << "a second look imports nothing";
  EXPECT_FALSE(fs::exists(content_ / "Mods" / "installed" / "TownMap.zip"));

  ruvo_testing::write_file(tmp_ / "Coach" / "coach.bus", "bus");
  // Here the mode is given but null, and the source lies outside the inbox.
  EXPECT_EQ(ok("mod_install", {{"path", (tmp_ / "Coach").string()}, {"mode", nullptr}})["mode"], "auto");
  while (ruvo_launcher_lib::install::any_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Coach" / "coach.bus"));
}

// A 7z archive's job ends with its counts within its totals; a pack of parts
// a bus borrows goes where the game looks for it, and the bus lacks it no more.
TEST_F(InstallCommands, ArchivesCountWithinTheirTotalsAndAMissingPackInstalls) {
  namespace content = ruvo_testing::content;
  // From Vehicles/Alpha/model the borrowed path climbs two folders to Vehicles, so the door is
  // looked for in Vehicles/Brakel_Missing/parts. That pack does not exist yet.
  content::write_vehicle_folder(
      game_, {"Alpha",
              {{"alpha.bus", content::bus_text({.manufacturer = "K", .type_name = "Alpha", .model = "model\\model.cfg"})},
               {"model/model.cfg", content::model_text({.borrowed = {"..\\..\\Brakel_Missing\\parts\\door.o3d"}})}}});
  // Asks for the vehicles afresh on each call. Null means that Alpha is not listed at all, which
  // differs from the empty array of a bus that lacks nothing.
  const auto packs = [&] {
    for (const json& v : ok("vehicles")) {
      if (v["folder"] == "Alpha") return v["missing_packs"];
    }
    return json();
  };
  EXPECT_EQ(packs(), json({"Brakel_Missing"}));

  ruvo_testing::write_7z(tmp_ / "Seven.7z", {{"Vehicles/Seven/s.bus", "bus", ruvo_testing::MemberKind::File, ""},
                                             {"readme.txt", "read me", ruvo_testing::MemberKind::File, ""}});
  ruvo_testing::ZipWriter()
      .stored("Vehicles/Brakel_Missing/parts/door.o3d", "mesh")
      .stored("Vehicles/Brakel_Missing/parts/seat.o3d", "mesh")
      .write(tmp_ / "Pack.zip");
  // Waiting after each archive fixes the order, so the pack is the newest job, jobs[0], and the 7z
  // is jobs[1].
  for (const char* name : {"Seven.7z", "Pack.zip"}) {
    ok("mod_install", {{"path", (tmp_ / name).string()}, {"mode", "auto"}});
    while (ruvo_launcher_lib::install::any_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const json jobs = ok("mods_status")["jobs"];
  ASSERT_EQ(jobs.size(), 2u);
  const json& seven = jobs[1];  // newest first
  EXPECT_EQ(seven["state"], "done") << seven;
  // The archive has two members, but readme.txt is no content to install and is left out of the
  // total, so the job ends at 1 of 1 and not at 1 of 2.
  EXPECT_EQ(seven["files_done"], 1);
  EXPECT_EQ(seven["files_total"], 1);
  EXPECT_EQ(seven["bytes_done"], seven["bytes_total"]);
  EXPECT_EQ(jobs[0]["message"], "installed Vehicles/Brakel_Missing - it is in the lists now") << jobs[0];
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Brakel_Missing" / "parts" / "door.o3d"));
  // The listing asked before the install said Brakel_Missing; the new files must show without any
  // further step.
  EXPECT_EQ(packs(), json::array());
}

TEST_F(InstallCommands, TheInspectionThroughTheDriverProgram) {
  fs::create_directories(tmp_ / "Folder");
  const ShellAnswer folder = shell_call(tmp_.path(), "mod_inspect", {{"path", (tmp_ / "Folder").string()}});
  ASSERT_EQ(folder.status, 0) << folder.err;
  const json info = folder.json();
  // A folder is inspected like an archive. `in_place` carries the reason why that way is not open.
  EXPECT_EQ(info["is_archive"], false);
  EXPECT_EQ(info["fits"], true);
  EXPECT_EQ(info["suggested"], "extract");
  EXPECT_EQ(info["in_place"], "only a .zip archive can be used in place");

  ruvo_testing::write_file(tmp_ / "Broken.7z", "no archive");
  const ShellAnswer broken = shell_call(tmp_.path(), "mod_inspect", {{"path", (tmp_ / "Broken.7z").string()}});
  // The file has the right ending but no 7z content. Only the start of the message is compared, up
  // to the words the launcher puts after the path.
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("error: " + (tmp_ / "Broken.7z").string() + " is not a readable 7z archive"))
      << broken.err;
}

TEST_F(InstallCommands, TheModsPageStatusThroughTheDriverProgram) {
  // The content is no real zip; the inbox lists the file all the same, so listing does not depend
  // on opening it.
  ruvo_testing::write_file(content_ / "Mods" / "Bus.zip", "zip");
  const ShellAnswer status = shell_call(tmp_.path(), "mods_status", json::object());
  ASSERT_EQ(status.status, 0) << status.err;
  const json record = status.json();
  // The sizes are pinned: a key added to the record, or a change in the number of folders, has to
  // be followed here.
  EXPECT_EQ(record.size(), 12u);
  EXPECT_EQ(record["inbox_items"], json::array({"Bus.zip"}));
  EXPECT_EQ(record["folders"].size(), 19u);
  EXPECT_EQ(record["hof_offers"], json::array());
}

TEST_F(InstallCommands, HofFilesSharedForAMapAndPicked) {
  const fs::path town = content_ / "maps" / "Town";
  ruvo_testing::write_file(town / "global.cfg", "[friendlyname]\r\nTown\r\n");
  // The group names Town.hof, which lies in the map's own folder; this pair is what `hof_offers`
  // proposes to share.
  ruvo_testing::write_file(town / "ailists.cfg", "[aigroup_2]\r\nCity\r\nTown.hof\r\nVehicles/Bus/b.bus\r\n1\r\n[end]\r\n");
  ruvo_testing::write_file(town / "Town.hof", "[name]\r\nTown\r\n");
  ruvo_testing::write_file(tmp_ / "pick" / "new.hof", "[name]\r\nNew\r\n");
  ruvo_testing::write_file(tmp_ / "pick" / "x.txt", "text");
  EXPECT_EQ(ok("mods_status")["hof_offers"], json::parse(R"([{"files":["Town.hof"],"map":"Town"}])"));
  // The answer is the number of files newly shared, so a repeat gives 0 and not an error.
  EXPECT_EQ(ok("share_map_hofs", {{"map", "Town"}}), 1);
  EXPECT_EQ(ok("share_map_hofs", {{"map", "Town"}}), 0) << "all shared already";
  EXPECT_EQ(ok("add_hofs", {{"files", {(tmp_ / "pick" / "new.hof").string()}}}), 1);
  // Relies on the line above, which has already added new.hof. The good file is still dealt with
  // and counted, added 0 and already there 1, before x.txt is named as the failure.
  EXPECT_EQ(error("add_hofs", {{"files", {(tmp_ / "pick" / "new.hof").string(), (tmp_ / "pick" / "x.txt").string()}}}),
            "files added: 0, already there: 1; x.txt is not a .hof file");
  // An empty list is a well-formed argument with an error of its own; a text in place of the list
  // fails earlier, while `files` is read.
  EXPECT_EQ(error("add_hofs", {{"files", json::array()}}), "no HOF files were selected");
  EXPECT_EQ(error("add_hofs", {{"files", "new.hof"}}).substr(0, 7), "files: ");
  EXPECT_EQ(error("share_map_hofs").substr(0, 5), "map: ");
}
