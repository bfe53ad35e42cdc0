// The update commands and the side-by-side versions against a fake code host,
// with the running version and the program to replace set by the test.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "ruvo_launcher_lib/base/version.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fake_releases.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
namespace api = ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::http::FakeRelease;

// Holds the swap before its first step until let go.
class Gate {
 public:
  // Runs on the installing thread, called through `hooks.pause`. It reports the arrival even when
  // the gate is open, then waits without a time limit, so whoever closes the gate must open it
  // again; TearDown does so for a test that stopped early.
  void pass() {
    std::unique_lock hold(lock_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(hold, [&] { return open_; });
  }
  // An arrival before this call counts too, because `reached_` stays set. After 20 seconds it
  // answers false, so a swap that never comes fails the test instead of hanging it.
  bool wait_reached() {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return reached_; });
  }
  void open() {
    std::lock_guard hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
  // Open from the start, so tests that never close the gate let the swap run straight through.
  bool open_ = true;

 public:
  // Must be called before the install is started. It also clears `reached_`, since an earlier swap
  // through the open gate has set it and wait_reached() would then return at once.
  void close() {
    std::lock_guard hold(lock_);
    open_ = false;
    reached_ = false;
  }
};

// Each test gets its own fake host, data folder and installed program. Commands go through the
// door of ApiHome, while installs work on other threads that the tests follow by polling and by
// the gate.
class Updates : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    fs::create_directories(data());
    // Written before the two resets below, so whatever is looked up after them finds the fake
    // host's addresses.
    std::ofstream(data() / "endpoints.json") << fake_.endpoints().dump();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_cfg::flags::reset_for_tests();
    // No version is listed as broken at first; VersionsSideBySide lists 0.3.57 later.
    fake_.broken({});
    running("0.3.59");
    fs::create_directories(install_);
    // The program being replaced answers its self-test like the new ones.
    std::ofstream(install_ / "kelvara") << program_text("old");
    fs::permissions(install_ / "kelvara", fs::perms::owner_all);
    up::Hooks hooks;
    // Points the swap at the script in the temporary folder, so the test program itself is never
    // the one replaced.
    hooks.program = install_ / "kelvara";
    // Waits return at once, which keeps the tests from spending real time on them.
    hooks.wait = [](std::chrono::seconds) {};
    hooks.self_test_limit = std::chrono::seconds(10);
    hooks.pause = [this](const fs::path&) { gate_.pass(); };
    // The first hook is the check's own wait, the second the hooks of the install.
    up::set_check_hooks({[](std::chrono::seconds) {}, hooks});
  }
  void TearDown() override {
    // First of all, because a test that ended at a failed ASSERT may have left the installing
    // thread waiting in pass(), and the steps below take away the state and hooks that thread
    // works with.
    gate_.open();
    api::updates::reset_for_tests();
    api::versions::reset_for_tests();
    api::versions::set_clock_for_tests({});
    up::set_check_hooks({});
    // The version and the hooks are process-wide, so they are put back for the tests that run
    // after this one.
    running(std::string(ruvo_launcher_lib::kLauncherVersion));
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_cfg::flags::reset_for_tests();
    ApiHome::TearDown();
  }

  // Replaces the whole services record. The data folder is given as a function and looked up when
  // asked for, so it follows the home folder of the current test.
  static void running(std::string version) {
    ruvo_platform::services::install({[] { return ruvo_launcher_lib::data_dir(); }, std::move(version),
                                      [](std::string_view english) { return ruvo_launcher_lib::tr(english); }});
  }

  // A launcher that passes its self-test and, started plainly, writes where it
  // runs and which of the one-run variables it was given.
  std::string program_text(const std::string& tag) const {
    // Doubled braces come out of fmt as the shell's single ones. The tag lands in a comment line
    // such as "# v0.3.60", by which a test recognises the installed program. The output is written
    // to a ".tmp" file and then renamed, so once `started_` exists it is complete.
    return fmt::format(
        "#!/bin/sh\n# {}\nif [ \"$1\" = --self-test ]; then echo 'self-test ok'; exit 0; fi\n"
        "{{ pwd; env | grep -c -e '^RUVO_GUARD_STATE=' -e '^RUVO_SAFE_MODE='; }} > '{}.tmp'\nmv '{}.tmp' '{}'\n",
        tag, started_.string(), started_.string(), started_.string());
  }
  FakeRelease release(const std::string& tag) const {
    FakeRelease r{tag};
    // Mode 0100755 marks a regular file that everyone may run; the unpacked program has to be
    // executable for its self-test.
    r.archive = ruvo_testing::ZipWriter()
                    .add(ruvo_testing::ZipMember("kelvara", program_text(tag)).with_unix_mode(0100755))
                    .build()
                    .bytes;
    return r;
  }

  // Polls a status command until its "state" is `state`.
  json until(const std::string& command, const std::string& state) {
    json last;
    // 1000 polls with 10 ms between them give the background work at least 10 seconds. Running out
    // is recorded as a failure but does not stop the test: the last answer is returned for the
    // caller's own checks.
    for (int i = 0; i < 1000; ++i) {
      last = ok(command);
      if (last["state"] == state) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << command << " never reached " << state << ": " << last.dump();
    return last;
  }

  json settings_now() { return *ruvo_launcher_lib::get_settings(); }

  // The order of these members matters: `fake_` is built on `server_`, and the two paths are built
  // from `place_`.
  ruvo_testing::http::Server server_;
  ruvo_testing::http::FakeReleases fake_{server_};
  ruvo_testing::TempDir place_;
  fs::path install_ = place_ / "app";
  fs::path started_ = place_ / "started";
  Gate gate_;
};

