// The Mods page's status record, the inbox's entries and the command line's
// install of the whole inbox.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/hof_sync.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using nlohmann::json;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

// These tests fill the inbox and the content folder by hand and check what the status record
// reports about them and what installing the whole inbox does. The fixture builds the installation
// first, then has the content folder set up, and takes a snapshot of the installation that
// TearDown compares after each test, so no test may write there. Asking for the status is not a
// pure read: it also clears stale staging folders and reports them once. Installing runs through
// the command line as well as directly, and a second call picks up the add-on that was still
// waiting after the first.
class ModsPage : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    install::reset_for_tests();
    ruvo_launcher_lib::hof_sync::forget_scan_for_tests();
    ruvo_testing::make_installation(game_, ruvo_testing::InstallationSpec().with_file("Vehicles/Roadstar/r.bus", "bus"));
    ASSERT_TRUE(ruvo_launcher_lib::content_dir());
    before_ = ruvo_testing::tree_snapshot(game_);
  }
  void TearDown() override {
    install::reset_for_tests();
    // One test replaces the probe for free space. It is put back here so that it does not carry
    // over into the next test, even after a failed ASSERT.
    install::set_free_space_probe_for_tests(std::nullopt);
    EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before_) << "the installation was written";
    CoreHome::TearDown();
  }

  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "C";
  fs::path game_ = t_ / "RUVO 2";
  ruvo_testing::ScopedEnv env_c_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv env_g_{"RUVO_ROOT", game_.string()};
  std::string before_;
};

// Gives the names in the order of the directory iterator, unsorted. The status test uses this as
// the expected order of the waiting add-ons.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  return out;
}

TEST_F(ModsPage, TheStatusRecordHoldsEveryPartInItsOrder) {
  const fs::path mods = content_ / "Mods";
  for (const char* file : {"README.txt", "readme.TXT", ".DS_Store", "Bus.ZIP", "pack.7z", "x.rar", "mod.zip.part",
                           "notes.txt"}) {
    write_file(mods / file, "x");
  }
  // Installed and WAITING differ in case from the inbox's own folder names but must be left out of
  // its entries just the same, as must a folder called readme.txt.
  for (const char* folder : {"Installed", "WAITING", "plugins-not-enabled", "Buses", "My Mod", ".cache", "readme.txt"}) {
    fs::create_directories(mods / folder);
  }
  write_file(mods / "waiting" / "zeta" / "Vehicles" / "Nope" / "n.bus", "bus");
  fs::create_directories(mods / "waiting" / "alpha");
  // Sounds is deleted so that the last entry of the folder list shows a missing folder: it stays
  // in the list with a count of 0.
  fs::remove_all(content_ / "Sounds");
  write_file(content_ / "Vehicles" / "One" / "1.bus", "bus");
  write_file(content_ / "Vehicles" / "Two" / "2.bus", "bus");
  write_file(content_ / "Vehicles" / ".hidden", "x");
  write_file(content_ / "Archives" / "b.zip", std::string(10, 'b'));
  write_file(content_ / "Archives" / "A.ZIP", "abc");
  write_file(content_ / "Archives" / "c.txt", "c");
  // A stale staging folder of a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Staging folders start with the id of their process. The child has ended and been waited for,
  // so its id names no running process and the folder counts as left behind.
  write_file(content_ / ".install-staging" / (std::to_string(ended) + "-1") / "part", "partial");
  install::set_free_space_probe_for_tests([](const fs::path&) { return std::optional<std::uint64_t>(); });

  // The first of two calls, and the one that does the cleaning. This json type sorts its keys, so
  // the second call's result goes into ordered_json to check the order; its list of cleaned
  // folders is empty because nothing is left to clean.
  const json status = json(install::mods_status().value());
  const nlohmann::ordered_json ordered = install::mods_status().value();
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"content_dir", "folders", "inbox", "inbox_items", "waiting", "archives",
                                            "free_bytes", "cleaned", "jobs", "hof_warnings", "hof_offers",
                                            "installed"}));
  EXPECT_EQ(status["content_dir"], content_.string());
  EXPECT_EQ(status["inbox"], mods.string());
  ASSERT_EQ(status["folders"].size(), 19u);
  // One and Two are counted, the hidden entry is not.
  EXPECT_EQ(status["folders"][0], json::array({"Vehicles", 2}));
  EXPECT_EQ(status["folders"][1][0], "HOFs");
  EXPECT_EQ(status["folders"][18], json::array({"Sounds", 0}));
  // Left out are both readme files, names that start with a dot, the unfinished .part file,
  // notes.txt and the inbox's own folders. Archive endings count in either case, and the order is
  // by character code, so capitals come before small letters.
  EXPECT_EQ(status["inbox_items"], json::array({"Bus.ZIP", "Buses", "My Mod", "pack.7z", "x.rar"}));
  EXPECT_EQ(status["waiting"], json(names_in(mods / "waiting")));
  // Each archive comes with its size in bytes, 3 for "abc" and 10 for the ten letters b; c.txt is
  // no archive.
  EXPECT_EQ(status["archives"], json::array({json::array({"A.ZIP", 3}), json::array({"b.zip", 10})}));
  // The probe set above gives no value, which the record reports as 0.
  EXPECT_EQ(status["free_bytes"], 0);
  ASSERT_EQ(status["cleaned"].size(), 1u);
  EXPECT_NE(status["cleaned"][0].get<std::string>().find(std::to_string(ended) + "-1"), std::string::npos);
  EXPECT_TRUE(ordered["cleaned"].empty()) << "the lines of that very call only";
  EXPECT_TRUE(status["jobs"].is_array());
  EXPECT_TRUE(status["installed"].is_array());

  // A half-downloaded file becomes an entry once renamed.
  fs::rename(mods / "mod.zip.part", mods / "mod.zip");
  // In the sorted list mod.zip follows Bus.ZIP, Buses and My Mod and stands before pack.7z, hence
  // index 3.
  EXPECT_EQ(install::inbox_entries(content_).at(3), mods / "mod.zip");
}

