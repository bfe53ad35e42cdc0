// The presence loop over scripted settings and instance records, its clocks
// moved by the test (one pass every 2 s). The clients it starts are real
// workers that find no Discord client; a gate holds a stopped worker from
// ending when a test wants to look at that moment.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "kelvara_launcher_app/discord.hpp"

namespace {

using namespace kelvara_launcher_app::discord;
using namespace std::chrono_literals;
using ruvo_launcher_lib::instances::Instance;
using nlohmann::json;
using Seconds = std::chrono::seconds;

constexpr std::int64_t kWallStart = 1767225600;  // 2026-01-01 00:00 UTC

// Holds all that the loop's hooks read. The hooks keep a pointer to the rig, so it must stay in
// place while the loop lives. The worker threads share only gate and held with it.
struct LoopRig {
  json settings = json::object();
  bool unreadable = false;
  std::vector<Instance> games;
  Seconds elapsed{0};
  std::int64_t wall_start = kWallStart;
  std::vector<std::pair<Seconds, std::string>> attempts;  // when, with which id
  std::vector<std::pair<Seconds, std::optional<Presence>>> handed;
  // The workers hold copies of this pointer, so the flag lasts as long as the last worker that
  // reads it.
  std::shared_ptr<std::atomic<bool>> gate = std::make_shared<std::atomic<bool>>(true);
  // Set by a worker that found the gate closed: from then on it stays in its sleep.
  std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
  bool failing_workers = false;  // each worker fails in its first sleep
  std::unique_ptr<Loop> loop;