TEST_F(Updates, NoUpdateFlagAsksNothing) {
  ruvo_testing::ScopedEnv off("RUVO_NO_UPDATE", "");
  // The flags are reset only after the variable is set, so that they are read with it in place.
  ruvo_cfg::flags::reset_for_tests();
  const json answer = ok("update_check");
  EXPECT_EQ(answer["allowed"], false);
  EXPECT_EQ(answer["state"], "idle");
  EXPECT_EQ(answer["current"], "0.3.59");
  EXPECT_EQ(answer["repo"], fake_.repo());
  // The same from a shell, the version set by the test.
  ruvo_testing::ScopedEnv version("RUVO_TEST_VERSION", "0.3.1");
  const json shell = shell_call(place_.path(), "update_check").json();
  EXPECT_EQ(shell["allowed"], false);
  EXPECT_EQ(shell["current"], "0.3.1");
  // A request sent wrongly in the background gets 50 ms to arrive before the server's list is
  // looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Updates, ChecksAgainAfterFailuresAndDismissals) {
  EXPECT_EQ(ok("update_status")["state"], "idle");
  // Both places the check asks answer with 404, which is why the message below names the error
  // twice.
  fake_.failing(404, true);
  ok("update_check");
  const json failed = until("update_status", "failed");
  EXPECT_EQ(failed["message"],
            "Could not check for updates: the server answered with an error (404) (and github.com: the server "
            "answered with an error (404)).");

  ruvo_testing::http::Route slow;
  slow.body = fake_.description(release("v0.3.60")).dump();
  // The delay keeps the check under way long enough for "checking" to be seen; an instant answer
  // could already have turned it into "available".
  slow.delay = std::chrono::milliseconds(200);
  server_.route("/api/releases/latest", slow);
  const json checking = ok("update_check");
  EXPECT_EQ(checking["state"], "checking");
  EXPECT_EQ(checking["dismissed"], false);
  const json offered = until("update_status", "available");
  EXPECT_EQ(offered["release"], (json{{"version", "0.3.60"}, {"page", fake_.repo() + "/releases/tag/v0.3.60"},
                                      {"size", release("v0.3.60").archive.size()}, {"notes", "Notes of v0.3.60"}}));

  const json dismissed = ok("update_dismiss");
  EXPECT_EQ(dismissed["state"], "available");
  // Dismissing leaves the offer in place and only notes its version. A plain check keeps that
  // note, a check with `again` set to true clears it, and an `again` that is not a boolean is an
  // error.
  EXPECT_EQ(dismissed["dismissed"], true);
  EXPECT_EQ(dismissed["dismissed_version"], "0.3.60");
  EXPECT_EQ(ok("update_check")["dismissed_version"], "0.3.60");
  until("update_status", "available");
  EXPECT_EQ(ok("update_check", {{"again", true}})["dismissed_version"], nullptr);
  until("update_status", "available");
  EXPECT_FALSE(error("update_check", {{"again", "yes"}}).empty());
}

