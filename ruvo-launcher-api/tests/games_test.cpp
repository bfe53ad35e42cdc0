// Starting drives through the door, and what an ended game reports.
#include <gtest/gtest.h>

#include <thread>

#include "api_home.hpp"
#include "ruvo_launcher_api/games.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_api;
using nlohmann::json;
using ruvo_testing::ScopedEnv;
namespace inst = ruvo_launcher_lib::instances;

namespace {

const json kDuty = {{"map", "maps\\A"}, {"bus", "Vehicles\\B\\b.bus"}, {"time", "08:15"}};

// A log that does not exist reads as an empty text, so "nothing was logged" can be checked without
// caring whether the file was created.
std::string launcher_log(const std::filesystem::path& data) {
  std::error_code ec;
  return std::filesystem::exists(data / "launcher.log", ec) ? ruvo_testing::read_file(data / "launcher.log") : "";
}

// The order of the members matters: the installation is made inside `tmp_`, and `root_` takes its
// path from `game_`. Destruction runs backwards, so the variables go before the folder they point
// to.
class Games : public ApiHome {
 protected:
  ruvo_testing::TempDir tmp_;
  std::filesystem::path game_ = ruvo_testing::make_installation(tmp_.path() / "RUVO 2");
  ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
};

}  // namespace

TEST_F(Games, LaunchStartsTheEngineLogsOnceAndTellsTheHost) {
  // A minute of sleep keeps the fake game running, so that `stop_game` below still finds it.
  ScopedEnv sleep("FAKE_KELVARA_SLEEP_MS", "60000");
  const json launched = ok("launch", {{"duty", kDuty}});
  ASSERT_TRUE(launched.is_object());
  // The four keys are pid, command, log and others; the count catches a fifth.
  EXPECT_EQ(launched.size(), 4U);
  EXPECT_EQ(launched["others"], 0);
  EXPECT_EQ(launched["log"], (data() / "game.log").string());
  // The expected line is built from the answer, so the log and the answer must agree on the
  // process id and on the command.
  const std::string line = fmt::format("game {}: {}\n", launched["pid"].get<std::uint32_t>(),
                                       launched["command"].get<std::string>());
  const std::string log = launcher_log(data());
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // First and last match coincide when there is just one; the check above has ruled out none at
  // all.
  EXPECT_EQ(log.find("game "), log.rfind("game ")) << "exactly one start line";
  EXPECT_EQ(host_.launched_count(), 1);

  const json stopped = ok("stop_game", {{"pid", launched["pid"]}});
  EXPECT_EQ(stopped, (json{{"ended_by_itself", true}}));
}

TEST_F(Games, ADutyThatDoesNotReadLeavesNoTrace) {
  // No duty, a null duty and a duty with a numeric map fail in the reading, before anything is
  // started.
  for (const json& args : {json::object(), json{{"duty", nullptr}}, json{{"duty", {{"map", 3}}}}}) {
    const std::string e = error("launch", args);
    // Unlike other arguments, the duty's errors carry no key in front, and `duty_args` must word
    // them the same way.
    EXPECT_FALSE(e.starts_with("duty:")) << e;
    EXPECT_TRUE(e.starts_with("invalid type") || e.starts_with("field `map`")) << e;
    EXPECT_EQ(error("duty_args", args), e);
  }
  EXPECT_EQ(host_.launched_count(), 0);
  EXPECT_EQ(launcher_log(data()), "");
  EXPECT_TRUE(inst::list().empty());

  // The duty now reads, but the engine's variable is unset. This later failure must leave the host
  // and the log untouched as well.
  ScopedEnv no_engine("KELVARA_BIN", std::nullopt);
  EXPECT_EQ(error("launch", {{"duty", kDuty}}), "the game binary was not found (set it under Setup)");
  EXPECT_EQ(host_.launched_count(), 0);
  EXPECT_EQ(launcher_log(data()), "");
}

