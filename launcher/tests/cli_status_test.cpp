// The command-line mode's status commands through the program, as a player
// would run them: a fresh home folder, a content folder C, a generated
// installation and the fake engine. Also the whole command table.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/zip_writer.hpp"

namespace {

namespace fs = std::filesystem;
using app_test::run_app;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

class CliStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(engine_.parent_path());
    fs::copy_file(ruvo_testing::fake_kelvara(), engine_);
    ruvo_testing::make_installation(game_, ruvo_testing::InstallationSpec().with_file("Vehicles/Bus/bus.bus", "bus"));
    before_ = ruvo_testing::tree_snapshot(game_);
  }
  void TearDown() override { EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before_) << "the installation was written"; }

  // The answer of a command that must succeed.
  json answer(const std::string& name, const std::string& args = "{}") {
    const auto run = run_app({"--cli", name, args});
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    EXPECT_TRUE(run.out.ends_with("\n"));
    return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
  }

  std::size_t runs() const {
    if (!fs::exists(runs_)) return 0;
    const std::string text = ruvo_testing::read_file(runs_);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  ruvo_testing::TempDir home_;
  ruvo_testing::TempDir t_;
  fs::path engine_ = t_ / "engine" / "kelvara";
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  fs::path runs_ = t_ / "runs.txt";
  std::string before_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_root_{"RUVO_ROOT", game_.string()};
  ScopedEnv env_bin_{"KELVARA_BIN", engine_.string()};
  ScopedEnv env_content_{"RUVO_CONTENT", content_.string()};
  ScopedEnv env_runs_{"FAKE_KELVARA_RUNS", runs_.string()};
};

