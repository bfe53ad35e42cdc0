/*
 * Measures and trims two folders in the data directory, the local cache and the LAN store. A
 * clean-up is refused while a game runs or cache maintenance cannot be had, and it keeps
 * maintenance held while it trims. The automatic form hands the same clean-up of both folders to a
 * background thread, at most once per interval; its time, clock and runner share one lock.
 */
#include "ruvo_launcher_lib/status/storage.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "ruvo_cfg/cache_activity.hpp"
#include "ruvo_cfg/cache_budget.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"

namespace ruvo_launcher_lib::storage {

namespace {

namespace budget = ruvo_cfg::cache_budget;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kAutomaticEvery{120};

std::filesystem::path local_folder() { return data_dir() / "cache"; }
std::filesystem::path lan_folder() { return data_dir() / "lan-store"; }

Clock::time_point system_clock_now() { return Clock::now(); }

void detached(std::function<void()> work) {
  std::thread([work = std::move(work)] {
    try {
      // An exception that left the thread's function would end the whole program.
      work();
    } catch (...) {
      // an automatic clean-up fails silently; the next one tries again
    }
  }).detach();
}

// Lock order: this before the engine instances' own locks.
std::mutex last_lock;
std::optional<Clock::time_point> last;
std::function<Clock::time_point()> clock = system_clock_now;
std::function<void(std::function<void()>)> run_detached = detached;

ruvo_cfg::Error games_running() {
  return ruvo_cfg::Error(tr("Close all running Kelvara games before cleaning the cache."));
}

}  // namespace

nlohmann::ordered_json status_json(const Status& s) {
  return nlohmann::ordered_json{{"local_bytes", s.local_bytes},         {"local_limit", s.local_limit},
                                {"lan_bytes", s.lan_bytes},             {"lan_limit", s.lan_limit},
                                {"reclaimed_local", s.reclaimed_local}, {"reclaimed_lan", s.reclaimed_lan},
                                {"busy", s.busy},                       {"server_store", s.server_store}};
}

Status status() {
  Status s;
  s.local_bytes = budget::scan(local_folder(), budget::Kind::LocalCache).bytes;
  const auto lan = budget::scan(lan_folder(), budget::Kind::Store);
  s.lan_bytes = lan.bytes;
  s.server_store = lan.server_store;
  s.busy = running();
  return s;
}

bool running() {
  const auto games = instances::list();
  if (std::any_of(games.begin(), games.end(), [](const instances::Instance& g) { return g.running; })) return true;
  // Only a probe: the result is gone at the end of the statement, so nothing stays held. Failure
  // to get it counts as running, even when no listed game runs.
  return !ruvo_cfg::cache_activity::maintenance(data_dir()).has_value();
}

ruvo_cfg::Result<Status> cleanup(std::string_view scope, bool clear) {
  const bool local = scope == "local" || scope == "both";
  const bool lan = scope == "lan" || scope == "both";
  if (!local && !lan) return ruvo_cfg::fail(tr("Unknown cache scope."), ruvo_cfg::ErrorKind::InvalidInput);
  if (running()) return ruvo_cfg::fail(games_running());
  std::uint64_t reclaimed_local = 0;
  std::uint64_t reclaimed_lan = 0;
  {
    auto held = ruvo_cfg::cache_activity::maintenance(data_dir());
    // A game may have started since the test above, so only this result decides.
    if (!held) return ruvo_cfg::fail(games_running());
    if (local) {
      reclaimed_local = budget::trim(local_folder(), budget::Kind::LocalCache, clear ? 0 : kLocalLimit).reclaimed;
    }
    if (lan) reclaimed_lan = budget::trim(lan_folder(), budget::Kind::Store, clear ? 0 : kLanLimit).reclaimed;
  }
  // Stands after the block because status() probes maintenance itself through running(), and a
  // result still held could make it report busy.
  Status s = status();
  s.reclaimed_local = reclaimed_local;
  s.reclaimed_lan = reclaimed_lan;
  return s;
}

void automatic_cleanup() {
  std::lock_guard hold(last_lock);
  const Clock::time_point now = clock();
  // After 119 seconds the call returns, at 120 it goes on. A clock that went backwards does not
  // block.
  if (last && now >= *last && now - *last < kAutomaticEvery) return;
  if (running()) return;
  // Set only once no game runs, so a refused attempt does not use up the interval.
  last = now;
  // The lock is still held here, so a runner that works at once must not call back into
  // automatic_cleanup. Errors are dropped.
  run_detached([] { (void)cleanup("both", false); });
}

void set_automatic_for_tests(std::function<Clock::time_point()> test_clock,
                             std::function<void(std::function<void()>)> run) {
  std::lock_guard hold(last_lock);
  // An empty function brings back the default.
  clock = test_clock ? std::move(test_clock) : system_clock_now;
  run_detached = run ? std::move(run) : detached;
}

void reset_for_tests() {
  std::lock_guard hold(last_lock);
  last.reset();
  clock = system_clock_now;
  run_detached = detached;
}

}  // namespace ruvo_launcher_lib::storage
