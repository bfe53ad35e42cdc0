/*
 * Checks what an install reports about itself: the parsed mode, the JSON form of its records and
 * the life of a job. Steps given to Job::set update a progress record, the file and byte counters
 * are written straight on the job, and snapshot brings both together. A final step such as Done
 * closes the record, and later changes are ignored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_launcher_lib/install/job.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace {

using ruvo_launcher_lib::install::InstallMode;
using ruvo_launcher_lib::install::Job;
using ruvo_launcher_lib::install::Progress;
using ruvo_launcher_lib::install::SourceInfo;
namespace step = ruvo_launcher_lib::install::step;

TEST(InstallModeParse, IgnoresCaseAndWhiteSpace) {
  // Several words stand for one mode, and an empty text gives Extract.
  const std::vector<std::pair<std::string, InstallMode>> cases = {
      {"  IN-PLACE  ", InstallMode::InPlace}, {"MOUNT", InstallMode::InPlace}, {"inplace", InstallMode::InPlace},
      {"auto\n", InstallMode::Auto},          {"extract", InstallMode::Extract}, {"copy", InstallMode::Extract},
      {"", InstallMode::Extract},
  };
  for (const auto& [text, mode] : cases) EXPECT_TRUE(InstallMode::parse(text) == mode) << text;
  // word() gives a spelling that parse accepts, so a written mode reads back as the same mode.
  EXPECT_EQ(InstallMode(InstallMode::InPlace).word(), "inplace");
}

TEST(InstallRecords, ProgressWritesEveryFieldInOrder) {
  Progress p;
  p.id = 3;
  p.mode = InstallMode::Auto;
  const auto j = ruvo_launcher_lib::install::to_json(p);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  const std::vector<std::string> order = {"id",        "source",       "name",       "state",    "mode",
                                          "files_done", "files_total",  "bytes_done", "bytes_total",
                                          "free_bytes", "needed_bytes", "message",    "report",   "warnings",
                                          "installed",  "kept_aside",   "from_inbox", "started",  "finished"};
  // The order is part of the check: a JSON object that sorted its keys would start with
  // "bytes_done" instead of "id".
  EXPECT_EQ(keys, order);
  // An unset time is written as null, not dropped, so the key is there for a job that is still
  // running.
  EXPECT_TRUE(j["finished"].is_null());
  EXPECT_TRUE(j["report"].is_array());
  EXPECT_EQ(j["mode"], "auto");
}

TEST(InstallRecords, SourceUsableInPlaceAndEmptyPlan) {
  SourceInfo info;
  info.in_place_ok = true;
  info.suggested = InstallMode::InPlace;
  const auto j = ruvo_launcher_lib::install::to_json(info);
  EXPECT_EQ(j["in_place"], "");
  EXPECT_EQ(j["in_place_ok"], true);
  EXPECT_EQ(j["suggested"], "inplace");
  // Catches a field added to or dropped from the JSON that the single checks above would miss.
  EXPECT_EQ(j.size(), 11U);

  const auto plan = ruvo_launcher_lib::map_uses::to_json(ruvo_launcher_lib::map_uses::Plan{});
  // Compared as text, so key order counts and empty lists must appear as [] and not as null.
  EXPECT_EQ(plan.dump(), R"({"kept":[],"freed":[],"bytes":0})");
}

TEST(InstallJob, QueuedUntilAFinalStateThenFrozen) {
  Job job("/mods/Bus Pack.zip", 7, InstallMode::Extract, true);
  Progress p = job.snapshot();
  EXPECT_EQ(p.state, "queued");
  EXPECT_EQ(p.message, "waiting for the install before it");
  // The name is the last part of the path, blank and extension included.
  EXPECT_EQ(p.name, "Bus Pack.zip");
  EXPECT_FALSE(p.finished.has_value());
  EXPECT_GT(p.started, 0U);
  EXPECT_TRUE(job.is_active());

  job.set(step::Done{});
  EXPECT_FALSE(job.is_active());
  p = job.snapshot();
  EXPECT_EQ(p.state, "done");
  ASSERT_TRUE(p.finished.has_value());
  // Nothing changes a finished record.
  job.state("moving", "late");
  job.set(step::Report{"late"});
  EXPECT_EQ(job.snapshot().state, "done");
  EXPECT_TRUE(job.snapshot().report.empty());
}

TEST(InstallJob, SnapshotShowsTheLiveCounters) {
  Job job("/mods/x.7z", 1, InstallMode::Extract, false);
  // Of these totals, 10 becomes files_total and 2000 becomes needed_bytes.
  job.set(step::UnpackTotals{10, 1000, 5000, 2000});
  // The counters bypass set, so snapshot has to copy them in; otherwise it would not show 4 of 10
  // files.
  job.files_done = 4;
  job.bytes_done = 400;
  const Progress p = job.snapshot();
  EXPECT_EQ(p.files_done, 4U);
  EXPECT_EQ(p.bytes_done, 400U);
  EXPECT_EQ(p.files_total, 10U);
  EXPECT_EQ(p.needed_bytes, 2000U);
}

TEST(InstallJob, FailureShowsTheWholeChain) {
  Job job("/mods/x.rar", 1, InstallMode::Extract, false);
  job.set(step::RefusedRarEntry{"CON.txt"});
  job.set(step::Summary{{"Vehicles/Bus"}, {}, "1 item installed"});
  // context puts the outer text in front, so the chain reads "A: B". The warning and the installed
  // item from the steps before must survive the failure.
  job.set(step::Failed{ruvo_cfg::Error("B").context("A")});
  const Progress p = job.snapshot();
  EXPECT_EQ(p.state, "failed");
  EXPECT_EQ(p.message, "A: B");
  // Must stop the test when the report is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(p.report.empty());
  EXPECT_EQ(p.report.back(), "failed: A: B");
  EXPECT_EQ(p.warnings, std::vector<std::string>{"unsafe RAR path refused: CON.txt"});
  EXPECT_EQ(p.installed, std::vector<std::string>{"Vehicles/Bus"});

  Job cancelled("/mods/y", 2, InstallMode::Auto, false);
  cancelled.set(step::Cancelled{});
  EXPECT_EQ(cancelled.snapshot().state, "cancelled");
  EXPECT_EQ(cancelled.snapshot().message, "cancelled - nothing was installed, the unpacked files were removed");
}

}  // namespace
