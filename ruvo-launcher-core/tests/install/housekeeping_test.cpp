// The content folder's housekeeping as the poll and the start-up run it:
// waiting add-ons, items deleted from Mods/installed, stale staging folders.
#include <gtest/gtest.h>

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
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/status/poll.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

class Housekeeping : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    install::reset_for_tests();
    ruvo_launcher_lib::reset_inbox_watch_for_tests();
    ruvo_testing::make_installation(game_, ruvo_testing::InstallationSpec().with_file("Vehicles/Roadstar/r.bus", "bus"));
    before_ = ruvo_testing::tree_snapshot(game_);
  }
  void TearDown() override {
    gate_open();
    install::reset_for_tests();
    ruvo_launcher_lib::reset_inbox_watch_for_tests();
    EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before_) << "the installation was written";
    CoreHome::TearDown();
  }

  std::string log() const {
    const fs::path p = data() / "launcher.log";
    return fs::exists(p) ? read_file(p) : std::string();
  }

  // A job that works until the test opens the gate.
  std::shared_ptr<install::Job> held_job() { return held_.start(content_, t_ / "src"); }
  void gate_open() { held_.release(); }

  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "C";
  fs::path game_ = t_ / "RUVO 2";
  ruvo_testing::ScopedEnv env_c_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv env_g_{"RUVO_ROOT", game_.string()};
  std::string before_;
  ruvo_launcher_test::HeldJobs held_;
};

TEST_F(Housekeeping, WaitingAddOnIsReadyWhenAllItsBusesAreInstalled) {
  const fs::path waiting = content_ / "Mods" / "waiting";
  write_file(waiting / "Paints" / "Vehicles" / "Metroliner" / "paint.cfg", "p");
  write_file(waiting / "Paints" / "Vehicles" / "Citystar" / "paint.cfg", "p");
  write_file(waiting / "Old" / "Vehicles" / "Roadstar" / "paint.cfg", "p");  // in the installation
  fs::create_directories(waiting / "NoBuses" / "Texture");
  fs::create_directories(waiting / "Empty" / "Vehicles");
  write_file(waiting / "loose.zip", "a file is never an add-on");
  fs::create_directories(content_ / "Vehicles" / "Metroliner");
  EXPECT_EQ(install::waiting_ready(content_, game_), std::vector<fs::path>{waiting / "Old"});

  // The second bus arrives inside an archive mounted from Archives, spelled otherwise.
  ruvo_testing::ZipWriter().stored("Vehicles/citystar/r.bus", "bus").write(content_ / "Archives" / "cs.zip");
  ASSERT_TRUE(ruvo_cfg::vfs::mount_zip(content_ / "Archives" / "cs.zip"));
  ruvo_cfg::content_changed();
  auto ready = install::waiting_ready(content_, game_);
  std::sort(ready.begin(), ready.end());
  EXPECT_EQ(ready, (std::vector<fs::path>{waiting / "Old", waiting / "Paints"}));
}

// Through the poll: the deleted item's folders move aside, its note goes,
// the log says so; lines that point anywhere else are dropped untouched.
TEST_F(Housekeeping, DeletedItemIsUninstalledByThePoll) {
  const fs::path notes = content_ / "Mods" / ".installed-records";
  write_file(content_ / "Vehicles" / "Metroliner" / "m.bus", "bus");
  write_file(content_ / "Sceneryobjects" / "Pack" / "p.sco", "sco");
  write_file(content_ / "Mods" / "waiting" / "x" / "Vehicles" / "Z" / "z", "z");
  write_file(t_ / "outside" / "keep", "k");
  write_file(notes / "Bus.zip.txt",
             "Vehicles/Metroliner\n Sceneryobjects/Pack \nMods/waiting/x\n../x\n/etc\n../../outside\n/etc/passwd\n"
             "C:/x\nVehicles/Gone\n");
  write_file(content_ / "Mods" / "installed" / "Kept.zip", "still here");
  write_file(notes / "Kept.zip.txt", "Vehicles/Metroliner\n");
  write_file(notes / "...txt", "Vehicles/Metroliner\n");
  // Something already where the bus would go stays; the bus goes beside it.
  write_file(content_ / "Mods" / "uninstalled" / "Bus.zip" / "Vehicles" / "Metroliner" / "old", "o");

  ruvo_launcher_lib::poll();
  const fs::path aside = content_ / "Mods" / "uninstalled" / "Bus.zip";
  EXPECT_EQ(read_file(aside / "Vehicles" / "Metroliner (2)" / "m.bus"), "bus");
  EXPECT_EQ(read_file(aside / "Vehicles" / "Metroliner" / "old"), "o");
  EXPECT_EQ(read_file(aside / "Sceneryobjects" / "Pack" / "p.sco"), "sco");
  EXPECT_FALSE(fs::exists(content_ / "Vehicles" / "Metroliner"));
  EXPECT_FALSE(fs::exists(notes / "Bus.zip.txt"));
  EXPECT_TRUE(fs::exists(notes / "Kept.zip.txt"));
  EXPECT_TRUE(fs::exists(notes / "...txt"));
  EXPECT_TRUE(fs::exists(content_ / "Mods" / "waiting" / "x" / "Vehicles" / "Z" / "z"));
  EXPECT_TRUE(fs::exists(t_ / "outside" / "keep"));
  EXPECT_NE(log().find("mods: Bus.zip was deleted from Mods/installed - uninstalled, its folders are in "
                       "Mods/uninstalled/Bus.zip"),
            std::string::npos)
      << log();
}

