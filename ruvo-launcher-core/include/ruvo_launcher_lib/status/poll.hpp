// The status record the page asks for every few seconds. Each call also does
// the content housekeeping nobody asks for: it uninstalls mods whose source
// was deleted, watches the Mods inbox and starts installing an entry once it
// has stopped changing, and starts the add-ons that were waiting for their bus.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"

namespace ruvo_launcher_lib {

struct Poll {
  std::string stamp;                            // the content stamp
  std::vector<install::Progress> jobs;          // highest id first
  std::vector<instances::Instance> instances;   // running
  std::vector<instances::Instance> ended;       // not running, ended within the last half hour
  std::vector<std::string> started;             // paths whose install this call started, in order
};

// "stamp", "jobs", "instances", "ended", "started", in this order.
nlohmann::ordered_json poll_json(const Poll& record);

// What the poll uses of the installer, and its clock; the defaults are the
// installer's services and the monotonic clock.
struct PollServices {
  using Path = std::filesystem::path;
  using GameDir = std::optional<Path>;
  std::function<std::vector<std::string>(const Path&)> uninstall_removed = install::uninstall_removed;
  std::function<std::vector<Path>(const Path&)> inbox_entries = install::inbox_entries;
  std::function<bool(const Path&)> is_busy = install::is_busy;
  std::function<void(const Path&, const GameDir&, const Path&, install::InstallMode)> start =
      [](const Path& content, const GameDir& game, const Path& source, install::InstallMode mode) {
        (void)install::start(content, game, source, mode, /*from_inbox=*/true);
      };
  std::function<std::vector<install::Progress>()> jobs = install::jobs;
  std::function<std::vector<Path>(const Path&, const GameDir&)> waiting_ready = install::waiting_ready;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Never fails: whatever cannot be done is left out of the answer.
Poll poll();
Poll poll(const PollServices& services);

// Tests only: forget what the inbox watch remembers.
void reset_inbox_watch_for_tests();

}  // namespace ruvo_launcher_lib
