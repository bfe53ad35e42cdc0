// The drive commands of the command-line mode, run through the program as a
// player would run it: a fresh home folder, a generated installation and the
// fake engine. Every engine started here outlives the program that started it,
// as a game started from the command line does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using app_test::AppRun;
using app_test::run_app;
using nlohmann::json;
using Args = std::vector<std::string>;
using ruvo_testing::ScopedEnv;

// The least a drive needs. `time` may be empty, which gives 09:00 in the cases below, but it may
// not be absent: that is an error of its own.
const json kDuty = {{"map", "M"}, {"bus", "B"}, {"time", ""}};

// Keys of the patch replace those of the base and new ones are added. The base is taken by value,
// so kDuty itself never changes.
json with(json patch, json base = kDuty) {
  base.update(patch);
  return base;
}

// Up to 2000 rounds of 10 ms, so about 20 seconds before it gives up, with one last check after
// the final sleep. It returns as soon as the condition holds.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Each test has its own home, installation and environment, which the program inherits and hands
// on to the engines it starts. Engines outlive the program, so the fixture keeps a list of them
// and ends them itself.
class CliDrive : public ::testing::Test {
 protected:
  void TearDown() override {
    // Only the engines this test started, and only while they are still those processes.
    for (const auto& [pid, started] : engines_) {
      // A process id can be given to another process once the engine has ended, so the start time
      // must match as well. An engine already gone has no start time and is left alone. SIGKILL
      // also ends one that ignores SIGTERM.
      if (ruvo_launcher_lib::instances::process_start(pid) == started) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }

  static AppRun cli(const std::string& name, const json& args) { return run_app({"--cli", name, args.dump()}); }

  // For commands that must succeed. Bad output gives a discarded value instead of an exception, so
  // callers that go on to use fields check the shape first.
  static json ok(const std::string& name, const json& args) {
    const AppRun run = cli(name, args);
    EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    return json::parse(run.out, nullptr, false);
  }

  // Starts an engine through the program, notes it for TearDown and waits until its log says it
  // runs. Use it for launches that should succeed; one expected to fail goes through cli()
  // instead.
  json launch(const json& duty) {
    json answer = ok("launch", duty);
    // Without a process id there is nothing to track or wait for. The answer goes back as it is,
    // and the caller's is_object() check can stop the test.
    if (!answer.is_object() || !answer["pid"].is_number_unsigned()) return answer;
    const auto pid = answer["pid"].get<std::uint32_t>();
    // Noted before the wait, so that an engine that never reports itself running is still ended by
    // TearDown.
    if (auto started = ruvo_launcher_lib::instances::process_start(pid)) engines_.emplace_back(pid, *started);
    // Signals are meant for a running engine, not one still setting itself up.
    EXPECT_TRUE(eventually([&] { return log_text(answer["log"]).find("starting the game:") != std::string::npos; }));
    return answer;
  }

  static std::string log_text(const json& path) {
    std::error_code ec;
    const fs::path p = path.get<std::string>();
    // Empty while the file does not exist yet, so it can be polled right after a launch.
    return fs::exists(p, ec) ? ruvo_testing::read_file(p) : std::string();
  }

  fs::path data() const { return home_.path() / ".kelvara"; }

  // The folders come first because the members below are built from their paths. Destruction runs
  // backwards and restores the variables before the folders are removed.
  ruvo_testing::TempDir home_;
  ruvo_testing::TempDir t_;
  fs::path game_ = ruvo_testing::make_installation(t_.path() / "RUVO 2");
  ScopedEnv h_{"HOME", home_.path().string()};
  ScopedEnv r_{"RUVO_ROOT", game_.string()};
  ScopedEnv b_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
  ScopedEnv c_{"RUVO_CONTENT", std::nullopt};
  // 60000 ms, long enough for a started engine to be still there while the following commands list
  // and stop it.
  ScopedEnv s_{"FAKE_KELVARA_SLEEP_MS", "60000"};
  // Process id and start time of each engine started through launch(), the pair TearDown compares.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> engines_;
};

}  // namespace

