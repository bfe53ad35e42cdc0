// A drive with a depot bus, from the launch to the watcher's "games-ended":
// the engine books the drive in depot.json and the depot view shows it.
#include <chrono>
#include <thread>

#include "kelvara_launcher_app/watch.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_launcher_api/games.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_testing/installation.hpp"
#include "shell_home.hpp"

using nlohmann::json;

namespace {

// The page's side is not needed: events go to the watcher's own emit.
class QuietHost : public ruvo_launcher_api::Platform {
 public:
  void emit(std::string_view, const json&) override {}
  void launched() override {}
  ruvo_launcher_api::Answer<ruvo_launcher_api::RendererAnswer> renderer(const json&, std::chrono::seconds) override {
    return tl::unexpected(std::string("no preview service in this test"));
  }
  std::optional<std::string> selftest() override { return std::nullopt; }
  void before_update() override {}
  void quit() override {}
};

}  // namespace

// Runs the real launcher calls against a made-up installation and a fake game. The members are
// initialised before SetUp, so the environment variables are already in place when the found root
// is forgotten there.
class DepotDrive : public ShellHome {
 protected:
  void SetUp() override {
    ShellHome::SetUp();
    ruvo_launcher_lib::forget_found_root();
  }
  // The instance records and the found root outlive a single test in this process, so both are
  // cleared before the base class tidies up.
  void TearDown() override {
    ruvo_launcher_lib::instances::reset_for_tests();
    ruvo_launcher_lib::forget_found_root();
    ShellHome::TearDown();
  }
  json call(std::string_view name, const json& args) {
    auto answer = ruvo_launcher_api::call(name, args, host_);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    // A failed call is reported above and gives null here, so the test goes on to its next check.
    return answer ? *answer : json();
  }

  QuietHost host_;
  ruvo_testing::TempDir tmp_;
  // Built inside tmp_, which therefore has to be declared first.
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", ruvo_testing::make_installation(tmp_.path() / "RUVO 2").string()};
  ruvo_testing::ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  // Long enough for the first pass to see the game running on a busy machine.
  ruvo_testing::ScopedEnv sleep_{"FAKE_KELVARA_SLEEP_MS", "1500"};
};

TEST_F(DepotDrive, TheRunOfADepotBusShowsOnceTheGamesHaveEnded) {
  const std::string id = call("depot_add", {{"bus", "Vehicles\\B\\b.bus"}, {"name", "Old Blue"}});
  // The depot id is wrapped in blanks on purpose. The command line checked below must carry it
  // trimmed, directly after "--depot ".
  const json duty = {
      {"map", "maps\\Grundorf"}, {"bus", "Vehicles\\B\\b.bus"}, {"time", "08:15"}, {"depot", " " + id + " "}};
  const json launched = call("launch", {{"duty", duty}});
  ASSERT_TRUE(launched.is_object());
  EXPECT_NE(launched["command"].get<std::string>().find("--depot " + id), std::string::npos) << launched["command"];

  std::vector<std::string> events;
  // The game_ended hook is the launcher's real one; only the events are caught by the test.
  kelvara_launcher_app::commands::Watch watch(kelvara_launcher_app::commands::WatchHooks{
      .game_ended = ruvo_launcher_api::game_ended,
      .emit = [&](std::string_view name, const json&) { events.emplace_back(name); },
  });
  // The fake game sleeps for 1.5 s. The 30 s bound the loop if the event does not come, and the
  // comparison after it then fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::find(events.begin(), events.end(), "games-ended") == events.end() &&
         std::chrono::steady_clock::now() < deadline) {
    watch.pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(events, std::vector<std::string>{"games-ended"});

  // The depot is read only after the event, because the drive need not be booked any earlier.
  const json bus = call("depot_get", json::object())["buses"][0];
  EXPECT_EQ(bus["sessions"], 1);
  ASSERT_EQ(bus["history"].size(), 1U);
  EXPECT_EQ(bus["history"][0]["map"], "maps\\Grundorf");
  EXPECT_EQ(bus["odometer"], 1.0);
}
