// Side-by-side versions: any listed release put in place of the running one by
// an updater of its own. Choosing an older one turns automatic update checks
// off and remembers the earlier setting in "chosen-version", so that it is
// given back once the player returns to another version.
#include <algorithm>
#include <fstream>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/spawn.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"

namespace ruvo_launcher_api::versions {

// Set by the watcher thread once a version is in place and read by `settle`, hence atomic.
std::atomic<bool> SWAPPED{false};

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace up = ruvo_platform::updater;
using Clock = std::chrono::steady_clock;

// After this time `installing` no longer counts a job as busy, so a hung install does not count
// forever.
constexpr auto kInstallingCap = std::chrono::seconds(600);

// The one install that is known at a time; it stays after its end, so that the page can still read
// the result.
struct Job {
  std::uint64_t number = 0;  // tells a watcher whether the job is still its own
  std::string version;
  up::Updater updater;
  Clock::time_point started;
  // True for any listed version but the first, which is the newest.
  bool older = false;
  // Set once the check setting has been dealt with; only then is the version shown as installed
  // and a restart accepted.
  bool settled = false;
};

std::mutex listed_lock;
// The releases of the last `list` call; `install` accepts nothing else.
std::vector<up::Listed> LISTED;

// Guards JOB and jobs_started. It is never held together with listed_lock; where clock_lock is
// needed as well, this one is taken first.
std::mutex job_lock;
std::optional<Job> JOB;
// Not set back by `reset_for_tests`, so a watcher left over from before cannot take a later job
// for its own.
std::uint64_t jobs_started = 0;

std::mutex clock_lock;
std::function<Clock::time_point()> clock_now;

// The replacement clock runs under clock_lock and must not set the clock itself.
Clock::time_point now() {
  std::lock_guard hold(clock_lock);
  return clock_now ? clock_now() : Clock::now();
}

ruvo_cfg::Result<up::Place> place_now() {
  const auto program = up::install_hooks().program;
  return program ? up::install_place_for(*program) : up::install_place();
}

// Only a plain false turns checks off; a missing key, another type or settings that are no object
// count as on.
bool checks_on(const json& settings) {
  if (!settings.is_object()) return true;
  const auto it = settings.find("update_check");
  return it == settings.end() || !(it->is_boolean() && !it->get<bool>());
}

// A finished swap waiting for its restart still counts, so no second install starts on top of it.
bool in_flight(const up::Status& s) {
  return s.is<up::Status::Checking>() || s.is<up::Status::Downloading>() || s.is<up::Status::Installing>() ||
         s.is<up::Status::WaitingForInstaller>() || s.is<up::Status::Restarting>();
}

// Cuts the lead-in up to the first ": " after it: "Kelvara was not updated to 2.1: disk full"
// becomes "disk full". Any other text is returned whole.
std::string reason_of(const std::string& text) {
  static constexpr std::string_view lead = "Kelvara was not updated to";
  if (text.starts_with(lead)) {
    const auto colon = text.find(": ", lead.size());
    if (colon != std::string::npos) return text.substr(colon + 2);
  }
  return text;
}

// Under the JOB lock.
json status_locked() {
  if (!JOB) return json{{"state", "idle"}};
  const up::Status st = JOB->updater.status();
  json r{{"version", JOB->version}};
  if (const auto* d = std::get_if<up::Status::Downloading>(&st.value)) {
    r["state"] = "downloading";
    r["done"] = d->done;
    r["total"] = d->total;
  } else if (st.is<up::Status::Installing>() || (st.is<up::Status::Restarting>() && !JOB->settled)) {
    r["state"] = "installing";
  } else if (st.is<up::Status::Restarting>()) {
    r["state"] = "installed";
  } else if (const auto* f = std::get_if<up::Status::Failed>(&st.value)) {
    r["state"] = "failed";
    r["error"] = ruvo_launcher_lib::tr(reason_of(f->text));
  } else {
    // The remaining states, such as checking or waiting for the installer, appear as a download at
    // zero.
    r["state"] = "downloading";
    r["done"] = 0;
    r["total"] = 0;
  }
  return r;
}

// The setting is changed under the settings store's lock, so that a settings
// save of the page at the same moment is not lost; the JOB lock is held too.
void adjust_checks(const Job& job) {
  bool wrote = false;
  auto saved = ruvo_launcher_lib::update_settings([&](json& settings) -> ruvo_cfg::Result<void> {
    const bool current = checks_on(settings);
    const auto before = chosen();
    // A remembered value goes before the current one, which an earlier choice may have turned off.
    // With checks on, choosing 1.8 stores "1" and turns them off; choosing 1.7 next stores "1"
    // again, not the current "0". Going to the newest then turns them on.
    const bool previous = before ? before->checks : current;
    bool next = previous;
    if (job.older) {
      // Written before the settings are saved, so checks are not turned off without a record of
      // what they were.
      auto w = ruvo_platform::recovery::write_atomic(chosen_file(),
                                                     fmt::format("{}\n{}\n", job.version, previous ? "1" : "0"));
      if (!w) return tl::unexpected(w.error());
      wrote = true;
      next = false;
    }
    settings["update_check"] = next;
    return {};
  });
  std::error_code ec;
  // The new version is in place already, so a failure here is only logged and the job still
  // settles.
  if (!saved) {
    if (wrote) fs::remove(chosen_file(), ec);
    ruvo_launcher_lib::log_line(fmt::format("launcher: the update checks could not be set for {}: {}", job.version,
                                            ruvo_cfg::err(saved.error())));
    return;
  }
  // Deleted only after the save succeeded; before that it is the one record of the earlier
  // setting.
  if (!job.older) fs::remove(chosen_file(), ec);
}

// Polls every 200 ms until its job is replaced, fails or is in place. The job lock is taken anew
// in each round and is free during the sleep.
void watch(std::uint64_t number) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard hold(job_lock);
    if (!JOB || JOB->number != number) return;
    const up::Status st = JOB->updater.status();
    if (st.is<up::Status::Failed>()) return;
    if (!st.is<up::Status::Restarting>()) continue;
    // SWAPPED is set first, settled last; the lock is held in between, so `status` cannot see the
    // job half settled.
    SWAPPED = true;
    adjust_checks(*JOB);
    JOB->settled = true;
    return;
  }
}

