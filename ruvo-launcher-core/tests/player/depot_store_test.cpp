// depot.json on disk: loads, saves and the read-change-write beside the
// engine's own rewrites.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/log_capture.hpp"

using namespace ruvo_launcher_lib;
namespace fs = std::filesystem;
using ruvo_cfg::Result;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// The folder's entries that are neither the depot nor its lock file.
std::vector<std::string> depot_leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The dot at the end of the prefix keeps depot.json itself out, so what remains are temporary
    // files a save left beside it.
    if (name.starts_with("depot.json.") && name != "depot.json.lock") names.push_back(name);
  }
  return names;
}

// Answers the id of the renamed bus, which lets update() hand a value out of the change. On an
// empty depot it fails before altering anything.
Result<std::string> rename_first_bus(depot::Depot& d, const std::string& to) {
  if (d.buses.empty()) return ruvo_cfg::fail("no bus");
  d.buses[0].name = to;
  return d.buses[0].id;
}

}  // namespace

class DepotStore : public CoreHome {
 protected:
  void TearDown() override {
    // The hooks capture locals of their test by reference. One left in place would be called by
    // the next test's update() after those locals are gone.
    depot::set_before_save_hook_for_tests(nullptr);
    CoreHome::TearDown();
  }
  // A depot with one bus, saved; answers the bus's id.
  std::string one_bus() {
    depot::Depot d;
    const std::string id = d.add(depot::DepotBus{.name = "Blue", .bus = "Vehicles\\B\\b.bus"});
    EXPECT_TRUE(depot::save_to(depot::path(), d));
    return id;
  }
  // Runs the engine to its end and answers its exit code; an empty optional compares unequal to 0.
  // Calling this from the save hook only works with an engine that ignores the lock, as one that
  // waits for it would never finish.
  std::optional<int> engine_drive(const std::string& id, const ruvo_testing::EnvVars& env) {
    return ruvo_testing::run_fake_kelvara({"--map", "Grundorf", "--depot", id}, env, home_.path() / "engine.log");
  }
};