TEST_F(CliStatus, StampIsStableAndChangesWithTheContent) {
  const auto first = run_app({"--cli", "stamp"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_TRUE(std::regex_match(first.out, std::regex("\"[0-9a-f]{16}\"\n"))) << first.out;
  EXPECT_EQ(run_app({"--cli", "stamp"}).out, first.out);
  ruvo_testing::write_file(content_ / "Weather" / "storm.wx", "new weather");
  EXPECT_NE(run_app({"--cli", "stamp"}).out, first.out);
}

// A folder dropped into the Mods inbox is started once it has settled; the
// installer records the request as a job (its mode is decided once it works).
TEST_F(CliStatus, PollWatchStartsADroppedModOnce) {
  const fs::path mod = content_ / "Mods" / "Town pack";
  ruvo_testing::write_file(mod / "maps" / "Town" / "global.cfg", "map");
  const json record = answer("poll", R"({"watch":3})");
  EXPECT_EQ(record["started"], json::array({mod.string()}));
  ASSERT_TRUE(record["stamps"].is_array());
  ASSERT_FALSE(record["stamps"].empty());
  EXPECT_EQ(record["stamps"].back(), record["stamp"]);
  ASSERT_EQ(record["jobs"].size(), 1u) << record;
  EXPECT_EQ(record["jobs"][0]["source"], mod.string());
  EXPECT_TRUE(record["jobs"][0]["mode"] == "auto" || record["jobs"][0]["mode"] == "extract") << record;
  EXPECT_EQ(record["jobs"][0]["from_inbox"], true);
  EXPECT_EQ(record["instances"], json::array());
  EXPECT_EQ(record["ended"], json::array());
}

// The inbox as a player fills it: a folder copied in over 3 seconds starts
// only once two polls 2 s apart saw it unchanged, so every file of it is
// installed; a zip installs and leaves; a hostile archive fails once, stays
// and writes nothing outside; a waiting add-on starts once its bus is there.
TEST_F(CliStatus, PollWatchInstallsWhatTheInboxReceives) {
  const fs::path mods = content_ / "Mods";
  ruvo_testing::ZipWriter().stored("Vehicles/Coach/k.bus", "bus").write(mods / "Coach.zip");
  ruvo_testing::ZipWriter().stored("../../escaped.txt", "x").stored("/tmp/kelvara-absolute.txt", "x").write(mods / "Hostile.zip");
  std::thread copying([&] {
    for (int i = 0; i <= 6; ++i) {
      ruvo_testing::write_file(mods / "Slow" / "Vehicles" / "Slow" / ("part" + std::to_string(i) + ".bus"), "bus");
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  const json record = answer("poll", R"({"watch":7})");
  copying.join();
  std::vector<std::string> started = record["started"].get<std::vector<std::string>>();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::string>{(mods / "Coach.zip").string(), (mods / "Hostile.zip").string(),
                                               (mods / "Slow").string()}))
      << record;
  for (int i = 0; i <= 6; ++i) {
    EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Slow" / ("part" + std::to_string(i) + ".bus"))) << i;
  }
  EXPECT_TRUE(fs::exists(mods / "installed" / "Slow"));
  EXPECT_TRUE(fs::exists(mods / ".installed-records" / "Slow.txt"));
  EXPECT_FALSE(fs::exists(mods / "Slow"));
  EXPECT_FALSE(fs::exists(mods / "Coach.zip"));
  EXPECT_TRUE(fs::exists(mods / "Hostile.zip"));
  EXPECT_FALSE(fs::exists(t_ / "escaped.txt"));
  EXPECT_FALSE(fs::exists(content_.parent_path().parent_path() / "escaped.txt"));
  for (const json& job : record["jobs"]) {
    EXPECT_EQ(job["state"], job["name"] == "Hostile.zip" ? "failed" : "done") << job;
  }

  // Each new process tries an archive left in the inbox once more when it has
  // settled: the hostile one goes, so that only the add-on's job is looked at.
  fs::remove(mods / "Hostile.zip");
  ruvo_testing::write_file(mods / "waiting" / "Paint" / "Vehicles" / "Slow" / "Texture" / "p.dds", "paint");
  const json waiting = answer("poll", R"({"watch":1})");
  ASSERT_EQ(waiting["jobs"].size(), 1u) << waiting;
  EXPECT_EQ(waiting["jobs"][0]["source"], (mods / "waiting" / "Paint").string());
  EXPECT_EQ(waiting["jobs"][0]["state"], "done") << waiting;
  EXPECT_TRUE(fs::exists(content_ / "Vehicles" / "Slow" / "Texture" / "p.dds"));
}

// The engine's own output never mixes into the answer on standard output.
TEST_F(CliStatus, PreviewExportsOnceUntilTheEngineChanges) {
  const std::string args = R"({"bus":"Vehicles/Bus/bus.bus","paint":"Red"})";
  const auto first = run_app({"--cli", "preview", args});
  ASSERT_EQ(first.code, 0) << first.err;
  const fs::path model = json::parse(first.out).get<std::string>();
  EXPECT_EQ(model.parent_path(), home_.path() / ".kelvara" / "cache");
  EXPECT_TRUE(fs::is_regular_file(model));
  EXPECT_NE(first.err.find("log level: warn"), std::string::npos) << first.err;
  EXPECT_EQ(runs(), 1u);

  EXPECT_EQ(run_app({"--cli", "preview", args}).out, first.out);
  EXPECT_EQ(runs(), 1u);
  fs::last_write_time(engine_, fs::file_time_type::clock::now() + std::chrono::seconds(10));
  EXPECT_EQ(run_app({"--cli", "preview", args}).out, first.out);
  EXPECT_EQ(runs(), 2u);
}

// An engine that never ends is ended at the export's limit (shortened here):
// the command says the export did not finish and no engine is left running.
// Without a bus no engine starts at all.
TEST_F(CliStatus, APreviewOfAStuckEngineEndsAtItsLimit) {
  ScopedEnv limit("KELVARA_ENGINE_TIME_LIMIT", "1");
  ScopedEnv stuck("FAKE_KELVARA_SLEEP_MS", "600000");
  ScopedEnv deaf("FAKE_KELVARA_SIGTERM", "ignore");
  const auto run = run_app({"--cli", "preview", R"({"bus":"Vehicles/Bus/bus.bus"})"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.ends_with(
      "error: the game did not finish the export of Vehicles/Bus/bus.bus within 1 seconds and was ended\n"))
      << run.err;
  EXPECT_EQ(app_test::processes_naming(engine_.string()), 0) << "the engine is still running";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home_.path() / ".kelvara" / "cache", ec)) {
    EXPECT_FALSE(e.path().string().ends_with(".part.glb")) << e.path();
  }

  for (const char* args : {R"({"bus":""})", R"({"bus":"  ","paint":"Red"})", "{}"}) {
    const auto empty = run_app({"--cli", "preview", args});
    EXPECT_EQ(empty.code, 1) << args;
    EXPECT_EQ(empty.err, "error: no bus was given for the preview\n") << args;
  }
  EXPECT_EQ(runs(), 0u);
}

TEST_F(CliStatus, JoinWithAnEmptyTextSearchesTheLocalNetwork) {
  const auto run = run_app({"--cli", "join", R"({"text":""})"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "{\n  \"local\": [],\n  \"ok\": true,\n  \"text\": \"search the local network for a hosted session\"\n}\n");
  EXPECT_EQ(run_app({"--cli", "join", "not json"}).out, run.out) << "argument text that is not JSON reads as {}";
}

TEST_F(CliStatus, EveryCommandOfTheTableAnswers) {
  const std::vector<std::string> names = {
      "log",      "maps",    "ibis",     "mods",     "poll",     "stop",        "join",        "args",
      "lines",    "stamp",   "config",   "launch",   "weather",  "profile",     "install",     "modinfo",
      "preview",  "vehicles", "ai_lists", "profiles", "settings", "instances",  "ai_vehicles", "keybindings",
      "ai_lists_save",       "ai_lists_reset",       "save_settings",           "save_keybindings"};
  ASSERT_EQ(names.size(), 28U);
  for (const std::string& name : names) {
    const auto run = run_app({"--cli", name});
    EXPECT_FALSE(run.err.starts_with("error: unknown command")) << name << ": " << run.err;
    // A command may report progress first; a failure ends with its error line.
    const bool error_line = run.err.starts_with("error: ") || run.err.find("\nerror: ") != std::string::npos;
    EXPECT_TRUE(run.code == 0 || error_line) << name << ": " << run.code << " " << run.err;
  }
}

}  // namespace
