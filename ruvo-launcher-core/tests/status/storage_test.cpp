/*
 * Tests how the storage module measures, trims and guards two folders, the local cache and the LAN
 * store. The fixture fills both with small files of known size and age, so the expected byte
 * counts can be worked out by hand. A clean-up is refused while a game runs or another holder has
 * the lock file locked, and the tests bring about both cases. The automatic clean-up is driven by
 * a clock and a runner that the test passes in.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/status/storage.hpp"
#include "ruvo_testing/fake_kelvara.hpp"

namespace fs = std::filesystem;
namespace storage = ruvo_launcher_lib::storage;
using namespace std::chrono_literals;

namespace {

// A file of `size` bytes whose modification time lies `age` in the past.
void old_file(const fs::path& p, std::size_t size, std::chrono::seconds age) {
  ruvo_testing::write_file(p, std::string(size, 'x'));
  // Has to follow the write, which sets the modification time to the present.
  fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

class Storage : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    storage::reset_for_tests();
    ruvo_launcher_lib::instances::reset_for_tests();
    // Local cache: 300 bytes, 100 of them a temporary file still being written.
    old_file(data() / "cache" / "maps" / "a.bin", 100, 3600s);
    old_file(data() / "cache" / "b.bin", 100, 1800s);
    // Its age of 10 s is what keeps this file through a full clean-up; the other two cache files
    // are 30 minutes and an hour old.
    old_file(data() / "cache" / "c.part", 100, 10s);
    // Store: two blobs and a file the store does not count.
    old_file(data() / "lan-store" / "x.blob", 1000, 3600s);
    old_file(data() / "lan-store" / "y.blob", 1000, 1800s);
    old_file(data() / "lan-store" / "z.json", 5, 3600s);
  }
  void TearDown() override {
    ruvo_launcher_lib::instances::reset_for_tests();
    storage::reset_for_tests();
    CoreHome::TearDown();
  }

  // Starts a fake game that runs until the test ends.
  void start_game() {
    // Needed only while the game starts: the child keeps the environment it was given, so it runs
    // on after this variable goes out of scope.
    ruvo_testing::ScopedEnv slow("FAKE_KELVARA_SLEEP_MS", "20000");
    ruvo_launcher_lib::duty::Duty duty;
    duty.map = "maps\\Town";
    duty.bus = "Vehicles\\Bus\\bus.bus";
    ASSERT_TRUE(ruvo_launcher_lib::instances::start(ruvo_testing::fake_kelvara(), {"-drive"}, duty, "Max"));
  }
};

TEST_F(Storage, StatusMeasuresBothFolders) {
  const auto s = storage::status();
  // Local is 3 x 100 = 300 bytes, the store 2 x 1000 = 2000; the 5 bytes of z.json are missing
  // from the sum. Comparing the dumped text fixes the order of the keys as well.
  EXPECT_EQ(storage::status_json(s).dump(),
            R"({"local_bytes":300,"local_limit":1000000000,"lan_bytes":2000,"lan_limit":4000000000,)"
            R"("reclaimed_local":0,"reclaimed_lan":0,"busy":false,"server_store":false})");
}

TEST_F(Storage, CleanupTrimsTheFoldersOfItsScope) {
  auto lan_only = storage::cleanup("lan", /*clear=*/true);
  ASSERT_TRUE(lan_only) << ruvo_cfg::err(lan_only.error());
  EXPECT_EQ(lan_only->reclaimed_lan, 2000u);
  EXPECT_EQ(lan_only->reclaimed_local, 0u);
  EXPECT_EQ(lan_only->local_bytes, 300u) << "the local cache is outside the scope";
  EXPECT_TRUE(fs::exists(data() / "lan-store" / "z.json"));

  // Without `clear` only the limits count, and 300 bytes are far below the local limit of
  // 1000000000, so nothing goes.
  auto within_budget = storage::cleanup("both", /*clear=*/false);
  ASSERT_TRUE(within_budget);
  EXPECT_EQ(within_budget->reclaimed_local, 0u);

  auto cleared = storage::cleanup("both", /*clear=*/true);
  ASSERT_TRUE(cleared);
  // a.bin and b.bin with 100 bytes each. The folder "maps" stays although its only file is gone.
  EXPECT_EQ(cleared->reclaimed_local, 200u);
  EXPECT_EQ(cleared->local_bytes, 100u) << "a temporary file written 10 s ago stays";
  EXPECT_TRUE(fs::exists(data() / "cache" / "c.part"));
  EXPECT_TRUE(fs::is_directory(data() / "cache" / "maps"));
}

TEST_F(Storage, UnknownScopesAndBusyCachesAreRefusedWithoutTouchingAnything) {
  // Scope names are matched exactly, so a different case is refused like an unknown word.
  for (const char* scope : {"cache", "LAN", "Both", ""}) {
    auto answer = storage::cleanup(scope, true);
    ASSERT_FALSE(answer) << scope;
    EXPECT_EQ(ruvo_cfg::err(answer.error()), "Unknown cache scope.");
  }
  {
    // Another process (an engine) holds a lock on the lock file.
    const fs::path lock = data() / "cache-use.lock";
    ruvo_testing::write_file(lock, "");
    // flock ties a lock to the open file, not to the process, so this descriptor stands in for
    // another process. A shared lock is enough to have the clean-up refused.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    // The descriptor is closed before the answer is checked, because a failing ASSERT returns at
    // once and would leave the lock held. It also leaves the running game below as the only reason
    // for the second refusal.
    auto answer = storage::cleanup("both", true);
    ::close(fd);
    ASSERT_FALSE(answer);
    EXPECT_EQ(ruvo_cfg::err(answer.error()), "Close all running Kelvara games before cleaning the cache.");
  }
  start_game();
  auto answer = storage::cleanup("local", true);
  ASSERT_FALSE(answer);
  EXPECT_EQ(ruvo_cfg::err(answer.error()), "Close all running Kelvara games before cleaning the cache.");
  EXPECT_TRUE(storage::status().busy);
  EXPECT_EQ(storage::status().local_bytes, 300u);
  EXPECT_EQ(storage::status().lan_bytes, 2000u);
}

// Automatic clean-ups start at most once per 120 seconds, and a poll while a
// game runs neither starts one nor delays the next try.
TEST_F(Storage, AutomaticCleanupRunsAtMostEveryTwoMinutesAndNeverDuringAGame) {
  auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  int runs = 0;
  // Runs the work on the spot, so it is finished when automatic_cleanup returns and `runs` can be
  // checked directly. Both lambdas refer to locals of this test and must not be called after it
  // ends.
  storage::set_automatic_for_tests([&] { return now; }, [&](std::function<void()> work) {
    ++runs;
    work();
  });
  storage::automatic_cleanup();
  EXPECT_EQ(runs, 1);
  now += 119s;
  storage::automatic_cleanup();
  EXPECT_EQ(runs, 1);
  // Makes it exactly 120 s since the first run, which is enough.
  now += 1s;
  storage::automatic_cleanup();
  EXPECT_EQ(runs, 2);

  start_game();
  // By time alone a run is due, 200 s after the second; only the game holds it back.
  now += 200s;
  storage::automatic_cleanup();
  EXPECT_EQ(runs, 2);
  ruvo_launcher_lib::instances::reset_for_tests();  // the game ends
  // Just 1 s after the refused try, but 201 s after the last run: the interval counts from runs,
  // not from tries.
  now += 1s;
  storage::automatic_cleanup();
  EXPECT_EQ(runs, 3);
}

}  // namespace
