// The install commands: an install queued and followed to its end, cancel and
// clearing, the inspection through the driver program, and their errors.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

}  // namespace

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
  running.unlock();
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(first["state"], "queued");
  EXPECT_EQ(first["mode"], "auto");
  EXPECT_EQ(first["from_inbox"], false);
  while (ruvo_launcher_lib::install::any_active()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto jobs = ruvo_launcher_lib::install::jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, "done") << jobs[0].message;
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Metro" / "metro.bus"));

  EXPECT_EQ(ok("mod_cancel", {{"id", 1}}), false) << "the job has ended";
  EXPECT_EQ(ok("mod_cancel", {{"id", 99}}), false);
  EXPECT_EQ(ok("mods_clear_finished", json::object()), true);
  EXPECT_TRUE(ruvo_launcher_lib::install::jobs().empty());

  EXPECT_EQ(error("mod_install", {{"path", (tmp_ / "gone").string()}, {"mode", "auto"}}),
            (tmp_ / "gone").string() + " does not exist");
  EXPECT_TRUE(ruvo_launcher_lib::install::jobs().empty());
  EXPECT_EQ(error("mod_cancel", {{"id", -1}}).substr(0, 4), "id: ");
}

TEST_F(InstallCommands, TheInspectionThroughTheDriverProgram) {
  fs::create_directories(tmp_ / "Folder");
  const ShellAnswer folder = shell_call(tmp_.path(), "mod_inspect", {{"path", (tmp_ / "Folder").string()}});
  ASSERT_EQ(folder.status, 0) << folder.err;
  const json info = folder.json();
  EXPECT_EQ(info["is_archive"], false);
  EXPECT_EQ(info["fits"], true);
  EXPECT_EQ(info["suggested"], "extract");
  EXPECT_EQ(info["in_place"], "only a .zip archive can be used in place");

  ruvo_testing::write_file(tmp_ / "Broken.7z", "no archive");
  const ShellAnswer broken = shell_call(tmp_.path(), "mod_inspect", {{"path", (tmp_ / "Broken.7z").string()}});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("error: " + (tmp_ / "Broken.7z").string() + " is not a readable 7z archive"))
      << broken.err;
}

TEST_F(InstallCommands, TheModsPageStatusThroughTheDriverProgram) {
  ruvo_testing::write_file(content_ / "Mods" / "Bus.zip", "zip");
  const ShellAnswer status = shell_call(tmp_.path(), "mods_status", json::object());
  ASSERT_EQ(status.status, 0) << status.err;
  const json record = status.json();
  EXPECT_EQ(record.size(), 12u);
  EXPECT_EQ(record["inbox_items"], json::array({"Bus.zip"}));
  EXPECT_EQ(record["folders"].size(), 19u);
  EXPECT_EQ(record["hof_offers"], json::array());
}

TEST_F(InstallCommands, HofFilesSharedForAMapAndPicked) {
  const fs::path town = content_ / "maps" / "Town";
  ruvo_testing::write_file(town / "global.cfg", "[friendlyname]\r\nTown\r\n");
  ruvo_testing::write_file(town / "ailists.cfg", "[aigroup_2]\r\nCity\r\nTown.hof\r\nVehicles/Bus/b.bus\r\n1\r\n[end]\r\n");
  ruvo_testing::write_file(town / "Town.hof", "[name]\r\nTown\r\n");
  ruvo_testing::write_file(tmp_ / "pick" / "new.hof", "[name]\r\nNew\r\n");
  ruvo_testing::write_file(tmp_ / "pick" / "x.txt", "text");
  EXPECT_EQ(ok("mods_status")["hof_offers"], json::parse(R"([{"files":["Town.hof"],"map":"Town"}])"));
  EXPECT_EQ(ok("share_map_hofs", {{"map", "Town"}}), 1);
  EXPECT_EQ(ok("share_map_hofs", {{"map", "Town"}}), 0) << "all shared already";
  EXPECT_EQ(ok("add_hofs", {{"files", {(tmp_ / "pick" / "new.hof").string()}}}), 1);
  EXPECT_EQ(error("add_hofs", {{"files", {(tmp_ / "pick" / "new.hof").string(), (tmp_ / "pick" / "x.txt").string()}}}),
            "added 0 file(s), 1 already there; x.txt is not a .hof file");
  EXPECT_EQ(error("add_hofs", {{"files", json::array()}}), "no HOF files were selected");
  EXPECT_EQ(error("add_hofs", {{"files", "new.hof"}}).substr(0, 7), "files: ");
  EXPECT_EQ(error("share_map_hofs").substr(0, 5), "map: ");
}
