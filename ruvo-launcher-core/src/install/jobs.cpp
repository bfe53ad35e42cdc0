#include "ruvo_launcher_lib/install/jobs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/path_text.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/pipeline.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install {

std::mutex RUNNING;

namespace {

// Ids are never reused while the process runs (tests excepted).
std::atomic<std::uint64_t> NEXT_ID{1};

// Lock order: JOBS before a job's own lock; nothing takes JOBS while holding
// a job's lock.
std::mutex JOBS;
std::vector<std::shared_ptr<Job>> job_table;  // in start order

ruvo_cfg::Error internal_error() { return ruvo_cfg::Error(tr("the install stopped with an internal error")); }

// A pipeline that throws must not end the launcher, nor skip the steps that
// follow it: the fault becomes the job's error.
ruvo_cfg::Result<void> guarded(const Pipeline& pipeline, Job& job, const fs::path& content,
                               const std::optional<fs::path>& game_dir) {
  try {
    return pipeline(job, content, game_dir);
  } catch (const std::exception& e) {
    log_line(fmt::format("install: job {} stopped with an internal error: {}", job.id, e.what()));
  } catch (...) {
    log_line(fmt::format("install: job {} stopped with an internal error", job.id));
  }
  return ruvo_cfg::fail(internal_error());
}

// Whatever the outcome: the job's staging folder goes, the staging area too
// when nothing else is in it, and cached listings are rebuilt.
void tidy_staging(const fs::path& content, std::uint64_t id) {
  std::error_code ignored;
  const fs::path staging = staging_dir(content, id);
  fs::remove_all(staging, ignored);
  fs::remove(staging.parent_path(), ignored);  // refuses while another folder is there
  ruvo_cfg::content_changed();
}

void finish_job(Job& job, const ruvo_cfg::Result<void>& outcome) {
  if (outcome) {
    job.set(step::Done{});
  } else if (Cancelled::is(outcome.error())) {
    job.set(step::Cancelled{});
  } else {
    job.set(step::Failed{outcome.error()});
  }
}

void job_worker(std::shared_ptr<Job> job, fs::path content, std::optional<fs::path> game_dir, Pipeline pipeline) noexcept {
  try {
    // A plain mutex is never left unusable: the guard releases it on every way out.
    const std::lock_guard hold(RUNNING);
    const ruvo_cfg::Result<void> outcome = job->cancel.load() ? ruvo_cfg::fail(Cancelled::error())
                                                              : guarded(pipeline, *job, content, game_dir);
    tidy_staging(content, job->id);
    finish_job(*job, outcome);
  } catch (...) {
    // Only memory running out gets here; the job must still end.
    try {
      job->set(step::Failed{internal_error()});
    } catch (...) {
    }
  }
}

bool same_source_path(const fs::path& a, const fs::path& b) {
  return detail::starts_with_components(a, b) && detail::starts_with_components(b, a);
}

std::string verbose_line(const Progress& p) {
  return fmt::format("{} {} {}/{} files {:.1f}/{:.1f} MB {}", p.state, p.name, p.files_done, p.files_total,
                     static_cast<double>(p.bytes_done) / 1e6, static_cast<double>(p.bytes_total) / 1e6, p.message);
}

}  // namespace

std::shared_ptr<Job> start(const fs::path& content_dir, const std::optional<fs::path>& game_dir,
                           const fs::path& source, InstallMode mode, bool from_inbox) {
  return start(content_dir, game_dir, source, mode, from_inbox, run);
}

std::shared_ptr<Job> start(const fs::path& content_dir, const std::optional<fs::path>& game_dir,
                           const fs::path& source, InstallMode mode, bool from_inbox, Pipeline pipeline) {
  std::shared_ptr<Job> job;
  {
    // Numbered under the table's lock, so that a job's id and its place in the
    // table appear together to `active_jobs`.
    std::lock_guard hold(JOBS);
    job = std::make_shared<Job>(source, NEXT_ID.fetch_add(1), mode, from_inbox);
    job_table.push_back(job);
  }
  try {
    std::thread(job_worker, job, content_dir, game_dir, std::move(pipeline)).detach();
  } catch (const std::system_error& e) {
    // No thread to be had: the job ends at once rather than waiting forever.
    log_line(fmt::format("install: job {} could not start: {}", job->id, e.what()));
    job->set(step::Failed{internal_error()});
  }
  return job;
}

