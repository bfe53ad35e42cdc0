/*
 * Exercises the install queue, mostly with injected pipelines in place of real unpacking, so that
 * a test decides when a job works and how it ends. A job goes from queued through the states its
 * pipeline reports to done, failed or cancelled, and the tests read it through snapshots and the
 * job list. Gate keeps one job at work, which makes the queue behind it observable. The list is
 * shared by all tests in the process, so the fixture resets it before and after each one. Whatever
 * a pipeline captures by reference has to outlive its job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/core_home.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/source.hpp"
#include "ruvo_launcher_lib/status/poll.hpp"

namespace {

namespace fs = std::filesystem;
namespace install = ruvo_launcher_lib::install;
using install::InstallMode;
using install::Job;
using install::Pipeline;
using install::Progress;
using ruvo_cfg::Result;

// Holds pipelines until the test lets them go; opened at the latest when it
// goes out of scope. The pipelines share its state, so a worker that wakes
// after the test has ended touches nothing that is gone.
class Gate {
 public:
  ~Gate() { open(); }
  // The flag is set under the lock, so a waiter cannot miss it between its check and its sleep.
  // The gate never closes again: later waiters pass straight through, and a second call from the
  // destructor does no harm.
  void open() const {
    std::lock_guard hold(state_->lock);
    state_->open = true;
    state_->wake.notify_all();
  }
  // What a pipeline keeps to wait on.
  [[nodiscard]] std::function<void()> waiter() const {
    // Copies the shared pointer, not the Gate, so the state lives as long as the last pipeline
    // that holds it.
    return [state = state_] {
      std::unique_lock hold(state->lock);
      // The predicate covers spurious wakeups as well as a gate opened before the wait began.
      state->wake.wait(hold, [&] { return state->open; });
    };
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Polls every 2 ms and has no deadline: a condition that never comes true hangs the test instead
// of failing it.
template <class Pred>
void wait_until(Pred pred) {
  while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void wait_for_end(const std::shared_ptr<Job>& job) {
  wait_until([&] { return !job->is_active(); });
}

Pipeline succeed() {
  return [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> { return {}; };
}

// Shows itself working, then waits for the gate.
Pipeline held_by(const Gate& gate) {
  // The waiter is taken out when the pipeline is built and stored by value, so no reference to the
  // gate itself is kept.
  return [wait = gate.waiter()](Job& job, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    job.state("copying", "held");
    wait();
    return {};
  };
}

Pipeline counted_by(std::atomic<int>& runs) {
  // Holds a reference to the caller's counter, so the counter must still exist whenever the job
  // may run.
  return [&runs](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    ++runs;
    return {};
  };
}

class InstallJobs : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    // Tests that expect the ids 1 and 2 count on the numbering starting afresh here.
    install::reset_for_tests();
  }
  void TearDown() override {
    install::reset_for_tests();
    CoreHome::TearDown();
  }

  std::shared_ptr<Job> start(const std::string& name, Pipeline pipeline) {
    // The source is a path that nobody creates; the injected pipelines ignore it, and its last
    // component serves as the job's name.
    return install::start(content_.path(), std::nullopt, source_.path() / name, InstallMode::Auto, false,
                          std::move(pipeline));
  }
  std::shared_ptr<Job> start_held(Gate& gate) {
    auto job = start("held", held_by(gate));
    // Only the pipeline itself reports "copying", so once this returns the job is known to be
    // running and anything started later has to queue behind it.
    wait_until([&] { return job->snapshot().state == "copying"; });
    return job;
  }

  ruvo_testing::TempDir content_;
  ruvo_testing::TempDir source_;
};

TEST_F(InstallJobs, NewestFirstAndTheNextWaitsForAFinalState) {
  Gate gate;
  const auto first = start_held(gate);
  std::optional<Progress> first_seen_by_second;
  const auto second = start("Second", [&](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    // Records the first job as it looks at the moment the second begins to work, which is what the
    // order check below needs.
    first_seen_by_second = first->snapshot();
    return {};
  });
  const std::vector<Progress> listed = install::jobs();
  ASSERT_EQ(listed.size(), 2U);
  // Ids count up from 1 in the order of the starts, and the list is newest first, so the second
  // job leads.
  EXPECT_EQ(listed[0].id, 2U);
  EXPECT_EQ(listed[1].id, 1U);
  EXPECT_EQ(listed[0].state, "queued");
  EXPECT_EQ(listed[0].message, "waiting for the install before it");
  EXPECT_EQ(listed[0].name, "Second");
  EXPECT_FALSE(listed[0].finished);
  EXPECT_EQ(listed[1].state, "copying");

  gate.open();
  wait_for_end(second);
  ASSERT_TRUE(first_seen_by_second);
  // The second job may start only after the first has its final record, not merely after the first
  // pipeline has returned.
  EXPECT_EQ(first_seen_by_second->state, "done");
  EXPECT_TRUE(first_seen_by_second->finished.has_value());
  EXPECT_EQ(second->snapshot().state, "done");
}

TEST_F(InstallJobs, CancellingAQueuedJobEndsItWithoutRunningItsPipeline) {
  Gate gate;
  const auto first = start_held(gate);
  std::atomic<int> runs{0};
  const auto queued = start("Queued", counted_by(runs));
  // Cancelled while the held job still blocks the queue, so the pipeline cannot have started and
  // the run count must stay 0.
  EXPECT_TRUE(install::cancel(queued->id));
  gate.open();
  wait_for_end(queued);
  const Progress p = queued->snapshot();
  EXPECT_EQ(p.state, "cancelled");
  EXPECT_EQ(p.message, "cancelled - nothing was installed, the unpacked files were removed");
  EXPECT_EQ(runs.load(), 0);

  // Ended or never issued: false, and nothing changes.
  wait_for_end(first);
  // Both jobs have ended by now, so nothing but the cancel calls could change a record between the
  // two listings. Comparing them as JSON covers whole records rather than just the state.
  const auto before = install::jobs();
  EXPECT_FALSE(install::cancel(queued->id));
  EXPECT_FALSE(install::cancel(first->id));
  EXPECT_FALSE(install::cancel(99));
  const auto after = install::jobs();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(install::to_json(after[i]), install::to_json(before[i]));
  EXPECT_EQ(first->snapshot().state, "done");
}

TEST_F(InstallJobs, ClearingFinishedKeepsTheRunningJob) {
  // One job that succeeded and one that failed: both count as finished and must go, while the held
  // job stays.
  wait_for_end(start("Done", succeed()));
  wait_for_end(start("Failed", [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    return ruvo_cfg::fail("broken");
  }));
  Gate gate;
  const auto running = start_held(gate);
  install::clear_finished();
  const auto left = install::jobs();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].id, running->id);
  gate.open();
}

// How the pipeline's outcome becomes the final record, and a fault in one job
// leaves the next free to run.
TEST_F(InstallJobs, OutcomesBecomeFinalStates) {
  struct Case {
    const char* what;
    Pipeline pipeline;
    const char* state;
    const char* message;
    const char* last_report;  // "" when the report stays empty
  };
  const std::vector<Case> cases = {
      {"success keeps the pipeline's summary",
       [](Job& job, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
         job.state("moving", "installed Vehicles/Bus - it is in the lists now");
         return {};
       },
       "done", "installed Vehicles/Bus - it is in the lists now", ""},
      {"an error with its cause",
       [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
         // The context goes in front of the cause, so "B" with the context "A" reads "A: B" in the
         // message, and the report adds "failed: " before it.
         return ruvo_cfg::fail(ruvo_cfg::Error("B").context("A"));
       },
       "failed", "A: B", "failed: A: B"},
      {"cancelled by the pipeline",
       [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
         // A cancellation is recognised by the kind of error, not by its words: the next case
         // fails with the plain text "cancelled" and must end as failed.
         return ruvo_cfg::fail(install::Cancelled::error());
       },
       "cancelled", "cancelled - nothing was installed, the unpacked files were removed", ""},
      {"an error that merely reads \"cancelled\"",
       [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> { return ruvo_cfg::fail("cancelled"); },
       "failed", "cancelled", "failed: cancelled"},
      {"a thrown exception",
       [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
         // The exception's own text must not reach the record; a fixed message stands in for it,
         // the same as for the thrown int below.
         throw std::runtime_error("index out of range");
       },
       "failed", "the install stopped with an internal error", "failed: the install stopped with an internal error"},
      {"something thrown that is no exception",
       [](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> { throw 7; }, "failed",
       "the install stopped with an internal error", "failed: the install stopped with an internal error"},
  };
  for (const Case& c : cases) {
    const auto job = start("Mod", c.pipeline);
    wait_for_end(job);
    const Progress p = job->snapshot();
    EXPECT_EQ(p.state, c.state) << c.what;
    EXPECT_EQ(p.message, c.message) << c.what;
    // The report gains a line only when a job fails; after success or cancellation it is empty,
    // which the table writes as "".
    EXPECT_EQ(p.report.empty() ? "" : p.report.back(), c.last_report) << c.what;
    EXPECT_TRUE(p.finished.has_value()) << c.what;
    // The next job still gets the install lock.
    const auto next = start("Next", succeed());
    wait_for_end(next);
    EXPECT_EQ(next->snapshot().state, "done") << c.what;
  }
}

TEST_F(InstallJobs, StagingIsRemovedAndTheChangeAnnouncedAfterEveryJob) {
  const fs::path area = content_ / ".install-staging";
  // Builds a pipeline that leaves a file in its job's own staging folder and then ends with the
  // given outcome, so cleaning up is left to the code that runs the pipeline.
  const auto stage = [](Result<void> outcome) {
    return [outcome](Job& job, const fs::path& content, const std::optional<fs::path>&) -> Result<void> {
      ruvo_testing::write_file(install::staging_dir(content, job.id) / "0" / "Vehicles" / "x.bus", "x");
      return outcome;
    };
  };
  for (const Result<void>& outcome :
       {Result<void>{}, Result<void>(ruvo_cfg::fail("broken")), Result<void>(ruvo_cfg::fail(install::Cancelled::error()))}) {
    // Read before the start, so a change announced at any point of the job's life shows as a
    // higher number.
    const std::uint64_t generation = ruvo_cfg::content_generation();
    const auto job = start("Mod", stage(outcome));
    wait_for_end(job);
    EXPECT_FALSE(fs::exists(install::staging_dir(content_.path(), job->id)));
    EXPECT_FALSE(fs::exists(area)) << "an empty staging area goes too";
    EXPECT_GT(ruvo_cfg::content_generation(), generation);
  }
  // A job cancelled while queued, and another process's staging left alone.
  ruvo_testing::write_file(area / "1-7" / "keep.txt", "other");
  Gate gate;
  start_held(gate);
  const auto queued = start("Queued", stage({}));
  install::cancel(queued->id);
  // Taken while the first job is held and the second is queued, so both endings are still to come.
  // Each announces a change, hence at least two more, even though the cancelled job never ran its
  // pipeline.
  const std::uint64_t generation = ruvo_cfg::content_generation();
  gate.open();
  wait_for_end(queued);
  EXPECT_GE(ruvo_cfg::content_generation(), generation + 2);
  // The area is removed only when empty; here the other process's folder keeps it in place.
  EXPECT_TRUE(fs::exists(area / "1-7" / "keep.txt"));
}

TEST_F(InstallJobs, BusyComparesPathsByComponents) {
  Gate gate;
  const auto job = install::start(content_.path(), std::nullopt, source_ / "Mods" / "Pack", InstallMode::Auto, true,
                                  held_by(gate));
  // No wait for the pipeline is needed: a source counts as busy from the moment its job is
  // started.
  EXPECT_TRUE(install::is_busy(source_ / "Mods" / "Pack"));
  // Doubled slashes, a "." and a trailing slash make no difference to the comparison.
  EXPECT_TRUE(install::is_busy(source_.path().string() + "//Mods/./Pack/"));
  // Neither the parent, nor a path inside the source, nor the same name in another letter case
  // counts as the source.
  EXPECT_FALSE(install::is_busy(source_ / "Mods"));
  EXPECT_FALSE(install::is_busy(source_ / "Mods" / "Pack" / "x"));
  EXPECT_FALSE(install::is_busy(source_ / "Mods" / "pack"));
  gate.open();
  wait_for_end(job);
  EXPECT_FALSE(install::is_busy(source_ / "Mods" / "Pack"));
}

TEST_F(InstallJobs, NameIsTheLastComponent) {
  // A trailing slash or "." is dropped before the last component is taken, so "/mods/Bus/." gives
  // "Bus". Where no usable name is left, as with "/mods/.." and "/", the whole path is shown. The
  // byte 0xFF is not valid UTF-8 and becomes the replacement character, EF BF BD.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/mods/Bus Pack.zip", "Bus Pack.zip"}, {"/mods/Bus/", "Bus"}, {"/mods/Bus/.", "Bus"},
      {"Bus", "Bus"},                        {"/mods/..", "/mods/.."}, {"/", "/"},
      {"/mods/\xff.zip", "\xEF\xBF\xBD.zip"},
  };
  for (const auto& [source, name] : cases) {
    // The job is built directly and never started, so no pipeline runs and the paths need not
    // exist.
    EXPECT_EQ(Job(source, 1, InstallMode::Auto, false).snapshot().name, name) << source;
  }
}

TEST_F(InstallJobs, WaitingWithALimitOfNothingCancels) {
  std::atomic<int> runs{0};
  const Progress p = install::run_blocking(
      content_.path(), std::nullopt, source_ / "Mod", InstallMode::Extract, std::chrono::milliseconds(0), false,
      [&](Job& job, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
        ++runs;  // started before the first look: it stops at its own check
        // Returns only once the flag is set, so the test can end only if the expired limit really
        // cancels the job.
        wait_until([&] { return job.cancel.load(); });
        return ruvo_cfg::fail(install::Cancelled::error());
      });
  EXPECT_EQ(p.state, "cancelled");
  EXPECT_TRUE(p.finished.has_value());
  EXPECT_FALSE(p.from_inbox);
  // Either count is right: 0 when the cancellation comes while the job is queued, 1 when the
  // pipeline had already begun.
  EXPECT_LE(runs.load(), 1);
}

TEST_F(InstallJobs, WaitingPrintsALineOnlyWhenItChanges) {
  const Pipeline pipeline = [](Job& job, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    // Three files and 2,500,000 bytes in total; with 1,300,000 bytes done the line reads "0/3
    // files 1.3/2.5 MB".
    job.set(install::step::UnpackTotals{3, 2500000, 0, 0});
    job.bytes_done.store(1300000);
    job.state("copying", "staging");
    // Several looks pass while nothing changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job.files_done.store(3);
    job.state("moving", "moving the files into the content folder");
    return {};
  };
  ::testing::internal::CaptureStderr();
  const Progress p = install::run_blocking(content_.path(), std::nullopt, source_ / "Mod.zip", InstallMode::Auto,
                                           std::nullopt, true, pipeline);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.state, "done");
  std::vector<std::string> lines;
  // Cuts the output at each newline and insists that the last line ends with one too, so a
  // half-written line fails the test.
  for (std::size_t at = 0; at < printed.size();) {
    const std::size_t end = printed.find('\n', at);
    ASSERT_NE(end, std::string::npos) << printed;
    lines.push_back(printed.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_FALSE(lines.empty());
  // Only neighbours are compared: a line may come back later, but must not be repeated while
  // nothing has changed.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << printed;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "copying Mod.zip 0/3 files 1.3/2.5 MB staging"), 1) << printed;
  // Success keeps the last message of the pipeline. The bytes stay at 1.3 because the pipeline
  // never raised them, so the line shows the counters as they were left.
  EXPECT_EQ(lines.back(), "done Mod.zip 3/3 files 1.3/2.5 MB moving the files into the content folder") << printed;

  ::testing::internal::CaptureStderr();
  install::run_blocking(content_.path(), std::nullopt, source_ / "Quiet", InstallMode::Auto, std::nullopt, false,
                        succeed());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(InstallJobs, TheCommandLineNeedsAContentFolder) {
  const auto none = install::install_mod_blocking(source_ / "Mod", "auto", std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "no game binary configured, so no content folder");
  // The missing content folder is noticed before a job is made, so the list stays empty.
  EXPECT_TRUE(install::jobs().empty());

  const ruvo_testing::ScopedEnv content("RUVO_CONTENT", content_.path().string());
  ::testing::internal::CaptureStderr();
  // The mode is read without regard to letter case or surrounding spaces. The largest possible
  // limit must act as a very long wait: if it overflowed into a moment already past, the job would
  // end as cancelled instead of failed.
  const auto ran = install::install_mod_blocking(source_ / "Mod", " In-Place ", std::numeric_limits<std::uint64_t>::max());
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_EQ(ran->mode, InstallMode::InPlace);
  EXPECT_FALSE(ran->from_inbox);
  EXPECT_EQ(ran->state, "failed") << "there is no such source";
}

// Starts at the same instant from several threads: distinct ids, one at a time.
TEST_F(InstallJobs, SimultaneousStartsGetTheirOwnIdsAndRunOneAfterTheOther) {
  constexpr int kThreads = 8;
  std::atomic<int> working{0};
  std::atomic<int> most{0};
  const Pipeline pipeline = [&](Job&, const fs::path&, const std::optional<fs::path>&) -> Result<void> {
    const int now = ++working;
    int seen = most.load();
    // Raises the maximum without a lock. A failed exchange reloads the current value into seen:
    // with now at 2, if another thread stores 3 first, seen becomes 3 and the loop ends without
    // lowering it.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Stretches the work so that two jobs running together would overlap and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --working;
    return {};
  };
  std::latch ready(kThreads);
  // Sized before the threads begin, so each one writes its own slot and the vector never
  // reallocates under them.
  std::vector<std::shared_ptr<Job>> started(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      started[i] = start("Mod" + std::to_string(i), pipeline);
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& job : started) wait_for_end(job);
  std::vector<std::uint64_t> ids;
  for (const auto& job : started) ids.push_back(job->id);
  std::sort(ids.begin(), ids.end());
  // On sorted input unique returns the end only if there are no duplicates. Eight distinct ids
  // with 1 as the lowest and 8 as the highest must be exactly 1 to 8.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.front(), 1U);
  EXPECT_EQ(ids.back(), static_cast<std::uint64_t>(kThreads));
  EXPECT_EQ(most.load(), 1);
  const auto listed = install::jobs();
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.id > b.id; }));
}

TEST_F(InstallJobs, AThousandQueuedJobsCancelledAtOnceWriteNothing) {
  Gate gate;
  // Keeps the thousand jobs queued until the last of them has been cancelled, so none can slip
  // through before its turn.
  const auto first = start_held(gate);
  const Pipeline write = [](Job& job, const fs::path& content, const std::optional<fs::path>&) -> Result<void> {
    // Each job would write its own file, so even a single pipeline that ran would create the
    // Vehicles folder checked at the end.
    ruvo_testing::write_file(content / "Vehicles" / std::to_string(job.id), "x");
    return {};
  };
  std::vector<std::shared_ptr<Job>> queued;
  for (int i = 0; i < 1000; ++i) queued.push_back(start("Mod", write));
  for (const auto& job : queued) EXPECT_TRUE(install::cancel(job->id));
  gate.open();
  for (const auto& job : queued) wait_for_end(job);
  for (const auto& job : queued) EXPECT_EQ(job->snapshot().state, "cancelled");
  EXPECT_FALSE(fs::exists(content_ / "Vehicles"));
}

// A job that never returns holds up only the jobs behind it.
TEST_F(InstallJobs, AStuckJobNeverBlocksTheLookers) {
  Gate gate;
  const auto stuck = start_held(gate);
  const auto behind = start("Behind", succeed());
  EXPECT_EQ(install::jobs().size(), 2U);
  EXPECT_TRUE(install::is_busy(source_ / "held"));
  EXPECT_EQ(ruvo_launcher_lib::poll().jobs.size(), 2U);
  EXPECT_TRUE(install::cancel(behind->id));
  install::clear_finished();
  // Cancelling only marks a queued job; it keeps its state until its turn comes. That is why
  // clearing the finished jobs just before did not count it as ended.
  EXPECT_EQ(behind->snapshot().state, "queued");
  gate.open();
  wait_for_end(behind);
  EXPECT_EQ(behind->snapshot().state, "cancelled");
  // Needs no wait of its own: the job behind could end only after this one had its final state.
  EXPECT_EQ(stuck->snapshot().state, "done");
}

}  // namespace
