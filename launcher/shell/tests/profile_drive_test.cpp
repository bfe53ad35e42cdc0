// A drive from the launch to the watcher's "games-ended": the engine leaves
// its drive-history record and the driver's profile shows the drive.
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

// The API call needs a platform, but the events this test looks at come through the watcher's own
// emit, so these methods do nothing or return a fixed answer.
class SilentHost : public ruvo_launcher_api::Platform {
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

// The worked example's drive: 234 points.
constexpr const char* kDriveRecord =
    R"({"time":1700000000,"driver":"Eva","map":"maps\\Grundorf\\grundorf.map","bus":"Vehicles\\B\\b.bus",)"
    R"("line":"12","seconds":1830,"metres":12345,"stops":20,"early":2,"late":3,"tickets":15,"cash":22.5,)"
    R"("crashes":1,"hurt":0,"jolts":4,"driving":91.5,"comfort":80,"ticketing":100})";

}  // namespace

class ProfileDrive : public ShellHome {
 protected:
  void SetUp() override {
    ShellHome::SetUp();
    // The environment variables below are set when the fixture is built, before SetUp. Forgetting
    // a root found earlier makes the next look-up use them.
    ruvo_launcher_lib::forget_found_root();
  }
  void TearDown() override {
    // Instance records last beyond one test in this process and would otherwise be seen by the
    // next one.
    ruvo_launcher_lib::instances::reset_for_tests();
    ruvo_launcher_lib::forget_found_root();
    ShellHome::TearDown();
  }
  json call(std::string_view name, const json& args) {
    auto answer = ruvo_launcher_api::call(name, args, host_);
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    // Null after a failure, which is already reported above; the test continues with it.
    return answer ? *answer : json();
  }

  SilentHost host_;
  ruvo_testing::TempDir tmp_;
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", ruvo_testing::make_installation(tmp_.path() / "RUVO 2").string()};
  ruvo_testing::ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  // Hands the record to the fake game through its environment. The profile has to show the same
  // values at the end.
  ruvo_testing::ScopedEnv session_{"FAKE_KELVARA_SESSION", kDriveRecord};
  // Long enough for the first pass to see the game running on a busy machine.
  ruvo_testing::ScopedEnv sleep_{"FAKE_KELVARA_SLEEP_MS", "1500"};
};

TEST_F(ProfileDrive, TheDriveShowsInTheProfileOnceTheGamesHaveEnded) {
  // No drives before the launch, so the single one found later comes from this run.
  EXPECT_EQ(call("profile", {{"name", "Eva"}})["sessions"], json::array());
  const json duty = {{"map", "maps\\Grundorf\\grundorf.map"}, {"bus", "Vehicles\\B\\b.bus"}, {"time", "08:15"}};
  ASSERT_TRUE(call("launch", {{"duty", duty}}).is_object());

  std::vector<std::string> events;
  kelvara_launcher_app::commands::Watch watch(kelvara_launcher_app::commands::WatchHooks{
      .game_ended = ruvo_launcher_api::game_ended,
      .emit = [&](std::string_view name, const json&) { events.emplace_back(name); },
  });
  // The fake game runs for 1.5 s; the 30 s only keep the loop from going on forever when the event
  // does not come.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::find(events.begin(), events.end(), "games-ended") == events.end() &&
         std::chrono::steady_clock::now() < deadline) {
    watch.pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One event and no other: a second "games-ended" would fail here as well.
  ASSERT_EQ(events, std::vector<std::string>{"games-ended"});

  // Asked for in lower case although the record says "Eva": the look-up ignores case, and the list
  // of profiles below keeps the spelling of the record.
  const json eva = call("profile", {{"name", "eva"}});
  EXPECT_EQ(eva["xp"], 234);
  // The 1830 seconds of the record are about 0.508 hours. The same division of doubles is
  // expected, so no tolerance is needed.
  EXPECT_EQ(eva["hours"], 1830.0 / 3600);
  ASSERT_EQ(eva["sessions"].size(), 1U);
  json recorded = json::parse(kDriveRecord);
  recorded["tour"] = nullptr;  // absent in the record, null in the answer
  EXPECT_EQ(eva["sessions"][0], recorded);
  EXPECT_EQ(call("profiles", json::object()), json({"Eva"}));
}