TEST_F(CliDrive, ArgsAnswerTheOrderedEngineArguments) {
  // These come first in every drive, whatever its kind.
  const Args common = {"--root", game_.string(), "--no-menu", "--no-plugins"};
  const auto after_common = [&](Args rest) {
    Args out = common;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  // The kinds exclude each other: a tutorial drops line, LAN and driver, and a situation drops
  // map, bus and time. A situation's path keeps its leading space, while profile, paint, time and
  // LAN name are trimmed.
  const struct {
    const char* name;
    // Laid over kDuty. Some values are not passed on literally: entry -1 becomes --auto-entry, a
    // line brings --schedule even with `schedule` false, which then adds --no-timetable-buses, "
    // HOST " counts as host, " Winter " becomes winter, and "join:" without an address becomes
    // auto.
    json patch;
    Args expected;
  } cases[] = {
      {"tutorial", {{"tutorial", 3}, {"line", "5"}, {"lan", "host"}}, after_common({"--tutorial", "3"})},
      {"situation",
       {{"situation", " saves/a.sit"}, {"profile", " Ann "}, {"traffic", 5}, {"passengers", false}},
       after_common({"--situation", " saves/a.sit", "--driver", "Drivers/Ann.rdr", "--traffic", "5"})},
      {"drive with clock, date and timetable",
       {{"time", " 07:30 "}, {"paint", " red "}, {"date", " 2021-03-04 "}, {"line", " 12 "}, {"tour", "3"},
        {"trip", "1"}, {"whole_tour", true}, {"schedule", false}, {"entry", -1}, {"weather", "w.wx"},
        {"traffic", 0}, {"autostart", true}},
       after_common({"--map", "M", "--bus", "B", "--time", "07:30", "--paint", "red", "--auto-entry", "--date",
                     "2021-03-04", "--weather", "w.wx", "--traffic", "0", "--passengers", "--schedule",
                     "--no-timetable-buses", "--line", "12", "--tour", "3", "--trip", "1", "--whole-tour",
                     "--autostart", "--driver", "Drivers/Driver.rdr"})},
      {"host",
       {{"lan", " HOST "}, {"session_buses", " a;b "}, {"season", " Winter "}},
       after_common({"--map", "M", "--bus", "B", "--time", "09:00", "--traffic", "30", "--passengers", "--schedule",
                     "--season", "winter", "--lan-host", "0", "--session-buses", "a;b", "--lan-name", "Driver",
                     "--driver", "Drivers/Driver.rdr"})},
      {"join",
       {{"lan", "join: 10.0.0.2:4000 "}, {"lan_ws_fallback", "ws://h:1"}, {"allow_server_fleet", true},
        {"lan_name", " Zed "}, {"profile", "P"}},
       after_common({"--map", "M", "--bus", "B", "--time", "09:00", "--traffic", "30", "--passengers", "--schedule",
                     "--lan-join", "10.0.0.2:4000", "--lan-ws-fallback", "ws://h:1", "--allow-server-fleet",
                     "--lan-name", "Zed", "--driver", "Drivers/P.rdr"})},
      {"join by search",
       {{"lan", "join:"}},
       after_common({"--map", "M", "--bus", "B", "--time", "09:00", "--traffic", "30", "--passengers", "--schedule",
                     "--lan-join", "auto", "--lan-name", "Driver", "--driver", "Drivers/Driver.rdr"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are JSON arrays, so the order of the arguments is compared as well as their
    // content.
    EXPECT_EQ(ok("args", with(c.patch)), json(c.expected));
  }
}

TEST_F(CliDrive, ArgsFollowTheClockSettings) {
  // One run saves the settings and the next one reads them from the same home. Real time and date
  // are on, the real year is off.
  ok("save_settings", {{"use_real_time", true}, {"use_real_date", true}, {"use_real_year", false}});
  const json args = ok("args", with({{"time", "23:59"}, {"date", "2021-03-04"}, {"entry", 0}}));
  ASSERT_TRUE(args.is_array());
  const Args list = args.get<Args>();
  // The position of a flag, or the size of the list when it is absent.
  const auto at = [&](const std::string& flag) { return std::find(list.begin(), list.end(), flag) - list.begin(); };
  const auto time = at("--time");
  const auto entry = at("--entry");
  // Fails when --entry is absent, and makes sure that the two places after it can be read.
  ASSERT_LT(static_cast<std::size_t>(entry + 2), list.size());
  // The clock goes on between the run and this check, so only the form of the time is compared,
  // not its value.
  EXPECT_TRUE(std::regex_match(list[static_cast<std::size_t>(time) + 1], std::regex("[0-2][0-9]:[0-5][0-9]")));
  // --entry is followed by its number, and --keep-time comes right after that.
  EXPECT_EQ(list[static_cast<std::size_t>(entry) + 2], "--keep-time");
  // The local month and day, the duty's year.
  const std::string& date = list[static_cast<std::size_t>(at("--date")) + 1];
  EXPECT_TRUE(std::regex_match(date, std::regex("2021-[01][0-9]-[0-3][0-9]"))) << date;
}

TEST_F(CliDrive, FailuresPrintTheirErrorAndExitWithOne) {
  // `args` and `launch` refuse the same bad duties. "Join:x" fails because join is matched in
  // small letters only, unlike host. A missing process id and a negative one are both read as 0,
  // as the messages show.
  const struct {
    const char* name;
    json args;
    std::string err;  // a prefix when it ends with ": "
  } cases[] = {
      {"args", {{"map", "M"}, {"bus", "B"}}, "error: missing field `time`\n"},
      {"launch", {{"map", "M"}, {"bus", "B"}}, "error: missing field `time`\n"},
      {"args", with({{"lan", "Join:x"}}), "error: LAN play: 'Join:x' is neither host nor join:<code or address>\n"},
      {"launch", with({{"lan", "tunnel"}}), "error: LAN play: 'tunnel' is neither host nor join:<code or address>\n"},
      {"args", with({{"lan", "join:-x"}}), "error: LAN join: "},
      {"stop", {{"pid", 1}}, "error: no running game with process id 1 was started by the launcher\n"},
      {"stop", json::object(), "error: no running game with process id 0 was started by the launcher\n"},
      {"log", {{"pid", -5}}, "error: no game with process id 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    const AppRun run = cli(c.name, c.args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    // A text ending in ": " is followed by a reason that this table leaves open, so only the
    // beginning is compared.
    if (c.err.ends_with(": ")) {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
  std::error_code ec;
  EXPECT_FALSE(fs::exists(data() / "game.log", ec)) << "a failed launch starts nothing";
  // Nor may a refused launch leave a record behind.
  EXPECT_EQ(ok("instances", json::object()), json::array());
}

TEST_F(CliDrive, LaunchRecordsListsStopsAndTellsTheLog) {
  const json duty = with({{"map", "maps\\A"}, {"line", "7"}});
  const json first = launch(duty);
  ASSERT_TRUE(first.is_object());
  // A separate run of `args` with the same duty gives the arguments the launch must have used.
  // That works because the empty time gives a fixed 09:00, not the clock.
  const Args args = ok("args", duty).get<Args>();
  std::string command = ruvo_testing::fake_kelvara().string();
  // Only arguments with a space are put in quotes. The installation's folder, "RUVO 2", makes sure
  // that at least one is.
  for (const std::string& a : args) command += " " + (a.find(' ') == std::string::npos ? a : "\"" + a + "\"");
  EXPECT_EQ(first["command"], command);
  EXPECT_EQ(first["log"], (data() / "game.log").string());
  // Counts the games already running, without the new one; the second launch below answers 1.
  EXPECT_EQ(first["others"], 0);
  const auto pid = first["pid"].get<std::uint32_t>();
  EXPECT_NE(log_text(first["log"]).find("arguments: " + json(args).dump() + "\n"), std::string::npos);

  // The record file, as a later launcher reads it.
  std::vector<fs::path> records;
  for (const auto& e : fs::directory_iterator(data() / "instances")) records.push_back(e.path());
  ASSERT_EQ(records.size(), 1U);
  // The ordered type keeps the keys as they stand in the file; the plain one would sort them and
  // hide a changed order.
  const auto record = nlohmann::ordered_json::parse(ruvo_testing::read_file(records[0]));
  std::vector<std::string> keys;
  for (const auto& [k, v] : record.items()) keys.push_back(k);
  const std::vector<std::string> part_keys = {
      "id",      "pid",  "process_started", "slot",    "log",       "started",  "map",
      "bus",     "entry", "line",           "tour",    "profile",   "lan",      "args",
      "running", "ended", "exit_code",      "stopping", "killed",   "lan_status", "last_line"};
  // The record must begin with these 21 keys in this order. Further keys may follow, so the sizes
  // are not compared for equality.
  ASSERT_GE(keys.size(), part_keys.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 21), part_keys);
  EXPECT_EQ(record["pid"], pid);
  EXPECT_EQ(record["slot"], 1);
  EXPECT_EQ(record["map"], "maps\\A");
  EXPECT_EQ(record["line"], "7");
  EXPECT_EQ(record["profile"], "Driver");
  EXPECT_EQ(record["lan"], "off");
  EXPECT_EQ(record["args"].get<Args>(), args);
  EXPECT_EQ(record["running"], true);
  EXPECT_NE(log_text(first["log"]).find("instance: " + record["id"].get<std::string>() + "\n"), std::string::npos);

  // The first game still runs and holds slot 1 with game.log, so this one gets game-2.log.
  const json second = launch(duty);
  EXPECT_EQ(second["log"], (data() / "game-2.log").string());
  EXPECT_EQ(second["others"], 1);
  const json both = ok("instances", json::object());
  ASSERT_EQ(both.size(), 2U);
  for (const json& game : both) {
    EXPECT_EQ(game["running"], true);
    EXPECT_EQ(game["last_line"], "[00:00:00 INFO kelvara] starting the game: fake drive");
  }

  const AppRun stopped = cli("stop", {{"pid", pid}});
  EXPECT_EQ(stopped.code, 0) << stopped.err;
  // True because the engine ended on the request, without having to be killed. Its log then closes
  // with "game ends", which the next check reads.
  EXPECT_EQ(stopped.out, "{\n  \"ended_by_itself\": true,\n  \"stopped\": true\n}\n");
  EXPECT_EQ(ok("log", {{"pid", pid}, {"lines", 2}}),
            json({"[00:00:00 INFO kelvara] starting the game: fake drive", "[00:00:00 INFO kelvara] game ends"}));

  const json after = ok("instances", json::object());
  // A stopped game stays in the list with its end noted; it only moves behind the running one.
  ASSERT_EQ(after.size(), 2U);
  EXPECT_EQ(after[0]["pid"], second["pid"]) << "running games first";
  EXPECT_EQ(after[0]["running"], true);
  EXPECT_EQ(after[1]["running"], false);
  EXPECT_TRUE(after[1]["stopping"].is_number());
  EXPECT_TRUE(after[1]["ended"].is_number());
  EXPECT_EQ(after[1]["killed"], false);
  EXPECT_EQ(ok("stop", {{"pid", second["pid"]}})["ended_by_itself"], true);
}

// The one test through the program that waits the real time before the kill.
TEST_F(CliDrive, AGameThatIgnoresSigtermIsKilledAfterTheWait) {
  // Set before the launch, because an engine takes its environment over when it starts.
  ScopedEnv ignore("FAKE_KELVARA_SIGTERM", "ignore");
  const json game = launch(kDuty);
  ASSERT_TRUE(game.is_object());
  const AppRun stopped = cli("stop", {{"pid", game["pid"]}});
  EXPECT_EQ(stopped.code, 0) << stopped.err;
  EXPECT_EQ(stopped.out, "{\n  \"ended_by_itself\": false,\n  \"stopped\": true\n}\n");
  const json listed = ok("instances", json::object());
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["killed"], true);
  EXPECT_EQ(listed[0]["running"], false);
  // No start time means that the process is really gone, not just recorded as killed.
  EXPECT_FALSE(ruvo_launcher_lib::instances::process_start(game["pid"].get<std::uint32_t>()));
}

// A game whose record cannot be written could be neither listed nor stopped:
// the launch fails, and the engine it started is ended, not left running.
TEST_F(CliDrive, ALaunchThatCannotBeRecordedEndsItsEngine) {
  // A file with this name keeps the folder from being created, so no record can be written.
  ruvo_testing::write_file(data() / "instances", "a file where the records' folder belongs");
  // The temporary folder's name makes the marker this test's own. As the map's name it becomes one
  // of the engine's arguments, where processes_naming() can find it.
  const std::string marker = "Untracked " + t_.path().filename().string();
  const AppRun run = cli("launch", with({{"map", marker}}));
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.starts_with("error: the game's record could not be written, so the game was ended: ")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(app_test::processes_naming(marker), 0) << "the engine is still running";
}

// The engine gets the standard streams and nothing else the launcher holds,
// whatever the launcher itself inherited.
TEST_F(CliDrive, AnEngineHoldsOnlyTheStandardDescriptors) {
  const int inherited = ::open((t_ / "inherited").c_str(), O_WRONLY | O_CREAT, 0644);  // no close-on-exec
  ASSERT_GE(inherited, 0);
  // The descriptor is still open here, so the program inherits it and would hand it on if nothing
  // stopped it. It is closed before the check below, which may leave the test.
  const json game = launch(kDuty);
  ::close(inherited);
  ASSERT_TRUE(game.is_object());
  std::vector<std::string> descriptors;
  // /proc lists one entry for each descriptor the engine has open, named by its number. The order
  // is not fixed, hence the sort.
  for (const auto& e : fs::directory_iterator(fs::path("/proc") / std::to_string(game["pid"].get<std::uint32_t>()) / "fd")) {
    descriptors.push_back(e.path().filename().string());
  }
  std::sort(descriptors.begin(), descriptors.end());
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"}));
}

// An engine's LAN status nested far past the shared reader's limit reads as no
// status: every command that lists the games still answers.
TEST_F(CliDrive, ALanStatusNestedTooDeepReadsAsNone) {
  // 50000 arrays inside each other, in a status that is otherwise well formed, so that depth is
  // the only thing wrong with it.
  ScopedEnv status("FAKE_KELVARA_LAN_STATUS",
                   "{\"role\": \"host\", \"pid\": @PID@, \"x\": " + std::string(50000, '[') + std::string(50000, ']') + "}");
  const json game = launch(kDuty);
  ASSERT_TRUE(game.is_object());
  // The status may come later than the log line launch() waits for. Without this wait the listing
  // could run before there is any status to read.
  ASSERT_TRUE(eventually([&] { return fs::exists(data() / "lan") && !fs::is_empty(data() / "lan"); }));
  const json listed = ok("instances", json::object());
  ASSERT_EQ(listed.size(), 1U);
  // The unreadable status costs only its own field: the game itself is still listed, here and by
  // `poll`, while `join` offers no local game.
  EXPECT_EQ(listed[0]["lan_status"], nullptr);
  EXPECT_EQ(ok("poll", json::object())["instances"].size(), 1U);
  EXPECT_EQ(ok("join", {{"text", ""}})["local"], json::array());
}