// Nothing moves while a job is active, nor when Mods/installed cannot be
// looked at; a note the move could not finish stays with what is left.
TEST_F(Housekeeping, UninstallWaitsForJobsAndForAClearLook) {
  const fs::path notes = content_ / "Mods" / ".installed-records";
  write_file(content_ / "Vehicles" / "Bus" / "b.bus", "bus");
  write_file(notes / "Bus.zip.txt", "Vehicles/Bus\n");

  auto job = held_job();
  EXPECT_TRUE(install::uninstall_removed(content_).empty());
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Bus"));
  gate_open();
  ruvo_launcher_test::wait_ended(*job);

  write_file(content_ / "Mods" / "installed", "a file where the folder should be");
  EXPECT_TRUE(install::uninstall_removed(content_).empty());
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Bus"));
  fs::remove(content_ / "Mods" / "installed");

  // The destination's folder cannot be made: the path stays in the note.
  write_file(content_ / "Mods" / "uninstalled" / "Bus.zip", "in the way");
  EXPECT_TRUE(install::uninstall_removed(content_).empty());
  EXPECT_EQ(read_file(notes / "Bus.zip.txt"), "Vehicles/Bus\n");
  fs::remove(content_ / "Mods" / "uninstalled" / "Bus.zip");
  EXPECT_EQ(install::uninstall_removed(content_), std::vector<std::string>{"Bus.zip"});
}

// At start-up: staging folders of dead processes, without a process and of
// this process's ended jobs go, each with one line; the running job's, a
// live launcher's and a linked folder's target stay.
TEST_F(Housekeeping, StartUpRemovesStaleStaging) {
  const fs::path staging = content_ / ".install-staging";
  const std::string own = std::to_string(::getpid());
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended) + "-7";
  auto job = held_job();  // job 1, running
  for (const std::string& name : {dead, std::string("abc"), own + "-1", own + "-200",
                                  std::to_string(::getppid()) + "-3", std::string("+0-1")}) {
    write_file(staging / name / "part", "partial");
  }
  write_file(t_ / "target" / "file", "kept");
  fs::create_directory_symlink(t_ / "target", staging / "0-5");
  write_file(data() / "unzip" / "u", "unpacked");

  // A job numbered after the look keeps its staging ("-200": only job 1 was
  // started).
  ruvo_launcher_lib::cleanup();
  const std::string text = log();
  for (const std::string& gone : {dead, std::string("abc"), std::string("0-5"),
                                  std::string("+0-1")}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging / gone))) << gone;
    EXPECT_NE(text.find("cleanup: removed 1 KB of partial files of an interrupted install (" + (staging / gone).string() + ")"),
              std::string::npos)
        << gone << "\n" << text;
  }
  for (const std::string& kept : {own + "-1", own + "-200", std::to_string(::getppid()) + "-3"}) {
    EXPECT_TRUE(fs::exists(staging / kept / "part")) << kept;
  }
  EXPECT_EQ(read_file(t_ / "target" / "file"), "kept");
  EXPECT_FALSE(fs::exists(data() / "unzip"));
  EXPECT_NE(text.find("cleanup: removed 1 KB of unpacked files an earlier install left in"), std::string::npos);

  // Once the job has ended its folder is stale too; the staging area goes
  // when nothing is left in it.
  gate_open();
  ruvo_launcher_test::wait_ended(*job);
  write_file(staging / (own + "-1") / "part", "partial");
  fs::remove_all(staging / (std::to_string(::getppid()) + "-3"));
  fs::remove_all(staging / (own + "-200"));
  EXPECT_EQ(install::cleanup_stale(data(), content_).size(), 1u);
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
