/*
 * Collects one status record: the content stamp, running and ended games, install jobs, and the
 * paths whose install this call began. A poll also acts: if there is a content folder that may be
 * written, it first handles removed add-ons, then starts installs for settled inbox entries and
 * for waiting add-ons that are ready. What earlier polls saw is kept in a shared map under a lock,
 * so a new inbox entry needs at least a second poll before it is installed. The jobs are read
 * last, after these starts.
 */
#include "ruvo_launcher_lib/status/poll.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kSettle{2};     // unchanged this long before an install starts
constexpr std::chrono::seconds kRecheck{30};   // a started entry is looked at this often

namespace watch_inbox {

// What is remembered of one path. `first_seen` belongs to the current signature, not to the path:
// a change replaces the record and the wait begins again.
struct Seen {
  Clock::time_point first_seen;
  Clock::time_point last_checked;
  TreeSignature signature;
  bool install_started = false;
};

// Compares the raw text, so two spellings of one path are two keys. same_path compares by
// components instead.
struct PathLess {
  bool operator()(const fs::path& a, const fs::path& b) const { return a.native() < b.native(); }
};

// Lock order: this before the install job table's lock.
std::mutex seen_lock;
std::map<fs::path, Seen, PathLess> seen;

// Whole seconds from `from` to `to`; none when the clock went backwards.
std::optional<std::chrono::seconds> whole_seconds(Clock::time_point from, Clock::time_point to) {
  if (to < from) return std::nullopt;
  // Fractions are cut off: 1.9 seconds count as 1 and do not yet reach kSettle.
  return std::chrono::duration_cast<std::chrono::seconds>(to - from);
}

bool path_exists(const fs::path& p) {
  struct stat st {};
  // lstat does not follow links, so a link to nothing still exists here. Any error counts as
  // absent.
  return ::lstat(p.c_str(), &st) == 0;
}

bool same_path(const fs::path& a, const fs::path& b) {
  // Each must begin with the other: `/in/x/y` begins with `/in/x` but not the reverse, so they
  // differ.
  return detail::starts_with_components(a, b) && detail::starts_with_components(b, a);
}

// Keeps what is still in the inbox, and waiting add-ons that still exist.
void forget_gone(const std::vector<fs::path>& entries, const fs::path& waiting) {
  for (auto it = seen.begin(); it != seen.end();) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const fs::path& e) { return same_path(e, it->first); });
    const bool waits = detail::starts_with_components(it->first, waiting) && path_exists(it->first);
    // A forgotten path that comes back later is treated as new and can be installed again.
    it = listed || waits ? std::next(it) : seen.erase(it);
  }
}

std::optional<fs::path> game_dir() {
  auto game = root();
  if (!game) return std::nullopt;
  return *game;
}

void watch_entries(const fs::path& content, const PollServices& s, std::vector<std::string>& started) {
  for (const fs::path& entry : s.inbox_entries(content)) {
    if (s.is_busy(entry)) continue;
    const Clock::time_point now = s.now();
    auto known = seen.find(entry);
    if (known != seen.end() && known->second.install_started) {
      const auto since = whole_seconds(known->second.last_checked, now);
      // Spares a new signature at each poll. If the clock went backwards the entry is looked at
      // anyway, which also resets its time.
      if (!since || *since < kRecheck) continue;
    }
    const TreeSignature sig = tree_signature(entry);
    if (known != seen.end()) known->second.last_checked = now;
    if (known == seen.end() || known->second.signature != sig) {
      // Also clears `install_started`, so an installed entry whose content changes settles and is
      // installed again.
      seen.insert_or_assign(entry, Seen{now, now, sig, false});
      continue;
    }
    Seen& entry_seen = known->second;
    const auto settled = whole_seconds(entry_seen.first_seen, now);
    if (entry_seen.install_started || !settled || *settled < kSettle) continue;
    // Set before the start, so an unchanged entry is not started again by the next poll.
    entry_seen.install_started = true;
    s.start(content, game_dir(), entry, install::InstallMode::Auto);
    started.push_back(detail::path_text(entry));
  }
}

void start_waiting(const fs::path& content, const PollServices& s, std::vector<std::string>& started) {
  const auto jobs = s.jobs();
  // Finished jobs do not block. This is tested once, before the loop, so several ready add-ons can
  // start in one poll.
  if (std::any_of(jobs.begin(), jobs.end(), [](const install::Progress& p) { return !p.finished; })) return;
  for (const fs::path& add_on : s.waiting_ready(content, game_dir())) {
    const TreeSignature sig = tree_signature(add_on);
    const auto known = seen.find(add_on);
    // There is no settling time here; only an add-on already started with this same signature is
    // passed over.
    if (known != seen.end() && known->second.install_started && known->second.signature == sig) continue;
    const Clock::time_point now = s.now();
    seen.insert_or_assign(add_on, Seen{now, now, sig, true});
    s.start(content, game_dir(), add_on, install::InstallMode::Extract);
    started.push_back(detail::path_text(add_on));
  }
}

}  // namespace watch_inbox

void housekeeping(const fs::path& content, const PollServices& s, std::vector<std::string>& started) {
  const std::vector<std::string> removed = s.uninstall_removed(content);
  for (const std::string& name : removed) {
    log_line(fmt::format("mods: {} was deleted from Mods/installed - uninstalled, its folders are in Mods/uninstalled/{}",
                         name, name));
  }
  if (!removed.empty()) ruvo_cfg::content_changed();

  // Held over all three steps, so two polls at once cannot both start the same entry.
  std::lock_guard hold(watch_inbox::seen_lock);
  watch_inbox::forget_gone(s.inbox_entries(content), content / "Mods" / "waiting");
  watch_inbox::watch_entries(content, s, started);
  watch_inbox::start_waiting(content, s, started);
}

nlohmann::ordered_json instance_list(const std::vector<instances::Instance>& list) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& game : list) out.push_back(instances::instance_json(game));
  return out;
}

}  // namespace

nlohmann::ordered_json poll_json(const Poll& record) {
  nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
  for (const auto& job : record.jobs) jobs.push_back(install::to_json(job));
  return nlohmann::ordered_json{{"stamp", record.stamp},
                                {"jobs", std::move(jobs)},
                                {"instances", instance_list(record.instances)},
                                {"ended", instance_list(record.ended)},
                                {"started", record.started}};
}

Poll poll() { return poll(PollServices{}); }

Poll poll(const PollServices& services) {
  Poll out;
  const std::optional<fs::path> content = content_dir();
  // The original installation used as the content folder is only read.
  if (content && !read_only_content(*content)) housekeeping(*content, services, out.started);

  const std::vector<fs::path> roots = bases();
  out.stamp = index::content_stamp(roots, content ? std::optional<fs::path>(*content / "Mods") : std::nullopt);
  for (instances::Instance& game : instances::list()) {
    (game.running ? out.instances : out.ended).push_back(std::move(game));
  }
  out.jobs = services.jobs();
  return out;
}

void reset_inbox_watch_for_tests() {
  std::lock_guard hold(watch_inbox::seen_lock);
  watch_inbox::seen.clear();
}

}  // namespace ruvo_launcher_lib