ruvo_cfg::Result<void> start_program(const fs::path& program, const fs::path& folder) {
  std::vector<std::string> env;
  for (auto& v : ruvo_launcher_lib::environment_now()) {
    // Set from outside for one run only; the new version starts plainly.
    if (v.starts_with("RUVO_GUARD_STATE=") || v.starts_with("RUVO_SAFE_MODE=")) continue;
    env.push_back(std::move(v));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts in the install folder while this process keeps its own working directory.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = ruvo_launcher_lib::spawn_program(pid, program, {program.string()}, std::move(env), &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc));
  return {};
}

}  // namespace

// The first line holds the version, the second "1" or "0" for the earlier check setting.
fs::path chosen_file() { return ruvo_launcher_lib::data_dir() / "chosen-version"; }

std::optional<Chosen> chosen() {
  std::ifstream in(chosen_file(), std::ios::binary);
  if (!in) return std::nullopt;
  char buf[4096];
  in.read(buf, sizeof buf);
  // A file shorter than the buffer puts the stream into a failed state, so the number of bytes
  // read decides. Text beyond 4096 bytes is ignored.
  const std::string text(buf, static_cast<std::size_t>(in.gcount()));
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    lines.emplace_back(ruvo_cfg::trim(rest.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.empty() || lines[0].empty()) return std::nullopt;
  // Only "0" means that checks were off; a missing or different second line counts as on.
  return Chosen{lines[0], !(lines.size() > 1 && lines[1] == "0")};
}

Answer<json> list() {
  auto listing = up::releases();
  if (!listing) return tl::unexpected(listing.error().message);
  const auto broken = ruvo_platform::recovery::listed_broken();
  const std::string running = ruvo_platform::services::version();
  // Relies on the releases coming newest first, as `install` does.
  const std::string newest = listing->empty() ? std::string() : listing->front().release.version;
  json entries = json::array();
  for (const auto& l : *listing) {
    json broken_mark = nullptr;
    // A failure on this computer goes before the published list when both apply.
    if (ruvo_platform::recovery::is_bad(l.release.version)) {
      broken_mark = "here";
    } else if (std::find(broken.begin(), broken.end(), l.release.version) != broken.end()) {
      broken_mark = "listed";
    }
    entries.push_back(json{{"version", l.release.version}, {"date", l.date}, {"size", l.release.size},
                           {"page", l.release.page}, {"notes", l.release.notes},
                           {"current", l.release.version == running}, {"latest", l.release.version == newest},
                           {"beta", l.beta}, {"broken", std::move(broken_mark)}});
  }
  {
    std::lock_guard hold(listed_lock);
    // Moved only after the loop, which still reads from the listing.
    LISTED = std::move(*listing);
  }
  // When the program cannot be replaced here, the list is still returned, with the reason under
  // "blocked".
  const auto place = place_now();
  return json{{"current", running}, {"blocked", place ? json(nullptr) : json(ruvo_cfg::err(place.error()))},
              {"list", std::move(entries)}};
}

Answer<json> install(std::string_view version) {
  std::optional<up::Release> release;
  bool older = false;
  {
    std::lock_guard hold(listed_lock);
    for (std::size_t i = 0; i < LISTED.size(); ++i) {
      if (LISTED[i].release.version == version) {
        release = LISTED[i].release;
        // Position decides, not the running version: with 3.0, 2.0 and 1.0 listed, 2.0 counts as
        // older even while 1.0 runs.
        older = i != 0;
        break;
      }
    }
  }
  // Also the answer when `list` has not filled the list yet.
  if (!release) return tl::unexpected(std::string("Open the list of versions again."));
  if (version == ruvo_platform::services::version()) return tl::unexpected(std::string("This version is installed already."));
  if (ruvo_platform::recovery::is_bad(version)) return tl::unexpected(std::string("Did not start on this computer"));
  const auto instances = ruvo_launcher_lib::instances::list();
  if (std::any_of(instances.begin(), instances.end(), [](const auto& i) { return i.running; })) {
    return tl::unexpected(std::string("Close the game first: Kelvara cannot be replaced while it runs."));
  }
  json answer;
  std::uint64_t number = 0;
  {
    std::lock_guard hold(job_lock);
    // Test and replacement of JOB happen under one lock, so two calls cannot both start an
    // install.
    if (JOB && in_flight(JOB->updater.status())) return tl::unexpected(std::string("Another version is being installed."));
    up::Updater updater;
    updater.install(*release);
    number = ++jobs_started;
    JOB.emplace(Job{number, std::string(version), std::move(updater), now(), older, false});
    answer = status_locked();
  }
  // The watcher gets only the number and finds the job through JOB, so it may outlive this call
  // and any later replacement.
  std::thread(watch, number).detach();
  return answer;
}

Answer<json> status() {
  std::lock_guard hold(job_lock);
  return status_locked();
}

Answer<json> restart(Platform& host) {
  std::string version;
  {
    std::lock_guard hold(job_lock);
    if (!JOB || !JOB->settled || !JOB->updater.status().is<up::Status::Restarting>()) {
      return tl::unexpected(std::string("No version is installed yet."));
    }
    // Copied so that the lock is not held while the program starts.
    version = JOB->version;
  }
  auto place = place_now();
  if (!place) return tl::unexpected(ruvo_cfg::err(place.error()));
  const fs::path beside = place->exe.parent_path() / "kelvara";
  std::error_code ec;
  // A regular file "kelvara" beside the executable is preferred; otherwise the executable itself
  // starts.
  const fs::path program = fs::is_regular_file(beside, ec) ? beside : place->exe;
  if (auto started = start_program(program, place->install_dir); !started) {
    return tl::unexpected(ruvo_cfg::err(started.error()));
  }
  ruvo_launcher_lib::log_line(fmt::format("launcher: Kelvara {} installed, {} starts", version, program.string()));
  // Reached only when the new program has started; after a failure this one keeps running.
  host.quit();
  return json(nullptr);
}

bool installing() {
  // One instant serves both updaters, and the clock is read before the job lock is taken.
  const auto at = now();
  {
    std::lock_guard hold(job_lock);
    if (JOB) {
      const up::Status st = JOB->updater.status();
      const auto since = JOB->updater.installing_since();
      // The time between the swap and the settled setting still counts as installing.
      const bool busy = st.is<up::Status::Installing>() || (st.is<up::Status::Restarting>() && !JOB->settled);
      if (busy && since && at - *since < kInstallingCap) return true;
    }
  }
  return updates::installing_at(at);
}

void settle() {
  // After a swap in this run the old version is still running, so the comparison below would take
  // the new choice for one already left.
  if (SWAPPED) return;
  const auto choice = chosen();
  // While the chosen version runs, the remembered setting stays in its file.
  if (!choice || choice->version == ruvo_platform::services::version()) return;
  auto saved = ruvo_launcher_lib::update_settings([&](json& settings) -> ruvo_cfg::Result<void> {
    // Checks end up on if they are on now or were on before the choice.
    settings["update_check"] = checks_on(settings) || choice->checks;
    return {};
  });
  std::error_code ec;
  // If the save fails the file stays, and a later call can try again.
  if (saved) fs::remove(chosen_file(), ec);
}

// An empty function brings back the real clock.
void set_clock_for_tests(std::function<Clock::time_point()> clock) {
  std::lock_guard hold(clock_lock);
  clock_now = std::move(clock);
}

void reset_for_tests() {
  {
    std::lock_guard hold(listed_lock);
    LISTED.clear();
  }
  std::lock_guard hold(job_lock);
  JOB.reset();
  SWAPPED = false;
}

}  // namespace ruvo_launcher_api::versions