TEST_F(ModsPage, WithoutAContentFolderTheStatusIsItsError) {
  ruvo_testing::ScopedEnv no_content("RUVO_CONTENT", std::nullopt);
  // SetUp has already looked up the content folder, so the state must be reset for the removed
  // variable to take effect.
  ruvo_launcher_lib::reset_core_state_for_tests();
  EXPECT_EQ(install::mods_status().error().text(), "no game binary configured, so no content folder");
  EXPECT_TRUE(install::install_inbox_blocking().empty());
}

// Two inbox mods install in name order; an add-on waiting for a bus that one
// of them brings starts only with the next call.
TEST_F(ModsPage, TheCommandLineInstallsTheInboxOneJobAfterAnother) {
  const fs::path mods = content_ / "Mods";
  // Written before A Coach.zip, so the order of the answer below cannot come from the order of
  // writing.
  write_file(mods / "B Pack" / "Vehicles" / "Citybus" / "c.bus", "bus");
  ruvo_testing::ZipWriter().stored("Vehicles/Coach/k.bus", "bus").write(mods / "A Coach.zip");
  // Only a texture for Citybus, which no installed mod brings yet; B Pack does.
  write_file(mods / "waiting" / "Paint" / "Vehicles" / "Citybus" / "Texture" / "p.dds", "paint");

  std::string out;
  std::string err;
  ASSERT_EQ(ruvo_launcher_lib::run_cli("mods", "{}", out, err), 0) << err;
  const json answer = json::parse(out);
  ASSERT_EQ(answer["installed_now"].size(), 2u) << out;
  EXPECT_EQ(answer["installed_now"][0]["name"], "A Coach.zip");
  EXPECT_EQ(answer["installed_now"][1]["name"], "B Pack");
  for (const json& job : answer["installed_now"]) EXPECT_EQ(job["state"], "done") << job;
  EXPECT_TRUE(answer["inbox_items"].empty());
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Coach" / "k.bus"));
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Citybus" / "c.bus"));
  EXPECT_TRUE(fs::exists(mods / "waiting" / "Paint"));

  // The inbox is empty by now, so the single job is the waiting paint, whose bus was installed by
  // the call before.
  const std::vector<install::Progress> next = install::install_inbox_blocking();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].state, "done") << next[0].message;
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Citybus" / "Texture" / "p.dds"));
}

}  // namespace
