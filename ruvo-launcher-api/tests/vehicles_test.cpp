// The vehicles command: the catalog's scan with its progress events, through
// the command door and through the driver program from a shell.
#include "ruvo_launcher_api/vehicles.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "api_home.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using nlohmann::json;

TEST(VehicleProgressEvents, AtMostOneEach120MillisecondsAndAlwaysTheLast) {
  ruvo_testing::TestPlatform host;
  auto now = std::chrono::steady_clock::time_point{};
  // The reporter takes its time from the test's own `now` and counts from its creation, so the
  // first report has to wait as well.
  ruvo_launcher_api::VehicleProgressReporter report(host, [&] { return now; });
  now += std::chrono::milliseconds(120);
  report(32, 99);  // 120 ms are not more than 120
  now += std::chrono::microseconds(121'500);
  report(64, 99);  // 241.5 ms since the start: sent
  // Only 5 ms after the last event 96 is dropped, but 99 of 99 goes out, so the player's display
  // always ends at the full count.
  now += std::chrono::milliseconds(5);
  report(96, 99);
  report(99, 99);  // the last always
  const auto events = host.events();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].name, "vehicles-progress");
  EXPECT_EQ(events[0].payload.dump(), R"({"done":64,"total":99})");
  EXPECT_EQ(events[1].payload.dump(), R"({"done":99,"total":99})");
}

// Runs the command on a complete game folder without vehicles of its own, so a test's result holds
// just what it writes into `content_`.
class VehiclesCommand : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_testing::make_installation(game_);
    // Files in the place of the installation's vehicle folders keep it complete.
    for (const char* f : {"Brakel_DX4", "Brakel_DX6", "Brakel_LF"}) {
      // The folder must go first, as a file cannot be written where a folder of that name stands.
      fs::remove_all(game_ / "Vehicles" / f);
      content::write_bytes(game_ / "Vehicles" / f, "");
    }
  }
  // The driver program's exit code; its answer in out_, its events in err_.
  int run(const std::string& args) {
    // The arguments and paths go into the shell line without quotes, so they must not contain
    // blanks. The game folder has one in its name and is passed by environment variable instead.
    const std::string command = std::string(RUVO_API_CALL) + " " + args + " >" + out_.string() + " 2>" + err_.string();
    const int status = std::system(command.c_str());
    // A program ended by a signal has no exit code; -1 keeps it from being taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<std::string> event_lines() const {
    std::vector<std::string> out;
    std::istringstream in(ruvo_testing::read_file(err_));
    for (std::string line; std::getline(in, line);) {
      // The error output may hold other lines as well; only those starting with "event " are kept,
      // in the order sent.
      if (line.starts_with("event ")) out.push_back(line);
    }
    return out;
  }

  ruvo_testing::TempDir t_;
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  fs::path out_ = t_ / "out.txt";
  fs::path err_ = t_ / "err.txt";
  // Built after the paths above, which they need, and in force before SetUp runs and until the
  // fixture is gone.
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(VehiclesCommand, ThirtyThreeFoldersGiveAtMostTwoEvents) {
  for (int i = 0; i < 33; ++i) {
    content::VehicleFolder v;
    v.folder = "Bus " + content::num(std::int64_t{i});
    v.files["bus.bus"] = content::bus_text({.type_name = v.folder, .model = "m.cfg"});
    v.files["m.cfg"] = content::model_text({});
    content::write_vehicle_folder(content_, v);
  }
  ASSERT_EQ(run("vehicles"), 0) << ruvo_testing::read_file(err_);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out_)).size(), 33U);
  const auto events = event_lines();
  ASSERT_GE(events.size(), 1U);
  // Whether an earlier event is sent depends on how long the scan takes, so only the bounds and
  // the last event are fixed.
  EXPECT_LE(events.size(), 2U);
  EXPECT_EQ(events.back(), R"(event vehicles-progress {"done":33,"total":33})");

  // Through the door: the same records, the last event the same.
  const json answer = ok("vehicles");
  EXPECT_EQ(answer, json::parse(ruvo_testing::read_file(out_)));
  EXPECT_EQ(host_.events().back().payload, json::parse(R"({"done":33,"total":33})"));
}

TEST_F(VehiclesCommand, NoFolderAndNoGameFolder) {
  // The content folder was never created. That is an empty list with exit code 0, not an error,
  // and the log tells why it is empty.
  ASSERT_EQ(run("vehicles"), 0) << ruvo_testing::read_file(err_);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out_)), json::array());
  EXPECT_TRUE(event_lines().empty());
  const std::string log = ruvo_testing::read_file(data() / "launcher.log");
  EXPECT_NE(log.find("Vehicles: nothing with a .bus file found in "), std::string::npos) << log;

  // Every source of the game folder has to go: the variable set by the fixture, the file in the
  // home folder, and what this process remembers.
  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");
  forget_everything();
  EXPECT_EQ(error("vehicles"), "no RUVO 2 folder configured (set it under Setup)");
  // The error comes before the scan starts, so no progress is sent.
  EXPECT_TRUE(host_.events().empty());
}

}  // namespace