TEST_F(Games, DutyArgsAndGameLogAnswerTheCoresLists) {
  const json args = ok("duty_args", {{"duty", kDuty}});
  ASSERT_TRUE(args.is_array());
  EXPECT_EQ(args[0], "--root");

  std::string lines;
  // A hundred lines are more than the 80 that `game_log` returns by default, so the cut becomes
  // visible.
  for (int i = 0; i < 100; ++i) lines += fmt::format("line {}\n", i);
  ScopedEnv more("FAKE_KELVARA_LINES", lines);
  ScopedEnv sleep("FAKE_KELVARA_SLEEP_MS", "60000");
  const json launched = ok("launch", {{"duty", kDuty}});
  const json pid = launched["pid"];
  json tail;
  // The game writes in its own time, so the tail is polled for up to 200 * 20 ms = 4 seconds.
  // `tail` starts as null, on which `back()` throws, hence the question for `empty()` first.
  for (int i = 0; i < 200 && (tail.empty() || tail.back() != "line 99"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tail = ok("game_log", {{"pid", pid}});
  }
  ASSERT_EQ(tail.size(), 80U);
  EXPECT_EQ(tail.back(), "line 99");
  // Asking for 0 lines still gives the last one.
  EXPECT_EQ(ok("game_log", {{"pid", pid}, {"lines", 0}}), json::array({"line 99"}));
  EXPECT_TRUE(error("game_log", {{"pid", 1}}).starts_with("no game with process id 1"));
}

TEST_F(Games, AnEndedGameReportsADisconnectBeforeACrash) {
  // Each file is named after its case, so no case reads another's log.
  const auto log = [&](const std::string& name, const std::string& text) {
    ruvo_testing::write_file(home_.path() / name, text);
    return (home_.path() / name).string();
  };
  const std::string start = "[t INFO k] starting the game: M\n";
  const std::string crash = "[t ERROR k] the game stopped on an error: boom\n";
  const std::string left = "[t WARN net] LAN: disconnected from the server: the host closed the session\n";
  struct Case {
    const char* what;
    std::string text;
    bool running, stopping, killed;
    std::optional<std::string> event;
  };
  // The last three rows reuse the text of the first and set one flag each: running, stopping or
  // killed is enough on its own to keep a crash from being reported. In "both" the disconnect wins
  // although the crash is the later line.
  const Case cases[] = {
      {"crash", start + crash, false, false, false, "game-crashed"},
      {"both", start + left + crash, false, false, false, "game-disconnected"},
      {"normal", start + "[t INFO k] game ends\n", false, false, false, std::nullopt},
      {"still running", start + crash, true, false, false, std::nullopt},
      {"stopped", start + crash, false, true, false, std::nullopt},
      {"killed", start + crash, false, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    inst::Instance game;
    game.log = log(c.what, c.text);
    game.running = c.running;
    if (c.stopping) game.stopping = 1;
    game.killed = c.killed;
    const auto ended = game_ended(game);
    EXPECT_EQ(ended ? std::optional<std::string>(ended->first) : std::nullopt, c.event) << c.what;
    // `why` holds just the reason after "disconnected from the server: ", and `what` below
    // likewise comes without the bracketed head of its line.
    if (ended && ended->first == "game-disconnected") {
      EXPECT_EQ(ended->second, (json{{"why", "the host closed the session"}}));
    }
    if (ended && ended->first == "game-crashed") EXPECT_EQ(ended->second["what"], "the game stopped on an error: boom");
  }
}

TEST_F(Games, CrashRecordFlags) {
  struct Case {
    const char* what;
    bool lost, silent;
  };
  // The third row differs from the first in one capital letter and is not silent: the text is
  // compared exactly.
  const Case cases[] = {
      {"the game closed without a word", false, true},
      {"the graphics device was lost", true, false},
      {"The game Closed without a word", false, false},
      {"nothing known", false, false},
  };
  for (const Case& c : cases) {
    const json record = crash_json(c.what, "x");
    EXPECT_EQ(record["lost"], c.lost) << c.what;
    EXPECT_EQ(record["silent"], c.silent) << c.what;
    EXPECT_EQ(record["vulkan"], false) << c.what;
    EXPECT_EQ(record["gap"], "...");
    EXPECT_EQ(record["os"], "linux");
    EXPECT_EQ(record.size(), 8U);
  }
  // Same `what` as in the first row, where the log was "x" and the flag false: `vulkan` is decided
  // by the log text.
  const json vulkan = crash_json("the game closed without a word",
                                 "[t] renderer: ready (Vulkan 1.3)\n[t] renderer: compiling pipelines\n");
  EXPECT_EQ(vulkan["vulkan"], true);
}