std::vector<Progress> jobs() {
  std::vector<Progress> out;
  {
    std::lock_guard hold(JOBS);
    out.reserve(job_table.size());
    for (const auto& job : job_table) out.push_back(job->snapshot());
  }
  // Two starts may append out of id order.
  std::sort(out.begin(), out.end(), [](const Progress& a, const Progress& b) { return a.id > b.id; });
  return out;
}

ActiveJobs active_jobs() {
  ActiveJobs out;
  std::lock_guard hold(JOBS);
  out.next_id = NEXT_ID.load();
  for (const auto& job : job_table) {
    if (job->is_active()) out.ids.push_back(job->id);
  }
  return out;
}

bool any_active() {
  std::lock_guard hold(JOBS);
  return std::any_of(job_table.begin(), job_table.end(), [](const auto& job) { return job->is_active(); });
}

bool cancel(std::uint64_t id) {
  std::lock_guard hold(JOBS);
  const auto it = std::find_if(job_table.begin(), job_table.end(), [&](const auto& job) { return job->id == id; });
  if (it == job_table.end() || !(*it)->is_active()) return false;
  (*it)->cancel.store(true);
  return true;
}

void clear_finished() {
  std::lock_guard hold(JOBS);
  std::erase_if(job_table, [](const auto& job) { return !job->is_active(); });
}

bool is_busy(const fs::path& path) {
  std::lock_guard hold(JOBS);
  return std::any_of(job_table.begin(), job_table.end(),
                     [&](const auto& job) { return job->is_active() && same_source_path(job->source, path); });
}

Progress run_blocking(const fs::path& content_dir, const std::optional<fs::path>& game_dir, const fs::path& source,
                      InstallMode mode, std::optional<std::chrono::milliseconds> limit, bool verbose) {
  return run_blocking(content_dir, game_dir, source, mode, limit, verbose, run);
}

Progress run_blocking(const fs::path& content_dir, const std::optional<fs::path>& game_dir, const fs::path& source,
                      InstallMode mode, std::optional<std::chrono::milliseconds> limit, bool verbose,
                      Pipeline pipeline) {
  using Clock = std::chrono::steady_clock;
  const auto job = start(content_dir, game_dir, source, mode, false, std::move(pipeline));
  const Clock::time_point begin = Clock::now();
  std::string last;
  while (true) {
    Progress now = job->snapshot();
    if (verbose) {
      std::string line = verbose_line(now);
      if (line != last) {
        fmt::print(stderr, "{}\n", line);
        last = std::move(line);
      }
    }
    if (now.finished) return now;
    // Counted in milliseconds, so that no limit overflows the clock's unit.
    if (limit && std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin) >= *limit) {
      job->cancel.store(true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

ruvo_cfg::Result<Progress> install_mod_blocking(const fs::path& source, std::string_view mode,
                                                std::optional<std::uint64_t> cancel_after_ms) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(tr("no game binary configured, so no content folder"));
  auto game = root();
  const std::optional<fs::path> game_dir = game ? std::optional<fs::path>(*game) : std::nullopt;
  std::optional<std::chrono::milliseconds> limit;
  if (cancel_after_ms) {
    // A limit past what milliseconds count stays a long one, never a negative one.
    constexpr auto kLongest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    limit = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*cancel_after_ms, kLongest)));
  }
  return run_blocking(*content, game_dir, source, InstallMode::parse(mode), limit, true);
}

void reset_for_tests() {
  while (true) {
    {
      std::lock_guard hold(JOBS);
      if (std::none_of(job_table.begin(), job_table.end(), [](const auto& job) { return job->is_active(); })) {
        job_table.clear();
        NEXT_ID.store(1);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace ruvo_launcher_lib::install
