/*
 * Runs the game watcher over scripted instance lists and compares what it emits, pass by pass,
 * with what is expected. A script holds one list per pass; its hooks hand out the current list,
 * look up the event an ended game deserves and write down the calls they get. The first test
 * covers games that end between passes, the second the playing flag that a release sets and a
 * later pass may lift. Both start from a fresh HOME with the process-wide state forgotten, so
 * neither the log nor the flag carries over between them.
 */
#include <map>

#include "kelvara_launcher_app/watch.hpp"
#include "shell_home.hpp"

using namespace kelvara_launcher_app;
using ruvo_launcher_lib::instances::Instance;
using nlohmann::json;

namespace {

Instance game(const std::string& id, std::uint32_t pid, bool running, bool analysed = false) {
  Instance i;
  i.id = id;
  i.pid = pid;
  i.running = running;
  if (analysed) i.analysed = 1;
  return i;
}

// Passes over scripted instance lists; what ended games deserve is looked up
// by id, and every emitted event is written down as "name" or "name:payload".
struct Scripted {
  std::vector<std::vector<Instance>> lists;
  std::map<std::string, commands::GameEvent> deserved;
  std::vector<std::vector<std::string>> emitted;  // per pass
  // The ids passed to the game_ended and mark_analysed hooks, in call order.
  std::vector<std::string> asked, marked;
  // Called from inside the list hook, so it acts in the middle of a pass; left empty, it is
  // skipped.
  std::function<void()> during_list;

  // Each run builds a new watch, which remembers no games from an earlier run, while the recorded
  // events and ids keep growing across runs. The list hook reads `at` by reference, so it follows
  // the loop below.
  void run() {
    std::size_t at = 0;
    commands::Watch watch(commands::WatchHooks{
        .list =
            [&] {
              if (during_list) during_list();
              return lists[at];
            },
        .game_ended = [&](const Instance& i) -> std::optional<commands::GameEvent> {
          asked.push_back(i.id);
          auto it = deserved.find(i.id);
          return it == deserved.end() ? std::nullopt : std::optional(it->second);
        },
        .emit = [&](std::string_view name, const json& payload) {
          emitted.back().push_back(payload.is_null() ? std::string(name) : std::string(name) + ":" + payload.dump());
        },
        .mark_analysed = [&](std::string_view id) -> ruvo_cfg::Result<void> {
          marked.emplace_back(id);
          return {};
        }});
    for (at = 0; at < lists.size(); ++at) {
      // The row must exist before the pass, because the emit hook writes into the last one; a pass
      // that emits nothing leaves it empty.
      emitted.emplace_back();
      watch.pass();
    }
  }
};

using Passes = std::vector<std::vector<std::string>>;

}  // namespace

class GameWatcher : public ShellHome {};

TEST_F(GameWatcher, EndedGamesAreReportedInThePassThatSeesThemEnd) {
  const commands::GameEvent crashed{"game-crashed", json{{"what", "boom"}}};
  const commands::GameEvent lost{"game-disconnected", json("kicked")};
  struct Case {
    const char* name;
    std::vector<std::vector<Instance>> lists;
    std::map<std::string, commands::GameEvent> deserved;
    Passes emitted;
  };
  // In the first case pass 2 sees "a" end and reports its crash, but "b" still runs, so
  // "games-ended" waits for pass 3; pass 4 sees no change and stays silent.
  const std::vector<Case> cases = {
      {"one of two crashes, then the other is stopped",
       {{game("a", 10, true), game("b", 11, true)},
        {game("a", 10, false), game("b", 11, true)},
        {game("a", 10, false), game("b", 11, false)},
        {game("a", 10, false), game("b", 11, false)}},
       {{"a", crashed}},
       {{}, {R"(game-crashed:{"what":"boom"})"}, {"games-ended"}, {}}},
      {"a stopped game: no event of its own, games-ended once",
       {{game("a", 10, true)}, {game("a", 10, false)}, {game("a", 10, false)}},
       {},
       {{}, {"games-ended"}, {}}},
      {"both end in the same pass",
       {{game("a", 10, true), game("b", 11, true)}, {game("b", 11, false), game("a", 10, false)}},
       {{"a", crashed}, {"b", lost}},
       {{}, {R"(game-crashed:{"what":"boom"})", R"(game-disconnected:"kicked")", "games-ended"}}},
      {"a record gone from the list",
       {{game("a", 10, true)}, {}},
       {{"a", crashed}},
       {{}, {"games-ended"}}},
      {"games that ended before the first pass are never reported",
       {{game("a", 10, false)}, {game("a", 10, false)}},
       {{"a", crashed}},
       {{}, {}}},
      {"an end another launcher process already analysed",
       {{game("a", 10, true)}, {game("a", 10, false, true)}},
       {{"a", crashed}},
       {{}, {"games-ended"}}},
  };
  for (const Case& c : cases) {
    Scripted s{.lists = c.lists, .deserved = c.deserved};
    s.run();
    EXPECT_EQ(s.emitted, c.emitted) << c.name;
    // An ended game that was looked up must also be marked, once and in the same order, whether or
    // not it deserved an event.
    EXPECT_EQ(s.asked, s.marked) << c.name;
  }
  // The cases share one HOME, so this log holds the lines of them all; "b" (pid 11) deserves a
  // crash in none of them.
  const std::string log = ruvo_testing::read_file(data() / "launcher.log");
  EXPECT_NE(log.find("game 10 ended: game-crashed"), std::string::npos);
  EXPECT_NE(log.find("game 11 ended: game-disconnected"), std::string::npos);
  EXPECT_EQ(log.find("game 11 ended: game-crashed"), std::string::npos);
}

TEST_F(GameWatcher, TheReleaseIsLiftedOnlyByAPassThatBeganAfterItWithNoGameRunning) {
  // A drive whose engine ended before any pass saw it: cleared, nothing emitted.
  service::release();
  Scripted quick{.lists = {{game("a", 10, false)}}};
  quick.run();
  EXPECT_FALSE(service::playing());
  EXPECT_EQ(quick.emitted, Passes{{}});

  // While a game runs the release stays.
  service::release();
  Scripted driving{.lists = {{game("a", 10, true)}, {game("a", 10, true)}}};
  driving.run();
  EXPECT_TRUE(service::playing());

  // A release during a pass (after it noted its start) outlives that pass.
  bool release_in_pass = true;
  // One pass over an empty list: no game is running, so only the moment of the release can keep
  // the flag set.
  Scripted racing{.lists = {{}}};
  racing.during_list = [&] {
    if (release_in_pass) service::release();
  };
  racing.run();
  EXPECT_TRUE(service::playing());
  // The hook holds this variable by reference, so the second run makes no new release and its pass
  // begins after the last one.
  release_in_pass = false;
  racing.run();
  EXPECT_FALSE(service::playing());
}
