/*
 * Tests the launcher's poll() from outside: a FakeInstaller supplies the services and the clock,
 * while the files lie in a real temporary content folder. Each test arranges files and fake
 * answers, polls at chosen times through poll_at, and compares what was started. The inbox watch
 * remembers entries between polls, so the order and times of the polls within a test are part of
 * what it checks. The last test uses real child processes instead, and waits for one of them to
 * end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/status/poll.hpp"
#include "ruvo_testing/fake_kelvara.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ruvo_launcher_lib::Poll;
using ruvo_launcher_lib::PollServices;
using ruvo_launcher_lib::install::InstallMode;
using ruvo_launcher_lib::install::Progress;

namespace {

struct Started {
  fs::path source;
  InstallMode mode;
  // Lets the tests compare whole vectors of starts, so an unexpected extra start fails as well as
  // a missing one.
  bool operator==(const Started&) const = default;
};

// Only a finished job carries a value in `finished`; the running one leaves it as Progress sets it
// up.
Progress job(bool finished) {
  Progress p;
  p.id = 1;
  p.state = finished ? "done" : "running";
  if (finished) p.finished = 1;
  return p;
}

// An installer that records what it is asked, with a clock the test moves.
struct FakeInstaller {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::vector<Started> started;
  std::vector<fs::path> busy;
  std::vector<fs::path> waiting;
  std::vector<std::string> removed;
  bool job_unfinished = false;
  int inbox_asked = 0;

  PollServices services() {
    PollServices s;
    s.now = [this] { return now; };
    // Nothing is installed here, so the source stays where it is and later polls meet the same
    // entry again. That is what lets the tests check that it is not started twice.
    s.start = [this](const fs::path&, const PollServices::GameDir&, const fs::path& source, InstallMode mode) {
      started.push_back({source, mode});
    };
    s.is_busy = [this](const fs::path& p) { return std::find(busy.begin(), busy.end(), p) != busy.end(); };
    s.waiting_ready = [this](const fs::path&, const PollServices::GameDir&) { return waiting; };
    s.jobs = [this] { return std::vector<Progress>{job(!job_unfinished)}; };
    // Hands the names out once: the exchange leaves the list empty, so a second poll in the same
    // test would report no removal.
    s.uninstall_removed = [this](const fs::path&) { return std::exchange(removed, {}); };
    // Counts the calls but still lists the real folder. The original function is copied into
    // `real` before the member is overwritten; reading s.inbox_entries inside the lambda instead
    // would not reach it.
    s.inbox_entries = [this, real = s.inbox_entries](const fs::path& content) {
      ++inbox_asked;
      return real(content);
    };
    return s;
  }
};

class PollRecord : public CoreHome {
 protected:
  // The resets clear state that the library keeps for the whole process. They run after
  // CoreHome::SetUp, and TearDown undoes the steps in reverse, so that no test inherits remembered
  // entries, jobs or games from the one before.
  void SetUp() override {
    CoreHome::SetUp();
    ruvo_launcher_lib::reset_inbox_watch_for_tests();
    ruvo_launcher_lib::install::reset_for_tests();
    ruvo_launcher_lib::instances::reset_for_tests();
  }
  void TearDown() override {
    ruvo_launcher_lib::instances::reset_for_tests();
    ruvo_launcher_lib::install::reset_for_tests();
    ruvo_launcher_lib::reset_inbox_watch_for_tests();
    CoreHome::TearDown();
  }

  // Polls at `at` (time since the fake clock's start) and answers the started paths.
  std::vector<std::string> poll_at(std::chrono::milliseconds at) {
    fake_.now = std::chrono::steady_clock::time_point(std::chrono::hours(1)) + at;
    return ruvo_launcher_lib::poll(fake_.services()).started;
  }

  // The declaration order matters: content_ is built from t_, and env_c_ from content_. The
  // variable is therefore set before SetUp runs.
  ruvo_testing::TempDir t_;
  fs::path content_ = t_ / "C";
  ruvo_testing::ScopedEnv env_c_{"RUVO_CONTENT", content_.string()};
  FakeInstaller fake_;
};

// The inbox watch, poll by poll: an entry is started once its tree has stayed
// the same for two whole seconds, then looked at only every 30 seconds, and
// started again only after it changed and settled again.
TEST_F(PollRecord, InboxEntryStartsOnceItHasSettled) {
  const fs::path mod = content_ / "Mods" / "Town pack";
  ruvo_testing::write_file(mod / "a.txt", "1");
  const std::string mod_text = mod.string();

  EXPECT_TRUE(poll_at(0ms).empty());  // seen
  ruvo_testing::write_file(mod / "b.txt", "still copying");
  EXPECT_TRUE(poll_at(1500ms).empty());  // changed: seen afresh
  EXPECT_TRUE(poll_at(3000ms).empty());  // same tree, 1.5 s after it was first seen
  // The tree last changed for the poll at 1500 ms, so exactly 2000 ms have passed: the settling
  // time is reached at two seconds, not only after them.
  EXPECT_EQ(poll_at(3500ms), std::vector<std::string>{mod_text});
  EXPECT_EQ(fake_.started, (std::vector<Started>{{mod, InstallMode::Auto}}));
  EXPECT_TRUE(poll_at(4000ms).empty());
  // The last look was at 3.5 s, so the next is due from 33.5 s on; the poll at 4 s came too early
  // for one.
  EXPECT_TRUE(poll_at(40s).empty());  // looked at again, unchanged: not started again
  EXPECT_EQ(fake_.started.size(), 1u);

  ruvo_testing::write_file(mod / "c.txt", "replaced");
  EXPECT_TRUE(poll_at(50s).empty());  // within 30 s of the last look: not even looked at
  // The look at 40 s makes the next one due at 70 s. The changed entry then settles by the short
  // rule again, hence the start at 73 s.
  EXPECT_TRUE(poll_at(71s).empty());  // changed: seen afresh
  EXPECT_EQ(poll_at(73s), std::vector<std::string>{mod_text});
  EXPECT_EQ(fake_.started.size(), 2u);
}

TEST_F(PollRecord, BusyEntriesAreSkippedAndLeftEntriesForgotten) {
  const fs::path zip = content_ / "Mods" / "bus.zip";
  ruvo_testing::write_file(zip, "zip bytes");
  // Stays in the inbox throughout, yet the expected lists below hold the zip alone: a plain text
  // file is not taken for a mod.
  ruvo_testing::write_file(content_ / "Mods" / "notes.txt", "not a mod");
  fake_.busy = {zip};
  EXPECT_TRUE(poll_at(0s).empty());
  EXPECT_TRUE(poll_at(5s).empty());
  fake_.busy.clear();
  EXPECT_TRUE(poll_at(6s).empty()) << "a skipped entry was never remembered, so it settles from now";
  EXPECT_EQ(poll_at(8s), std::vector<std::string>{zip.string()});

  // The poll at 9 s has to see the folder without the zip. Were the entry still remembered from
  // its start at 8 s, the next look would be due only at 38 s and the start at 12 s would not
  // come.
  fs::remove(zip);
  EXPECT_TRUE(poll_at(9s).empty());
  ruvo_testing::write_file(zip, "zip bytes");
  EXPECT_TRUE(poll_at(10s).empty()) << "an entry that left the inbox is forgotten and seen afresh";
  EXPECT_EQ(poll_at(12s), std::vector<std::string>{zip.string()});
}

TEST_F(PollRecord, WaitingAddOnsStartOnlyWhenNoJobIsUnfinished) {
  const fs::path add_on = content_ / "Mods" / "waiting" / "Signs";
  ruvo_testing::write_file(add_on / "sign.txt", "x");
  fake_.waiting = {add_on};
  fake_.job_unfinished = true;
  EXPECT_TRUE(poll_at(0s).empty());
  fake_.job_unfinished = false;
  // Started on the first poll without an unfinished job; the two-second settling of inbox entries
  // does not apply to waiting add-ons.
  EXPECT_EQ(poll_at(1s), std::vector<std::string>{add_on.string()});
  EXPECT_EQ(fake_.started, (std::vector<Started>{{add_on, InstallMode::Extract}}));
  // Also shows that "Mods/waiting" is not itself an inbox entry: seen at 0 s and unchanged, it
  // would have settled by now.
  EXPECT_TRUE(poll_at(2s).empty()) << "unchanged: not started again";
  ruvo_testing::write_file(add_on / "more.txt", "y");
  EXPECT_EQ(poll_at(3s), std::vector<std::string>{add_on.string()});
}

TEST_F(PollRecord, RemovedModsAreLoggedAndAnnouncedAsAContentChange) {
  fake_.removed = {"Old town"};
  // Read before the poll, since only the difference across it shows that the content change was
  // announced.
  const auto generation = ruvo_cfg::content_generation();
  poll_at(0s);
  EXPECT_GT(ruvo_cfg::content_generation(), generation);
  const std::string log = ruvo_testing::read_file(data() / "launcher.log");
  EXPECT_NE(log.find(" mods: Old town was deleted from Mods/installed - uninstalled, its folders are in "
                     "Mods/uninstalled/Old town\n"),
            std::string::npos)
      << log;
}

TEST_F(PollRecord, WithoutAContentFolderOnlyTheHousekeepingIsLeftOut) {
  // Overrides the fixture's RUVO_CONTENT for this test alone.
  ruvo_testing::ScopedEnv no_content("RUVO_CONTENT", std::nullopt);
  const Poll record = ruvo_launcher_lib::poll(fake_.services());
  // The inbox is not even listed, while the stamp and the jobs are still filled in.
  EXPECT_EQ(fake_.inbox_asked, 0);
  EXPECT_EQ(record.stamp.size(), 16u);
  EXPECT_TRUE(record.started.empty());
  EXPECT_EQ(record.jobs.size(), 1u);
}

// The record's keys in order; running games in `instances`, ended ones in `ended`.
TEST_F(PollRecord, SplitsRunningAndEndedGames) {
  namespace inst = ruvo_launcher_lib::instances;
  ruvo_launcher_lib::duty::Duty duty;
  duty.map = "maps\\Town";
  duty.bus = "Vehicles\\Bus\\bus.bus";
  std::uint32_t ended_pid = 0;
  {
    // The variable is set only around this start, so this game ends at once while the one started
    // below keeps running for 20 s.
    ruvo_testing::ScopedEnv quick("FAKE_KELVARA_SLEEP_MS", "0");
    auto started = inst::start(ruvo_testing::fake_kelvara(), {"-drive"}, duty, "Max");
    ASSERT_TRUE(started);
    ended_pid = started->pid;
  }
  ruvo_testing::ScopedEnv slow("FAKE_KELVARA_SLEEP_MS", "20000");
  auto running = inst::start(ruvo_testing::fake_kelvara(), {"-drive"}, duty, "Max");
  ASSERT_TRUE(running);
  Poll record;
  // The first game ends in its own time, so this polls in real time, with up to 500 waits of 10
  // ms, about 5 s. The loop keeps the first record that reports an ended game; the other game's 20
  // s outlast it.
  for (int i = 0; i < 500 && record.ended.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    record = ruvo_launcher_lib::poll(fake_.services());
  }
  ASSERT_EQ(record.instances.size(), 1u);
  EXPECT_EQ(record.instances[0].pid, running->pid);
  ASSERT_EQ(record.ended.size(), 1u);
  EXPECT_EQ(record.ended[0].pid, ended_pid);

  const auto json = ruvo_launcher_lib::poll_json(record);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Comparing vectors checks the order too. It is not alphabetical, so the JSON type has to keep
  // the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"stamp", "jobs", "instances", "ended", "started"}));
}

}  // namespace
