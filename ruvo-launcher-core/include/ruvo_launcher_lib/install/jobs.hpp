// The install job table. Every install, from the Mods page, the Mods inbox or
// the command line, becomes a job that is queued at once and worked later on a
// detached thread of its own; one process-wide lock lets one job work at a
// time. Jobs stay in the table with their final record until cleared.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/job.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

// Held by a job's worker from before its work starts until its final state is
// set. Whoever changes installed content takes it too, so no job works
// meanwhile.
extern std::mutex RUNNING;

// The work of one job between the worker's fixed first and last steps: the
// job, the content folder and the original installation, when known. Its
// error becomes the job's final state; `Cancelled` ends it "cancelled".
using Pipeline = std::function<ruvo_cfg::Result<void>(Job&, const fs::path&, const std::optional<fs::path>&)>;

// Queues a job and starts its worker, which runs `install::run`. Never fails.
std::shared_ptr<Job> start(const fs::path& content_dir, const std::optional<fs::path>& game_dir,
                           const fs::path& source, InstallMode mode, bool from_inbox);
// The same with another pipeline (the tests' own).
std::shared_ptr<Job> start(const fs::path& content_dir, const std::optional<fs::path>& game_dir,
                           const fs::path& source, InstallMode mode, bool from_inbox, Pipeline pipeline);

// A snapshot of every job in the table, the highest id first.
std::vector<Progress> jobs();

// The jobs that have not ended, and the id the next job will get, read
// together: every job numbered below `next_id` is in the table by then, so a
// job with an id from `next_id` on started after this look.
struct ActiveJobs {
  std::vector<std::uint64_t> ids;
  std::uint64_t next_id = 1;
};
ActiveJobs active_jobs();

// Whether a job in the table has not ended.
bool any_active();

// Asks the job with this id to stop: true when it exists and has not ended.
// The job ends "cancelled" once its worker sees the request.
bool cancel(std::uint64_t id);

// Forgets every job that has ended; the others keep their order.
void clear_finished();

// Whether a job that has not ended installs this path (compared component by
// component, so "a//b/" is "a/b").
bool is_busy(const fs::path& path);

// Starts a job (not from the inbox) and waits for its end: the final record.
// After `limit` the job is asked to stop. With `verbose` each changed line
// "{state} {name} {done}/{total} files {x.x}/{y.y} MB {message}" goes to
// standard error.
Progress run_blocking(const fs::path& content_dir, const std::optional<fs::path>& game_dir, const fs::path& source,
                      InstallMode mode, std::optional<std::chrono::milliseconds> limit, bool verbose);
Progress run_blocking(const fs::path& content_dir, const std::optional<fs::path>& game_dir, const fs::path& source,
                      InstallMode mode, std::optional<std::chrono::milliseconds> limit, bool verbose,
                      Pipeline pipeline);

// The command line's install: the content folder and the original
// installation of the configuration, the mode word, an optional limit in
// milliseconds; the job's final record, or an error without a content folder.
ruvo_cfg::Result<Progress> install_mod_blocking(const fs::path& source, std::string_view mode,
                                                std::optional<std::uint64_t> cancel_after_ms);

// The install a page asks for: the content folder and the original
// installation of the configuration, the mode word (empty means auto). An
// entry directly in the Mods inbox (not one of the launcher's own folders) or
// a folder of Mods/waiting is moved and put away afterwards; anything else is
// copied. Fails without a content folder and for a path that does not exist;
// otherwise the queued job's first record.
ruvo_cfg::Result<Progress> start_install(const fs::path& source, std::string_view mode);

// What installing the folder or archive would take (`install::inspect` with
// the configured content folder and original installation), or an error.
ruvo_cfg::Result<nlohmann::ordered_json> inspect_mod(const fs::path& source);

// Tests only: waits until every job in the table has ended, then forgets them
// all and numbers the next job 1 again.
void reset_for_tests();

}  // namespace ruvo_launcher_lib::install