TEST_F(Updates, InstallIsRefusedWhileADriveRuns) {
  {
    // Gives the fake engine 20000 ms, so the drive is still running when the install is asked for.
    // The variable is needed only until the program has started, hence the inner block.
    ruvo_testing::ScopedEnv slow("FAKE_KELVARA_SLEEP_MS", "20000");
    ruvo_launcher_lib::duty::Duty duty;
    duty.map = "maps\\Town";
    duty.bus = "Vehicles\\Bus\\bus.bus";
    ASSERT_TRUE(ruvo_launcher_lib::instances::start(ruvo_testing::fake_kelvara(), {"-drive"}, duty, "Max"));
  }
  const json refused = ok("update_install");
  EXPECT_EQ(refused["refused"], "game");
  EXPECT_EQ(refused["state"], "idle");
  // The refusal comes before the host is told, so the host does not prepare for an update that
  // will not happen.
  EXPECT_EQ(host_.before_update_count(), 0);
  // No list of versions was fetched in this test, and that is answered even while the drive runs.
  EXPECT_EQ(error("version_install", {{"version", "0.3.58"}}), "Open the list of versions again.");
  // Ends the drive, so that the next install is not refused for the same reason.
  for (const auto& i : ruvo_launcher_lib::instances::list()) {
    if (i.running) (void)ruvo_launcher_lib::instances::stop(i.pid);
  }
  // Nothing offered: the host is told all the same, and nothing changes.
  EXPECT_EQ(ok("update_install")["state"], "idle");
  EXPECT_EQ(host_.before_update_count(), 1);
}

