/*
 * Runs a fake engine as a real process and follows a game through start, listing, stop and
 * clean-up. A start gives a process, a log named after the lowest free slot and a JSON record in
 * inst::dir(); list, stop and log_tail can work from such records, so a game of an earlier
 * launcher is handled too. FAKE_KELVARA_ variables, set for a scope, decide how the engine
 * behaves. Listing also changes things: it marks ended games and deletes expired or invalid
 * records, so several tests call it to bring that about.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/drives/crash.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_testing/fake_kelvara.hpp"

namespace inst = ruvo_launcher_lib::instances;
namespace fs = std::filesystem;
using nlohmann::ordered_json;
using ruvo_testing::ScopedEnv;

namespace {

// Waits (bounded, never timed) until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // At most 2000 pauses of 10 ms, about 20 seconds, before giving up.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string file_text(const fs::path& p) {
  std::error_code ec;
  // A log may not exist yet while a test polls for it, so a missing file reads as empty text. The
  // error code overload returns false instead of throwing.
  if (!fs::exists(p, ec)) return {};
  return ruvo_testing::read_file(p);
}

// Goes through list, so it also refreshes the records on disk and may delete expired ones.
std::optional<inst::Instance> listed(std::uint32_t pid) {
  for (inst::Instance& i : inst::list()) {
    if (i.pid == pid) return i;
  }
  return std::nullopt;
}

// Clock, stop wait and screen position are set on the module itself, so they are reset before and
// after each test to keep one test from changing the next.
class Instances : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    inst::reset_for_tests();
  }
  void TearDown() override {
    inst::reset_for_tests();
    CoreHome::TearDown();
  }

  // Tour and LAN stay unset so that the record shows null and "off" for them.
  static ruvo_launcher_lib::duty::Duty duty() {
    ruvo_launcher_lib::duty::Duty d;
    d.map = "maps\\Spielberg";
    d.bus = "Vehicles\\Bus\\bus.bus";
    d.entry = 2;
    d.line = "12";
    return d;
  }

  // Starts the fake engine; it has written its start lines when this returns.
  inst::Started start(const std::vector<std::string>& args = {"-drive"}) {
    auto started = inst::start(ruvo_testing::fake_kelvara(), args, duty(), "Max");
    // EXPECT is used because the ASSERT macros cannot return from a function that has a result.
    EXPECT_TRUE(started) << (started ? "" : ruvo_cfg::err(started.error()));
    if (!started) return {};
    // Without this wait a test could read the log or send a signal before the engine has come up.
    EXPECT_TRUE(eventually([&] { return file_text(started->log).find("starting the game:") != std::string::npos; }));
    return *started;
  }

  // Starts a game that ends at once and waits until it is listed as ended.
  inst::Started start_ended() {
    // The caller must have set FAKE_KELVARA_SLEEP_MS low. With the fixture's 60 seconds the wait
    // of about 20 would run out first.
    inst::Started s = start();
    EXPECT_TRUE(eventually([&] {
      auto i = listed(s.pid);
      return i && !i->running;
    }));
    return s;
  }

  // Ordered JSON keeps the keys as they stand in the file, which the check of the key order needs.
  static ordered_json record_file(const std::string& id) {
    return ordered_json::parse(ruvo_testing::read_file(inst::dir() / (id + ".json")));
  }

  // The default for tests that need a running game; a ScopedEnv inside a test overrides it until
  // its scope ends.
  ScopedEnv sleep_{"FAKE_KELVARA_SLEEP_MS", "60000"};
};

TEST_F(Instances, StartRecordsTheGameAndTakesTheLowestFreeSlot) {
  ScopedEnv lines("FAKE_KELVARA_LINES", "own line");
  const inst::Started first = start({"-map", "a b", "-x"});
  // The command text quotes the argument with a blank, while the record keeps the arguments as a
  // list without quotes.
  EXPECT_EQ(first.command, ruvo_testing::fake_kelvara().string() + " -map \"a b\" -x");
  EXPECT_EQ(first.others, 0U);
  EXPECT_EQ(first.log, data() / "game.log");

  const std::vector<inst::Instance> all = inst::list();
  ASSERT_EQ(all.size(), 1U);
  const inst::Instance& game = all[0];
  const ordered_json rec = record_file(game.id);
  std::vector<std::string> keys;
  for (const auto& [k, v] : rec.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "pid", "process_started", "slot", "log", "started", "map", "bus",
                                            "entry", "line", "tour", "profile", "lan", "args", "running", "ended",
                                            "exit_code", "stopping", "killed", "lan_status", "last_line",
                                            "analysed"}));
  EXPECT_EQ(rec["pid"], first.pid);
  EXPECT_EQ(rec["process_started"], inst::process_start(first.pid).value());
  EXPECT_EQ(rec["slot"], 1);
  EXPECT_EQ(rec["map"], "maps\\Spielberg");
  EXPECT_EQ(rec["entry"], 2);
  EXPECT_EQ(rec["line"], "12");
  EXPECT_TRUE(rec["tour"].is_null());
  EXPECT_EQ(rec["profile"], "Max");
  EXPECT_EQ(rec["lan"], "off");
  EXPECT_EQ(rec["args"], (std::vector<std::string>{"-map", "a b", "-x"}));
  EXPECT_EQ(rec["running"], true);
  EXPECT_EQ(rec["killed"], false);
  EXPECT_EQ(game.last_line, "own line");
  const std::string log = file_text(first.log);
  EXPECT_NE(log.find("instance: " + game.id + "\n"), std::string::npos);
  EXPECT_EQ(log.find("screen at:"), std::string::npos);

  inst::set_screen_at(std::pair{10, -20});
  const inst::Started second = start();
  const inst::Started third = start();
  EXPECT_EQ(second.log, data() / "game-2.log");
  EXPECT_EQ(third.log, data() / "game-3.log");
  // Counts the games already running at the start, here the first and the second.
  EXPECT_EQ(third.others, 2U);
  EXPECT_NE(file_text(second.log).find("screen at: 10,-20\n"), std::string::npos);

  // With slots 1 and 3 running, the next start takes slot 2 again.
  ASSERT_TRUE(inst::stop(second.pid));
  const inst::Started again = start();
  EXPECT_EQ(again.log, data() / "game-2.log");

  // Ids of one launcher differ in their counter.
  const std::string prefix = fmt::format("-{}-", ::getpid());
  std::vector<std::string> ids;
  for (const inst::Instance& i : inst::list()) {
    EXPECT_NE(i.id.find(prefix), std::string::npos) << i.id;
    // What comes before the process id is cut off, so equal counters cannot hide behind a
    // differing front part.
    ids.push_back(i.id.substr(i.id.find(prefix)));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST_F(Instances, AFailedSpawnLeavesNoRecord) {
  // A program that cannot be started is reported by start itself, not later as a game that ended.
  auto started = inst::start(home_ / "no-such-engine", {}, duty(), "Max");
  ASSERT_FALSE(started);
  EXPECT_EQ(ruvo_cfg::err(started.error()),
            "starting " + (home_ / "no-such-engine").string() + ": No such file or directory");
  EXPECT_TRUE(inst::list().empty());
}

TEST_F(Instances, ListShowsRunningFirstAndEndedGamesForHalfAnHour) {
  std::uint64_t now = 1'000'000;
  inst::set_clock_for_tests([&now] { return now; });
  // The lambda limits the two variables to this one start; the next game must get the 60 second
  // sleep again and stay alive.
  const inst::Started ended = [&] {
    ScopedEnv quick("FAKE_KELVARA_SLEEP_MS", "0");
    ScopedEnv code("FAKE_KELVARA_EXIT", "3");
    return start_ended();
  }();
  now += 5;
  const inst::Started running = start();

  std::vector<inst::Instance> all = inst::list();
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0].pid, running.pid);
  EXPECT_TRUE(all[0].running);
  EXPECT_EQ(all[1].pid, ended.pid);
  EXPECT_FALSE(all[1].running);
  EXPECT_EQ(all[1].ended, 1'000'000U);
  EXPECT_EQ(all[1].exit_code, 3);
  EXPECT_NE(all[1].last_line.find("game ends"), std::string::npos);

  // The limit is inclusive: the game is still listed at 1001800, 1800 seconds after its end, and
  // gone with its record file at 1001801.
  now = 1'000'000 + 1800;
  EXPECT_TRUE(listed(ended.pid));
  now += 1;
  EXPECT_FALSE(listed(ended.pid));
  EXPECT_FALSE(fs::exists(inst::dir() / (all[1].id + ".json")));
  EXPECT_TRUE(listed(running.pid));
}

TEST_F(Instances, StopOfAGameThatEndsOnSigterm) {
  const inst::Started s = start();
  // The result is true when SIGTERM was enough and false when the game had to be killed.
  auto ended_by_itself = inst::stop(s.pid);
  ASSERT_TRUE(ended_by_itself) << ruvo_cfg::err(ended_by_itself.error());
  EXPECT_TRUE(*ended_by_itself);
  const auto game = listed(s.pid);
  ASSERT_TRUE(game);
  EXPECT_FALSE(game->running);
  EXPECT_TRUE(game->stopping);
  EXPECT_TRUE(game->ended);
  EXPECT_FALSE(game->killed);
  EXPECT_EQ(game->exit_code, 0);  // the engine quit as if the player had
  // Once ended, it is no longer a game that can be stopped.
  EXPECT_FALSE(inst::stop(s.pid));
}

TEST_F(Instances, AGameThatIgnoresSigtermIsKilledAfterTheWait) {
  // Shortens the pause between SIGTERM and the kill, which this engine sits out.
  inst::set_stop_wait_for_tests(std::chrono::milliseconds(300));
  ScopedEnv ignore("FAKE_KELVARA_SIGTERM", "ignore");
  const inst::Started s = start();
  auto ended_by_itself = inst::stop(s.pid);
  ASSERT_TRUE(ended_by_itself) << ruvo_cfg::err(ended_by_itself.error());
  EXPECT_FALSE(*ended_by_itself);
  const auto game = listed(s.pid);
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->killed);
  EXPECT_FALSE(game->running);
  // A process ended by a signal has no exit code.
  EXPECT_FALSE(game->exit_code);
  EXPECT_FALSE(ruvo_launcher_lib::install::pid_alive(static_cast<std::int32_t>(s.pid)));
}

// The one test that waits the real time before the kill.
TEST_F(Instances, TheRealWaitBeforeTheKill) {
  ScopedEnv ignore("FAKE_KELVARA_SIGTERM", "ignore");
  const inst::Started s = start();
  auto ended_by_itself = inst::stop(s.pid);
  ASSERT_TRUE(ended_by_itself);
  EXPECT_FALSE(*ended_by_itself);
}

TEST_F(Instances, AGameOfAnEarlierLauncherIsStoppedThroughItsRecord) {
  const fs::path log = data() / "other.log";
  // Spawned by the test and not by inst::start, so the module knows of it through the record file
  // alone.
  const pid_t pid = ruvo_testing::spawn_fake_kelvara({}, {{"FAKE_KELVARA_SLEEP_MS", "60000"}}, log);
  ASSERT_TRUE(eventually([&] { return file_text(log).find("starting the game:") != std::string::npos; }));
  inst::Instance game;
  game.id = "1-1-0";
  game.pid = static_cast<std::uint32_t>(pid);
  // Must match the process, or stop takes the id for a reused one and refuses.
  game.process_started = inst::process_start(game.pid);
  game.log = log.string();
  game.started = 1;
  game.running = true;
  game.lan = "off";
  ruvo_testing::write_file(inst::dir() / "1-1-0.json", inst::instance_json(game).dump());

  auto ended_by_itself = inst::stop(game.pid);
  ASSERT_TRUE(ended_by_itself) << ruvo_cfg::err(ended_by_itself.error());
  EXPECT_TRUE(*ended_by_itself);
  // The test is the parent and collects the status here, so stop had to notice the end while the
  // engine was still an unreaped zombie.
  EXPECT_EQ(ruvo_testing::wait_fake_kelvara(pid), 0);
  const ordered_json rec = record_file("1-1-0");
  EXPECT_EQ(rec["running"], false);
  EXPECT_TRUE(rec["exit_code"].is_null());  // not our child: its status is unknown
}

TEST_F(Instances, AProcessThatIsNoGameOfOursIsNeverSignalled) {
  const fs::path log = data() / "other.log";
  const pid_t pid = ruvo_testing::spawn_fake_kelvara({}, {{"FAKE_KELVARA_SLEEP_MS", "60000"}}, log);
  ASSERT_TRUE(eventually([&] { return file_text(log).find("starting the game:") != std::string::npos; }));
  // A record whose process id now belongs to another program (its start time differs).
  inst::Instance stale;
  stale.id = "1-1-0";
  stale.pid = static_cast<std::uint32_t>(pid);
  // Off by one is enough for the record and the process not to belong together.
  stale.process_started = inst::process_start(stale.pid).value() + 1;
  stale.log = log.string();
  stale.started = 1;
  stale.running = true;
  stale.lan = "off";
  ruvo_testing::write_file(inst::dir() / "1-1-0.json", inst::instance_json(stale).dump());

  // Process 1 has no record and the other has one that does not match; both get the same refusal.
  for (const std::uint32_t target : {1U, static_cast<std::uint32_t>(pid)}) {
    auto r = inst::stop(target);
    ASSERT_FALSE(r);
    EXPECT_EQ(ruvo_cfg::err(r.error()),
              fmt::format("no running game with process id {} was started by the launcher", target));
  }
  int status = 0;
  // With WNOHANG a result of 0 means the child has not ended.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);  // still running, untouched
  // The next listing ends the record; the process goes on.
  EXPECT_FALSE(listed(static_cast<std::uint32_t>(pid)).value().running);
  EXPECT_EQ(record_file("1-1-0")["running"], false);
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  ::kill(pid, SIGKILL);
  ruvo_testing::wait_fake_kelvara(pid);
}

TEST_F(Instances, AReusedSlotKeepsTheEndedGamesOwnLog) {
  std::uint64_t now = 2'000'000;
  inst::set_clock_for_tests([&now] { return now; });
  const inst::Started crashed = [&] {
    ScopedEnv quick("FAKE_KELVARA_SLEEP_MS", "0");
    ScopedEnv end("FAKE_KELVARA_END", "error");
    ScopedEnv lines("FAKE_KELVARA_LINES", "line of the first game");
    return start_ended();
  }();
  ScopedEnv lines("FAKE_KELVARA_LINES", "line of the second game");
  const inst::Started next = start();
  // Both games use slot 1 and so the same path. The first log has to be put aside before the
  // second game writes, or its lines would be lost.
  ASSERT_EQ(next.log, crashed.log);

  // The process id leads to the log through the game's record, not through the slot.
  auto tail = inst::log_tail(crashed.pid, 50);
  ASSERT_TRUE(tail);
  const std::string text = fmt::format("{}", fmt::join(*tail, "\n"));
  EXPECT_NE(text.find("line of the first game"), std::string::npos);
  EXPECT_EQ(text.find("line of the second game"), std::string::npos);

  const auto ended = listed(crashed.pid).value();
  const fs::path kept = inst::dir() / (ended.id + ".json");
  // The kept log lies beside the record under the same id, and the record's log path now points
  // there.
  EXPECT_EQ(fs::path(ended.log), fs::path(kept).replace_extension(".log"));
  EXPECT_TRUE(ruvo_launcher_lib::crash::crash_of(ended.log).has_value());
  EXPECT_FALSE(ruvo_launcher_lib::crash::crash_of(next.log).has_value());
  EXPECT_FALSE(ended.analysed);
  ASSERT_TRUE(inst::mark_analysed(ended.id));
  EXPECT_EQ(listed(crashed.pid).value().analysed, now);
  EXPECT_FALSE(inst::mark_analysed("no-such-id"));

  // The kept log goes with its record.
  now += 1801;
  EXPECT_FALSE(listed(crashed.pid));
  EXPECT_FALSE(fs::exists(ended.log));
  EXPECT_TRUE(listed(next.pid));
}

TEST_F(Instances, OnlyRecordsReadWholeAndInvalidAreDeleted) {
  const fs::path d = inst::dir();
  fs::create_directories(d / "folder.json");  // reading it fails
  // A link to nothing cannot be opened. Like the folder it counts as unread rather than invalid,
  // and must stay.
  fs::create_symlink(d / "nowhere", d / "dangling.json");
  ruvo_testing::write_file(d / "garbage.json", "{not json");
  // Shares its stem with the broken record and is removed along with it.
  ruvo_testing::write_file(d / "garbage.log", "kept log of the garbage record");
  ruvo_testing::write_file(d / "no-bus.json",
                           R"({"id":"x","pid":1,"slot":1,"log":"","started":1,"map":"","profile":"","lan":"off","args":[]})");
  ruvo_testing::write_file(d / "notes.txt", "not a record");
  EXPECT_TRUE(inst::list().empty());
  EXPECT_TRUE(fs::is_directory(d / "folder.json"));
  // fs::exists would follow the link and report false, so the link itself is asked for.
  EXPECT_TRUE(fs::is_symlink(d / "dangling.json"));
  EXPECT_TRUE(fs::exists(d / "notes.txt"));
  EXPECT_FALSE(fs::exists(d / "garbage.json"));
  EXPECT_FALSE(fs::exists(d / "garbage.log"));
  EXPECT_FALSE(fs::exists(d / "no-bus.json"));
}

TEST_F(Instances, MissingOptionalKeysReadWithTheirDefaults) {
  // Leaves out running, killed, ended and last_line, among others, and has an unknown key, extra,
  // which does not make the record invalid.
  const auto read = inst::instance_from_json(ordered_json::parse(
      R"({"id":"x","pid":7,"slot":2,"log":"l","started":3,"map":"m","bus":"b","profile":"p","lan":"off","args":["a"],"extra":1})"));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->running);
  EXPECT_FALSE(read->killed);
  EXPECT_EQ(read->last_line, "");
  EXPECT_FALSE(read->ended);
  EXPECT_EQ(read->args, std::vector<std::string>{"a"});
  // Round trip of a whole record.
  EXPECT_EQ(inst::instance_json(*inst::instance_from_json(inst::instance_json(*read))), inst::instance_json(*read));
  EXPECT_FALSE(inst::instance_from_json(ordered_json::parse(R"({"id":"x","pid":-1})")));
}

TEST_F(Instances, StartTimeOfStat) {
  struct Case {
    std::string stat;
    std::optional<std::uint64_t> start;
  };
  // The 18 values between the state letter and the start time, which is field 22 of a /proc stat
  // line.
  const std::string after = " 1 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 ";
  // The name can hold blanks and brackets itself, so the fields have to be counted from the last
  // closing bracket: in "42 (a) b (c d)) S" the state is the S after it.
  const std::vector<Case> cases = {
      {"42 (sleep) S" + after + "12345 1000 200", 12345},
      {"42 (a) b (c d)) S" + after + "777 1", 777},  // blanks and ")" in the name
      {"42 (x) S" + after + "+88 1", 88},
      {"42 (x) Z" + after + "12345 1", std::nullopt},  // a zombie is gone
      {"42 x S" + after + "12345 1", std::nullopt},
      {"42 (x) S 1 1", std::nullopt},
      {"42 (x) S" + after + "12a 1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(inst::start_time_of_stat(c.stat), c.start) << c.stat;
  EXPECT_TRUE(inst::process_start(static_cast<std::uint32_t>(::getpid())));
}

TEST_F(Instances, LastLinesAndLogTailLimits) {
  const fs::path log = data() / "long.log";
  std::string text;
  for (int i = 0; i < 2500; ++i) text += fmt::format("line {}\r\n", i);
  ruvo_testing::write_file(log, text);
  // The limit of 1 MiB exceeds the file, so just the line count applies; the carriage returns are
  // stripped.
  EXPECT_EQ(inst::last_lines(log, 2, 1 << 20), (std::vector<std::string>{"line 2498", "line 2499"}));
  ruvo_testing::write_file(data() / "cut.log", std::string(5000, 'x'));
  // The last 4096 of 5000 bytes start inside the line, and a line without its beginning is left
  // out rather than shown cut.
  EXPECT_TRUE(inst::last_lines(data() / "cut.log", 1, 4096).empty());
  EXPECT_TRUE(inst::last_lines(data() / "missing.log", 1, 4096).empty());

  inst::Instance ended;
  ended.id = "5-5-5";
  ended.pid = 999999;
  ended.log = log.string();
  ended.started = 1;
  // Taken from the real time, so that the record lies within the half hour for which ended games
  // are kept.
  ended.ended = ruvo_launcher_lib::install::now_secs();
  ended.lan = "off";
  ruvo_testing::write_file(inst::dir() / "5-5-5.json", inst::instance_json(ended).dump());
  EXPECT_EQ(inst::log_tail(999999, 0).value().size(), 1U);
  // The count is held between 1 and 2000; the file's 2500 lines are enough to show the upper
  // bound.
  EXPECT_EQ(inst::log_tail(999999, 5000).value().size(), 2000U);
  auto none = inst::log_tail(999998, 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(ruvo_cfg::err(none.error()), "no game with process id 999998");
}

TEST_F(Instances, LanStatusIsTranslatedAndStaleFilesSwept) {
  // @PID@ has to become the engine's own process id, because a status counts while its process
  // lives. A where object is a template with its values, so "at {d}" with d = Depot reads "at
  // Depot"; plain text passes through.
  ScopedEnv status("FAKE_KELVARA_LAN_STATUS",
                   R"({"pid":@PID@,"role":"host","warnings":"w1","players":[{"where":{"key":"at {d}","d":"Depot"}},)"
                   R"({"where":"already text"}],"port":1})");
  const inst::Started s = start();
  ASSERT_TRUE(eventually([&] { return !inst::local_hosts().empty(); }));
  const pid_t dead = ruvo_testing::spawn_fake_kelvara(
      {}, {{"FAKE_KELVARA_SLEEP_MS", "0"}, {"FAKE_KELVARA_LAN_STATUS", ""}}, data() / "dead.log");
  // Collected first, so that the process id is really gone and not held by a zombie.
  ruvo_testing::wait_fake_kelvara(dead);
  ruvo_testing::write_file(inst::lan_dir() / "dead.json", fmt::format(R"({{"pid":{}}})", dead));
  // A negative id is not listed, yet its file is left alone, unlike files with a number that no
  // live process has.
  ruvo_testing::write_file(inst::lan_dir() / "nopid.json", R"({"pid":-1})");
  // Numbers no process can have: gone as well (the low 32 bits of the last
  // one would be process 1).
  for (const char* pid : {"0", "2147483648", "4294967297"}) {
    ruvo_testing::write_file(inst::lan_dir() / fmt::format("impossible-{}.json", pid), fmt::format(R"({{"pid":{}}})", pid));
  }

  const auto hosts = inst::local_hosts();
  ASSERT_EQ(hosts.size(), 1U);
  EXPECT_EQ(hosts[0]["warnings"], "w1");
  EXPECT_EQ(hosts[0]["players"][0]["where"], "at Depot");
  EXPECT_EQ(hosts[0]["players"][1]["where"], "already text");
  EXPECT_EQ(hosts[0]["port"], 1);
  EXPECT_FALSE(fs::exists(inst::lan_dir() / "dead.json"));
  EXPECT_TRUE(fs::exists(inst::lan_dir() / "nopid.json"));
  for (const char* pid : {"0", "2147483648", "4294967297"}) {
    EXPECT_FALSE(fs::exists(inst::lan_dir() / fmt::format("impossible-{}.json", pid))) << pid;
  }

  ASSERT_TRUE(inst::stop(s.pid));
  EXPECT_TRUE(inst::local_hosts().empty());
  // The status file is named after the instance id and is gone once the game is stopped.
  EXPECT_FALSE(fs::exists(inst::lan_dir() / (listed(s.pid)->id + ".json")));
}

}  // namespace