TEST_F(DepotStore, AMissingFileIsAnEmptyDepotAndTheFirstChangeWritesIt) {
  const fs::path file = depot::path();
  auto empty = depot::load();
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, depot::Depot{});
  // Loading alone must not create the file.
  EXPECT_FALSE(fs::exists(file));

  // A change that fails on a missing file writes no depot.
  auto refused = depot::update([](depot::Depot&) -> Result<void> { return ruvo_cfg::fail("refused"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "refused");
  EXPECT_FALSE(fs::exists(file));

  // What the change returns comes back as the result of update(), here the group names after the
  // addition.
  auto names = depot::update([](depot::Depot& d) -> Result<std::vector<std::string>> {
    d.add_group("Nord");
    return d.group_names();
  });
  ASSERT_TRUE(names) << names.error().text();
  EXPECT_EQ(*names, std::vector<std::string>{"Nord"});
  EXPECT_EQ(read_file(file), "{\n  \"buses\": [],\n  \"groups\": [\n    \"Nord\"\n  ]\n}");
  EXPECT_TRUE(depot_leftovers(data()).empty());
}

TEST_F(DepotStore, WhatCannotBeReadFailsEveryLoadAndChangeAndStaysAsItWas) {
  const fs::path file = depot::path();
  // make puts the unreadable thing at the depot's path, and reason is the end of the message after
  // "reading <path>: ".
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  // The dangling link gives the same system error as a missing file but must not count as an empty
  // depot, or the first change would replace the link. The named pipe has no writer, so a plain
  // blocking open for reading would hang the test.
  const Case cases[] = {
      {"broken text", [&] { write_file(file, "{\"buses\":[{\"sessions\":-1}]}"); },
       "buses[0].sessions: invalid value: -1, expected an unsigned 32-bit integer"},
      {"a folder", [&] { fs::create_directories(file / "inside"); }, "not a regular file"},
      {"a dangling link", [&] { fs::create_symlink(data() / "gone.json", file); }, "No such file or directory"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a huge file",
       [&] {
         write_file(file, "");
         // Extends the empty file to 300 MiB, past the limit of 256, without writing any data.
         ASSERT_EQ(::truncate(file.c_str(), off_t{300} << 20), 0);
       },
       "the file is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    // The folder case has an entry inside, so the removal before the next case has to be
    // recursive.
    fs::remove_all(file);
    c.make();
    // symlink_status looks at the link itself; status would follow the dangling link and report
    // that nothing is there.
    const auto before = fs::symlink_status(file).type();
    // Only a small regular file is read for the later comparison. Reading the pipe would block and
    // the huge file would be loaded whole, so those cases are compared by type alone.
    const std::string bytes = before == fs::file_type::regular && fs::file_size(file) < 1024 ? read_file(file) : "";
    const std::string expected = fmt::format("reading {}: {}", file.string(), c.reason);
    auto loaded = depot::load();
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error().text(), expected) << c.what;
    bool ran = false;
    auto changed = depot::update([&](depot::Depot&) -> Result<void> {
      ran = true;
      return {};
    });
    ASSERT_FALSE(changed) << c.what;
    EXPECT_EQ(changed.error().text(), expected) << c.what;
    // The change must not run on a depot that could not be read, since it would otherwise work on
    // made-up contents.
    EXPECT_FALSE(ran) << c.what;
    EXPECT_EQ(fs::symlink_status(file).type(), before) << c.what;
    if (!bytes.empty()) EXPECT_EQ(read_file(file), bytes) << c.what;
    EXPECT_TRUE(depot_leftovers(data()).empty()) << c.what;
  }
}

TEST_F(DepotStore, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = data() / "depot.json";
  // The target becomes a folder with something in it, which a file cannot be renamed over. save_to
  // is called directly because update() would already fail at loading.
  write_file(target / "keep", "x");
  auto saved = depot::save_to(target, depot::Depot{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with(fmt::format("writing {}: ", target.string()))) << saved.error().text();
  EXPECT_EQ(read_file(target / "keep"), "x");
  EXPECT_TRUE(depot_leftovers(data()).empty());
}

TEST_F(DepotStore, ChangesFromEightThreadsAtOnceLoseNothing) {
  std::vector<std::thread> threads;
  // 8 threads times 25 changes give 200 distinct names, so a change overwritten by another thread
  // leaves fewer groups than that.
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        auto done = depot::update([&](depot::Depot& d) -> Result<void> {
          d.add_group(fmt::format("g{}-{}", t, i));
          return {};
        });
        EXPECT_TRUE(done) << done.error().text();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  auto d = depot::load();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->groups.size(), 200U);
  EXPECT_TRUE(depot_leftovers(data()).empty());
}

TEST_F(DepotStore, AnEngineHonouringTheLockBooksItsDriveAfterTheChange) {
  const std::string id = one_bus();
  pid_t engine = -1;
  depot::set_before_save_hook_for_tests([&] {
    // The hook runs once per attempt to save, so this keeps a repeated attempt from starting a
    // second engine.
    if (engine != -1) return;
    // Started without waiting for its end: update() holds the lock during the hook, and the engine
    // needs that lock to finish. It is waited for only after update() has returned.
    engine = ruvo_testing::spawn_fake_kelvara({"--depot", id}, {}, home_.path() / "engine.log");
    // Time for the engine to reach the lock and wait on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  auto renamed = depot::update([](depot::Depot& d) { return rename_first_bus(d, "Red"); });
  ASSERT_TRUE(renamed) << renamed.error().text();
  ASSERT_EQ(ruvo_testing::wait_fake_kelvara(engine), 0);
  auto d = depot::load();
  ASSERT_TRUE(d) << d.error().text();
  // The new name and the booked session are both there only if the engine read the depot after the
  // change was saved.
  EXPECT_EQ(d->buses[0].name, "Red");
  EXPECT_EQ(d->buses[0].sessions, 1U);
  EXPECT_EQ(d->buses[0].history.size(), 1U);
}

TEST_F(DepotStore, AnEngineIgnoringTheLockBetweenLoadAndSaveMakesTheChangeRunAgain) {
  const std::string id = one_bus();
  ruvo_testing::LogCapture log;
  int calls = 0;
  depot::set_before_save_hook_for_tests([&] {
    // Only the first attempt is disturbed, so the second can save, which makes two calls in all.
    if (++calls == 1) ASSERT_EQ(engine_drive(id, {{"FAKE_KELVARA_DEPOT_LOCK", "0"}}), 0);
  });
  // The answer is computed on what is saved: the run the engine booked.
  auto runs = depot::update([](depot::Depot& d) -> Result<std::size_t> {
    d.buses[0].name = "Red";
    return d.buses[0].history.size();
  });
  ASSERT_TRUE(runs) << runs.error().text();
  // The first attempt saw an empty history and would have answered 0; the 1 comes from the second,
  // which loaded the engine's version.
  EXPECT_EQ(*runs, 1U);
  EXPECT_EQ(calls, 2);
  auto d = depot::load();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->buses[0].name, "Red");
  ASSERT_EQ(d->buses[0].history.size(), 1U);
  EXPECT_EQ(d->buses[0].history[0].map, "Grundorf");
  EXPECT_EQ(d->buses[0].wear_var("kmcounter_km"), 1.0F);
  EXPECT_TRUE(log.contains("was replaced during a change; the change runs again"));
  EXPECT_TRUE(depot_leftovers(data()).empty());
}

TEST_F(DepotStore, AFileThatKeepsBeingReplacedEndsTheChangeWithAnError) {
  one_bus();
  int calls = 0;
  depot::set_before_save_hook_for_tests([&] {
    depot::Depot other;
    other.groups = {fmt::format("from the other writer {}", ++calls)};
    // save_to does not call the hook, so this does not recurse. The counter in the group name
    // makes each replacement differ from the one before.
    ASSERT_TRUE(depot::save_to(depot::path(), other));
  });
  auto renamed = depot::update([](depot::Depot& d) -> Result<void> {
    d.groups.push_back("mine");
    return {};
  });
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().text(), "the depot keeps changing: try again");
  // After six attempts, each finding the file replaced, update() gives up.
  EXPECT_EQ(calls, 6);
  auto d = depot::load();
  ASSERT_TRUE(d);
  // The last outside version stays as it was, and "mine" from the abandoned attempts is not in it.
  EXPECT_EQ(d->groups, std::vector<std::string>{"from the other writer 6"});
  EXPECT_TRUE(depot_leftovers(data()).empty());
}