  LoopRig() {
    LoopHooks h;
    h.settings = [this]() -> ruvo_cfg::Result<json> {
      if (unreadable) return ruvo_cfg::fail("settings.cfg cannot be read");
      return settings;
    };
    h.instances = [this] { return games; };
    // Both clocks add the same elapsed time, so they advance together and only when the test moves
    // them.
    h.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::hours(100)) + elapsed; };
    h.wall = [this] { return std::chrono::system_clock::time_point(Seconds(wall_start)) + elapsed; };
    h.start_client = [this](std::string_view id) {
      // Noted before the start is tried, so an id that is refused shows up here as well.
      attempts.emplace_back(elapsed, std::string(id));
      ruvo_platform::discord::Hooks worker;
      worker.connect = [] { return std::optional<ruvo_platform::discord::Socket>(); };
      // The flags' pointers and the failure switch are copied when the worker starts. Changing
      // failing_workers later affects only workers started after that.
      worker.sleep = [gate = gate, held = held, fail = failing_workers](std::chrono::milliseconds) {
        if (fail) throw std::runtime_error("worker failure");
        for (;;) {
          std::this_thread::sleep_for(1ms);
          // With the gate open the sleep ends after about 1 ms, whatever length was asked for.
          // With it closed the worker reports itself held and stays here.
          if (gate->load()) return;
          held->store(true);
        }
      };
      return Discord::start(id, std::move(worker));
    };
    h.hand = [this](Discord& client, std::optional<Presence> p) {
      handed.emplace_back(elapsed, p);
      client.set(std::move(p));
    };
    loop = std::make_unique<Loop>(std::move(h));
  }
  ~LoopRig() {
    // A worker held in its sleep cannot see that it should stop, so the gate must open before the
    // loop is destroyed.
    gate->store(true);
    loop.reset();
  }

  // n passes, 2 s apart; the clocks stand 2 s after the last one.
  void passes(int n) {
    for (int i = 0; i < n; ++i) {
      loop->pass();
      elapsed += 2s;
    }
  }
  bool has_client() const { return loop->client().has_value(); }
  // Waits (real time) until a stopped client's worker has ended.
  bool client_ended() const {
    for (int i = 0; i < 10000; ++i) {
      // The loop drops a client whose worker is done, so having none counts as ended too.
      if (!has_client() || loop->client()->finished()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Closes the gate and waits (real time) until the worker sits in its sleep,
  // so a stop asked for now cannot be seen before the gate opens again.
  bool hold_worker() {
    // A true left from an earlier hold would end the wait at once, so it is cleared before the
    // gate closes.
    held->store(false);
    gate->store(false);
    for (int i = 0; i < 10000; ++i) {
      if (held->load()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void on() { settings = {{"discord_status", true}, {"discord_app_id", "123"}}; }
};

Instance record(bool running, std::int64_t started, std::optional<std::uint64_t> stopping = std::nullopt) {
  Instance i;
  i.id = "game";
  i.running = running;
  i.started = static_cast<std::uint64_t>(started);
  i.stopping = stopping;
  return i;
}

TEST(DiscordLoop, NoClientUnlessTheStatusIsTheBooleanTrue) {
  const std::pair<json, bool> cases[] = {
      {json::object(), false},
      {{{"discord_status", false}, {"discord_app_id", "123"}}, false},
      {{{"discord_status", "true"}, {"discord_app_id", "123"}}, false},
      {{{"discord_status", 1}, {"discord_app_id", "123"}}, false},
      {json::array({true}), false},
      {{{"discord_status", true}, {"discord_app_id", "123"}}, true},  // unreadable
  };
  for (const auto& [settings, unreadable] : cases) {
    LoopRig r;
    r.settings = settings;
    r.unreadable = unreadable;
    // Five passes cover 0 s to 8 s, longer than the five seconds between two attempts, so a
    // delayed start would be noticed too.
    r.passes(5);
    EXPECT_TRUE(r.attempts.empty()) << settings.dump();
    EXPECT_TRUE(r.handed.empty()) << settings.dump();
  }
}

TEST(DiscordLoop, WithNoGameAClientStartsInTheFirstPassAndGetsThePresenceEveryPass) {
  LoopRig r;
  r.on();
  r.passes(5);
  ASSERT_EQ(r.attempts.size(), 1u);
  EXPECT_EQ(r.attempts[0], std::make_pair(Seconds(0), std::string("123")));
  ASSERT_EQ(r.handed.size(), 5u);
  for (std::size_t i = 0; i < r.handed.size(); ++i) {
    EXPECT_EQ(r.handed[i].first, Seconds(2 * i));
    EXPECT_EQ(r.handed[i].second, Presence::for_launcher(true, false, false, true));
  }
  EXPECT_EQ(r.handed[0].second->details, "In launcher");
  EXPECT_EQ(r.handed[0].second->buttons.size(), 2u);
}

TEST(DiscordLoop, ARunningGameStopsTheClientAndANewOneStartsAfterIt) {
  LoopRig r;
  r.on();
  r.passes(1);
  ASSERT_TRUE(r.has_client());

  r.games = {record(true, kWallStart)};
  r.passes(1);
  // The worker may already be done and the client dropped within this very pass; that counts as
  // stopped.
  ASSERT_TRUE(r.has_client() ? r.loop->client()->stop_requested() : true);
  ASSERT_TRUE(r.client_ended());
  r.passes(2);
  EXPECT_FALSE(r.has_client()) << "dropped once its worker ended";
  EXPECT_EQ(r.handed.size(), 1u) << "nothing handed while the game runs";

  r.games = {record(false, kWallStart, kWallStart + 5)};  // ended after a stop request
  // The passes so far ran at 0, 2, 4 and 6 s, so this one runs at 8 s.
  r.passes(1);
  ASSERT_EQ(r.attempts.size(), 2u);
  EXPECT_EQ(r.attempts[1].first, Seconds(8));
  EXPECT_TRUE(r.has_client());
  EXPECT_EQ(r.handed.size(), 2u);
}

TEST(DiscordLoop, APresenceWantedAgainWaitsUntilTheStoppedWorkerHasEnded) {
  LoopRig r;
  r.on();
  r.passes(1);
  // The worker must be held before the stop is asked for, or it could end before the next passes
  // look at it.
  ASSERT_TRUE(r.hold_worker()) << "the worker cannot end its sleep";
  r.games = {record(true, kWallStart)};
  r.passes(1);
  r.games.clear();
  // These run at 4, 6 and 8 s. The five seconds since the first attempt are over by 6 s, so it is
  // the held worker that keeps a second client from starting.
  r.passes(3);
  EXPECT_EQ(r.attempts.size(), 1u);
  EXPECT_EQ(r.handed.size(), 1u) << "the presence is dropped while the old worker still runs";
  ASSERT_TRUE(r.has_client());
  EXPECT_TRUE(r.loop->client()->stop_requested());

  r.gate->store(true);
  ASSERT_TRUE(r.client_ended());
  r.passes(1);
  ASSERT_EQ(r.attempts.size(), 2u);
  EXPECT_FALSE(r.loop->client()->stop_requested());
  EXPECT_EQ(r.handed.size(), 2u);
}

TEST(DiscordLoop, AWorkerThatFailedIsReplacedAtMostOncePerFiveSeconds) {
  LoopRig r;
  r.on();
  r.failing_workers = true;
  r.passes(1);
  ASSERT_TRUE(r.client_ended());
  r.failing_workers = false;
  // The five seconds end between the passes at 4 s and 6 s, so the replacement starts at 6 s. It
  // works, so no third attempt follows.
  r.passes(5);  // 2 s to 10 s
  std::vector<Seconds> at;
  for (const auto& a : r.attempts) at.push_back(a.first);
  EXPECT_EQ(at, (std::vector<Seconds>{0s, 6s}));
  ASSERT_TRUE(r.has_client());
  EXPECT_FALSE(r.loop->client()->finished());
}

TEST(DiscordLoop, ARecordNotYetRunningCountsAsStartingForFifteenSeconds) {
  struct Case {
    Instance game;
    std::int64_t wall_start;
    bool client;
  };
  // The limit is exclusive: a record 14 s old still counts as starting and keeps the client away,
  // one of exactly 15 s does not.
  const Case cases[] = {
      {record(false, kWallStart - 10), kWallStart, false},
      {record(false, kWallStart - 14), kWallStart, false},
      {record(false, kWallStart - 15), kWallStart, true},
      {record(false, kWallStart - 10, kWallStart - 9), kWallStart, true},  // a stop was requested
      {record(false, kWallStart + 100), kWallStart, false},                // started in the future: just now
      {record(false, 0), kWallStart, true},
      {record(false, 1000), -50, false},  // a clock before 1970: every record is recent
  };
  for (const Case& c : cases) {
    LoopRig r;
    r.on();
    r.wall_start = c.wall_start;
    r.games = {c.game};
    r.passes(1);
    EXPECT_EQ(r.attempts.size(), c.client ? 1u : 0u) << c.game.started << " " << c.wall_start;
  }
}

TEST(DiscordLoop, OnlyTheBooleanFalseHidesTheButtons) {
  const std::pair<json, std::size_t> cases[] = {
      {json(), 2}, {json(true), 2}, {json("no"), 2}, {json(0), 2}, {json(false), 0},
  };
  for (const auto& [value, shown] : cases) {
    LoopRig r;
    r.on();
    // Null stands for a missing key here: the setting is then not written at all.
    if (!value.is_null()) r.settings["discord_buttons"] = value;
    r.passes(1);
    ASSERT_EQ(r.handed.size(), 1u) << value.dump();
    EXPECT_EQ(r.handed[0].second->buttons.size(), shown) << value.dump();
  }
}

TEST(DiscordLoop, AnIdWithLettersIsTriedOncePerFiveSeconds) {
  LoopRig r;
  r.settings = {{"discord_status", true}, {"discord_app_id", "12a"}};
  r.passes(11);  // 0 s to 20 s
  std::vector<std::pair<Seconds, std::string>> expected;
  // After each attempt the next comes in the first pass at least 5 s later. Passes fall on even
  // seconds, so 0 leads to 6, 6 to 12 and 12 to 18.
  for (const int at : {0, 6, 12, 18}) expected.emplace_back(Seconds(at), "12a");
  EXPECT_EQ(r.attempts, expected);
  // The refused start leaves no client behind, so there is nothing to hand a presence to.
  EXPECT_TRUE(r.handed.empty());
  EXPECT_FALSE(r.has_client());
}

TEST(DiscordLoop, AnIdMissingOrNotTextIsHandedOnEmpty) {
  for (const json& id : {json(), json(123), json("")}) {
    LoopRig r;
    r.settings = {{"discord_status", true}};
    // Leaves the key out for null, so the three rounds try a missing id, a number and an empty
    // text.
    if (!id.is_null()) r.settings["discord_app_id"] = id;
    r.passes(1);
    ASSERT_EQ(r.attempts.size(), 1u) << id.dump();
    EXPECT_EQ(r.attempts[0].second, "") << "the client puts its built-in id in";
  }
}

}  // namespace
