// The drive launch with a generated installation and the fake engine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/drives/duty_args.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/drives/launch.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/installation.hpp"

namespace inst = ruvo_launcher_lib::instances;
namespace fs = std::filesystem;
using namespace ruvo_launcher_lib;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

namespace {

// The patch is merged over the three defaults key by key: {"profile": "Ann"} adds a key, while
// {"time": "09:00"} would replace 08:15.
duty::Duty duty_of(json patch = json::object()) {
  json d = {{"map", "maps\\A"}, {"bus", "Vehicles\\B\\b.bus"}, {"time", "08:15"}};
  d.update(patch);
  return duty::read_duty(d).value();
}

// A switch that remembers what it was asked and answers as told.
struct Switch {
  ruvo_cfg::Result<std::optional<std::string>> answer = std::nullopt;
  std::vector<std::string> asked;
  // The returned function captures this, so the Switch must outlive the launch it is passed to.
  // The answer is read when the function is called, so a test can change it between two launches.
  input_profiles::ForBus fn() {
    return [this](std::string_view bus) {
      asked.emplace_back(bus);
      return answer;
    };
  }
};

// A log that does not exist yet reads as empty text, so a test can compare with "" to show that
// nothing was logged.
std::string launcher_log(const fs::path& data) {
  std::error_code ec;
  return fs::exists(data / "launcher.log", ec) ? ruvo_testing::read_file(data / "launcher.log") : std::string();
}

class Launch : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    set_launcher_program_for_tests(fs::path());
    inst::reset_for_tests();
  }
  void TearDown() override {
    // Runs in the reverse order of SetUp: the instances are reset while the base fixture is still
    // in place.
    inst::reset_for_tests();
    CoreHome::TearDown();
  }

  // Members are built in this order: the installation is made inside tmp_, and RUVO_ROOT then
  // points to it. Moving tmp_ or game_ below their users would hand out paths that are not set
  // yet.
  ruvo_testing::TempDir tmp_;
  fs::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  // 60000 ms is a minute, far longer than two launches take, so the first game still counts as
  // running when the second one starts.
  ScopedEnv sleep_{"FAKE_KELVARA_SLEEP_MS", "60000"};
};

}  // namespace

TEST_F(Launch, StartsTheEngineWithTheDutysArgumentsAndRecordsIt) {
  Switch sw;
  auto first = launch(duty_of({{"profile", "  "}}), sw.fn());
  ASSERT_TRUE(first) << ruvo_cfg::err(first.error());
  // The expected arguments come from a duty without any profile, so comparing them with the first
  // game's also shows that a blank profile adds nothing to the command line.
  auto args = duty::duty_args(duty_of());
  ASSERT_TRUE(args);
  EXPECT_EQ(first->command.substr(0, first->command.find(' ')), ruvo_testing::fake_kelvara().string());
  EXPECT_EQ(first->log, (data() / "game.log").string());
  EXPECT_EQ(first->others, 0U);
  EXPECT_EQ(sw.asked, (std::vector<std::string>{"Vehicles\\B\\b.bus"}));
  EXPECT_EQ(launcher_log(data()), "") << "nothing switched, nothing logged";

  sw.answer = std::optional<std::string>("Joystick");
  auto second = launch(duty_of({{"profile", "Ann"}}), sw.fn());
  ASSERT_TRUE(second) << ruvo_cfg::err(second.error());
  EXPECT_EQ(second->others, 1U) << "a running game is counted, not refused";
  // With one other game running the name becomes game-2.log, so the two games do not share a log.
  EXPECT_EQ(second->log, (data() / "game-2.log").string());
  EXPECT_NE(launcher_log(data()).find(" controls profile Joystick for Vehicles\\B\\b.bus\n"), std::string::npos);

  const std::vector<inst::Instance> games = inst::list();
  ASSERT_EQ(games.size(), 2U);
  for (const inst::Instance& g : games) {
    // The order of the list is not assumed: entries are told apart by pid, and the one that is not
    // the first launch must be the second.
    const bool is_first = g.pid == first->pid;
    // A blank duty profile records the configured driver.
    EXPECT_EQ(g.profile, is_first ? "Driver" : "Ann");
    EXPECT_EQ(g.map, "maps\\A");
    EXPECT_TRUE(g.running);
    if (is_first) EXPECT_EQ(g.args, *args);
  }
}

TEST_F(Launch, FailuresComeBeforeAnythingStarts) {
  struct Case {
    const char* name;
    json duty;
    std::optional<std::string> engine;  // KELVARA_BIN
    ruvo_cfg::Result<std::optional<std::string>> answer;
    const char* error;
    // Shows how far the launch got: a missing engine and a bad LAN text are found before the
    // switch is asked, so neither changes the controls profile.
    bool switch_asked;
  };
  // A successful answer that names no profile, unlike the failed Result in the last case.
  const ruvo_cfg::Result<std::optional<std::string>> none = std::nullopt;
  const Case cases[] = {
      {"no engine", json::object(), std::nullopt, none, "the game binary was not found (set it under Setup)", false},
      {"bad lan", {{"lan", "Join:x"}}, ruvo_testing::fake_kelvara().string(), none,
       "LAN play: 'Join:x' is neither host nor join:<code or address>", false},
      {"switch fails", json::object(), ruvo_testing::fake_kelvara().string(),
       ruvo_cfg::fail("profile file is broken"), "the controls profile could not be switched: profile file is broken",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the fixture's engine for this round only; nullopt leaves the variable unset.
    ScopedEnv bin("KELVARA_BIN", c.engine);
    Switch sw;
    sw.answer = c.answer;
    auto r = launch(duty_of(c.duty), sw.fn());
    ASSERT_FALSE(r);
    EXPECT_EQ(ruvo_cfg::err(r.error()), c.error);
    EXPECT_EQ(!sw.asked.empty(), c.switch_asked);
    // The rounds share one data folder and one instance list, so anything a case left behind would
    // fail the following cases too.
    EXPECT_TRUE(inst::list().empty());
    EXPECT_FALSE(fs::exists(data() / "game.log"));
  }
}

TEST_F(Launch, DutyArgsTakeFolderSettingsAndDriverFromTheLauncher) {
  auto args = duty::duty_args(duty_of());
  ASSERT_TRUE(args) << ruvo_cfg::err(args.error());
  // The duty supplies only map, bus and time. The traffic figure, passengers, schedule and driver
  // file come from the launcher's side, with no settings written by this test.
  EXPECT_EQ(*args, (std::vector<std::string>{"--root", game_.string(), "--no-menu", "--no-plugins", "--map", "maps\\A",
                                             "--bus", "Vehicles\\B\\b.bus", "--time", "08:15", "--traffic", "30",
                                             "--passengers", "--schedule", "--driver", "Drivers/Driver.rdr"}));

  // Settings that cannot be read count as none: still no plugins, no clock.
  ruvo_testing::write_file(data() / "settings.cfg" / "inside", "");
  // settings.cfg is now a folder with a file in it, so it cannot be read as a settings file.
  auto unreadable = duty::duty_args(duty_of());
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(*unreadable, *args);

  // For no folder to be found, the variable has to go, the root found earlier has to be forgotten,
  // and HOME has to name a folder that nobody made.
  ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  forget_found_root();
  ScopedEnv elsewhere("HOME", tmp_.path().string() + "/nobody");
  reset_data_dir_for_tests();
  auto r = duty::duty_args(duty_of());
  ASSERT_FALSE(r);
  EXPECT_EQ(ruvo_cfg::err(r.error()), "no RUVO 2 folder configured (set it under Setup)");
}