TEST_F(Updates, AWholeUpdateFromTheCheckToTheNextStart) {
  const FakeRelease next = release("v0.3.60");
  fake_.latest(next);
  ruvo_testing::http::Route stalled;
  stalled.body = next.archive;
  // The download stops after 100 bytes, which makes "downloading" with `done` at 100 a state that
  // lasts until release_stalls(). The route is set after latest(), so it is the one that serves
  // this file.
  stalled.stall_after = 100;
  server_.route("/files/Kelvara-0.3.60-linux-x64.zip", stalled);
  ok("update_check");
  until("update_status", "available");

  // Closed before the install starts; otherwise the swap could be past the gate before the test
  // looks.
  gate_.close();
  const json started = ok("update_install");
  EXPECT_EQ(started["state"], "downloading");
  EXPECT_EQ(started["total"], next.archive.size());
  EXPECT_EQ(host_.before_update_count(), 1);
  json progress;
  for (int i = 0; i < 1000 && (progress = ok("update_status"))["done"] != 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(progress["state"], "downloading");
  EXPECT_EQ(progress["done"], 100);
  EXPECT_EQ(ok("update_install")["state"], "downloading") << "a second install starts nothing";
  // Lets the rest of the archive through, after which the install runs on to the closed gate.
  server_.release_stalls();

  ASSERT_TRUE(gate_.wait_reached());
  EXPECT_EQ(ok("update_status")["state"], "installing");
  // The window may not close now, unless the install has hung for 600 s.
  EXPECT_TRUE(api::versions::installing());
  // 601 seconds ahead is just over the limit of 600, so installing() turns false although the swap
  // is still held at the gate.
  api::versions::set_clock_for_tests([] { return std::chrono::steady_clock::now() + std::chrono::seconds(601); });
  EXPECT_FALSE(api::versions::installing());
  api::versions::set_clock_for_tests({});
  gate_.open();
  until("update_status", "restarting");
  EXPECT_FALSE(api::versions::installing());
  // The tag line of the new script shows that the file was really replaced, not only reported so.
  EXPECT_NE(ruvo_testing::read_file(install_ / "kelvara").find("# v0.3.60"), std::string::npos);

  // The next start runs 0.3.60.
  api::updates::reset_for_tests();
  // Together with the reset above this plays the new process: the state in memory is gone, the
  // files on disk remain.
  running("0.3.60");
  const json boot = ok("bootstrap");
  // The update is announced once. The first bootstrap reports it and leaves the download folder
  // empty, the second answers null.
  EXPECT_EQ(boot["updated"], "0.3.60");
  EXPECT_TRUE(fs::is_empty(up::download_dir()));
  EXPECT_EQ(ok("bootstrap")["updated"], nullptr);
}

TEST_F(Updates, VersionsSideBySide) {
  // A version can be installed only from a list fetched before, so the same request for 0.3.57
  // works further down.
  EXPECT_EQ(error("version_install", {{"version", "0.3.57"}}), "Open the list of versions again.");
  EXPECT_EQ(error("version_restart"), "No version is installed yet.");
  FakeRelease beta = release("v0.3.61-beta.1");
  beta.prerelease = true;
  fake_.pages({release("v0.3.60"), beta, release("v0.3.59"), release("v0.3.58"), release("v0.3.57")});
  // Two sources of broken versions: 0.3.58 is marked on this computer and shows as "here", 0.3.57
  // is named by the host and shows as "listed".
  ruvo_platform::recovery::mark_bad("0.3.58");
  fake_.broken({"0.3.57"});
  const json listing = ok("versions");
  EXPECT_EQ(listing["current"], "0.3.59");
  EXPECT_EQ(listing["blocked"], nullptr);
  // Five releases give four entries, as the beta is left out.
  ASSERT_EQ(listing["list"].size(), 4u);
  EXPECT_EQ(listing["list"][0], (json{{"version", "0.3.60"}, {"date", "2026-01-02"},
                                     {"size", release("v0.3.60").archive.size()},
                                     {"page", fake_.repo() + "/releases/tag/v0.3.60"}, {"notes", "Notes of v0.3.60"},
                                     {"current", false}, {"latest", true}, {"beta", false}, {"broken", nullptr}}));
  EXPECT_EQ(listing["list"][1]["current"], true);
  EXPECT_EQ(listing["list"][2]["broken"], "here");
  EXPECT_EQ(listing["list"][3]["broken"], "listed");
  EXPECT_EQ(error("version_install", {{"version", "0.3.59"}}), "This version is installed already.");
  // Only the mark made on this computer blocks an install; 0.3.57, which is merely listed as
  // broken, is installed below.
  EXPECT_EQ(error("version_install", {{"version", "0.3.58"}}), "Did not start on this computer");
  EXPECT_EQ(ok("version_status"), (json{{"state", "idle"}}));

  // An older entry: checks go off, and the earlier setting is remembered.
  gate_.close();
  EXPECT_EQ(ok("version_install", {{"version", "0.3.57"}})["version"], "0.3.57");
  ASSERT_TRUE(gate_.wait_reached());
  EXPECT_EQ(ok("version_status"), (json{{"state", "installing"}, {"version", "0.3.57"}}));
  EXPECT_TRUE(api::versions::installing());
  // While the swap is held at the gate there is nothing to restart into yet, and a second version
  // is turned away.
  EXPECT_EQ(error("version_restart"), "No version is installed yet.");
  EXPECT_EQ(error("version_install", {{"version", "0.3.60"}}), "Another version is being installed.");
  gate_.open();
  until("version_status", "installed");
  EXPECT_FALSE(api::versions::installing());
  // The first line is the chosen version, the second whether checks were on before the choice.
  // Here they were on, so "1" is written and the setting goes off.
  EXPECT_EQ(ruvo_testing::read_file(data() / "chosen-version"), "0.3.57\n1\n");
  EXPECT_EQ(settings_now()["update_check"], false);
  EXPECT_EQ(ok("bootstrap")["updated"], nullptr) << "a version swapped in by this process";

  // Another older one later (a new run) keeps the first "1".
  api::versions::reset_for_tests();
  running("0.3.57");
  ok("versions");
  // Checks are already off by now, so noting the setting afresh would write "0" and lose that the
  // player once had them on. 0.3.59 still counts as an older choice, because 0.3.60 is the newest.
  ok("version_install", {{"version", "0.3.59"}});
  until("version_status", "installed");
  EXPECT_EQ(ruvo_testing::read_file(data() / "chosen-version"), "0.3.59\n1\n");
  EXPECT_EQ(settings_now()["update_check"], false);

  // The newest gives the setting back and forgets the choice.
  api::versions::reset_for_tests();
  running("0.3.59");
  ok("versions");
  ok("version_install", {{"version", "0.3.60"}});
  until("version_status", "installed");
  // With the newest installed there is no choice to hold on to: the file goes, and its "1" turns
  // the checks on again.
  EXPECT_FALSE(fs::exists(data() / "chosen-version"));
  EXPECT_EQ(settings_now()["update_check"], true);

  // Restarting starts the new program where it is installed, without the one-run variables.
  ruvo_testing::ScopedEnv guard("RUVO_GUARD_STATE", "1");
  ruvo_testing::ScopedEnv safe("RUVO_SAFE_MODE", "1");
  EXPECT_EQ(ok("version_restart"), nullptr);
  EXPECT_EQ(host_.quit_count(), 1);
  // Waits up to about 5 seconds for the new program, which runs as a process of its own.
  for (int i = 0; i < 500 && !fs::exists(started_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The first line is the folder the program runs in, compared with links resolved. The second is
  // grep's count of the one-run variables, 0 when neither was passed on.
  EXPECT_EQ(ruvo_testing::read_file(started_), fs::canonical(install_).string() + "\n0\n");
}

TEST_F(Updates, AFailedVersionInstallTellsItsReason) {
  FakeRelease damaged = release("v0.3.58");
  fake_.pages({release("v0.3.60"), damaged});
  ruvo_testing::http::Route other;
  // The same size as the real archive but other content, so the size alone cannot give the damage
  // away.
  other.body = std::string(damaged.archive.size(), 'x');
  server_.route("/files/Kelvara-0.3.58-linux-x64.zip", other);
  ok("versions");
  ok("version_install", {{"version", "0.3.58"}});
  const json failed = until("version_status", "failed");
  EXPECT_EQ(failed["version"], "0.3.58");
  // The version list gets the bare reason, without the opening sentence about an update that
  // failed.
  EXPECT_FALSE(failed["error"].get<std::string>().starts_with("Kelvara was not updated")) << failed;
  // A failed install records no choice, as the old version is still the one in place.
  EXPECT_FALSE(fs::exists(data() / "chosen-version"));
}

TEST_F(Updates, SettleGivesTheChecksBackOnlyForAnotherVersion) {
  struct Case {
    std::string chosen;
    bool checks_now;
    bool checks_after;
    bool file_stays;
  };
  // The running version is 0.3.59. A file naming another version is removed, and its second line
  // decides: "1" or no line turns the checks on, "0" leaves them as they are, on or off. With the
  // running version, blanks around it ignored, or with an empty first line, both file and setting
  // stay.
  for (const auto& c : std::vector<Case>{{"0.3.57\n0\n", false, false, false},
                                         {"0.3.57\n1\n", false, true, false},
                                         {"0.3.57\n", false, true, false},
                                         {"0.3.57\n0\n", true, true, false},
                                         {" 0.3.59 \n1\n", false, false, true},
                                         {"\n1\n", false, false, true}}) {
    // Set anew for each row, because the rows share one data folder and the row before may have
    // changed the setting.
    ASSERT_TRUE(ruvo_launcher_lib::update_settings([&](json& s) -> ruvo_cfg::Result<void> {
      s["update_check"] = c.checks_now;
      return {};
    }));
    ruvo_testing::write_file(data() / "chosen-version", c.chosen);
    api::versions::settle();
    EXPECT_EQ(settings_now()["update_check"], c.checks_after) << c.chosen;
    EXPECT_EQ(fs::exists(data() / "chosen-version"), c.file_stays) << c.chosen;
  }
  ruvo_testing::write_file(data() / "chosen-version", "0.3.57\n1\n");
  // After a swap in this process the running version is still the old one, so 0.3.57 differs from
  // 0.3.59 without the choice being over. The file must stay for the next start.
  api::versions::SWAPPED = true;
  api::versions::settle();
  EXPECT_TRUE(fs::exists(data() / "chosen-version"));
}

}  // namespace
