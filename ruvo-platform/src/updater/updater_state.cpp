// The self-updater's state: a check runs on a detached thread and publishes
// only while it is still the newest one and nothing else took over; an
// install runs the install task on a thread of its own. Both threads hold the
// shared status by reference count, so they outlive an `Updater` dropped early.
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"

namespace ruvo_platform::updater {

namespace fs = std::filesystem;

namespace {

// These states block both `check` and `install`. `Checking` is not among them, so an install may
// take over while a check is still running.
bool busy(const Status& s) {
  return s.is<Status::Downloading>() || s.is<Status::Installing>() || s.is<Status::WaitingForInstaller>() ||
         s.is<Status::Restarting>();
}

std::string trimmed(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

// The generation starts at 0 and is raised before use, so the first check is number 1.
Updater::Updater()
    : status_(std::make_shared<SharedStatus>()), generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

void Updater::set(Status status) { status_->set(std::move(status)); }

Status Updater::status() const { return status_->get(); }

std::optional<std::chrono::steady_clock::time_point> Updater::installing_since() const {
  return status_->installing_since();
}

void Updater::check() {
  const bool channel = beta_channel();
  const Status now = status_->get();
  if (busy(now)) return;
  // A running check or a finished download is left alone unless the channel differs from the one
  // last looked at. After a switch from stable to beta, a new check starts even while the old one
  // runs.
  if ((now.is<Status::Checking>() || now.is<Status::Downloaded>()) && !(last_channel && *last_channel != channel)) {
    return;
  }
  last_channel = channel;
  dismissed = false;
  // Set before the thread starts: the thread publishes only if it still finds `Checking`.
  status_->set(Status::Checking{});
  const std::uint64_t mine = ++*generation_;
  // Captures copies and shared pointers but not `this`, since the `Updater` may be gone before the
  // answer comes.
  std::thread([shared = status_, counter = generation_, mine, channel] {
    auto outcome = latest_on(channel);
    Status next;
    if (!outcome) {
      ruvo_cfg::log::warn("update", fmt::format("update check: {}", outcome.error().message));
      next = Status::Failed{fmt::format("Could not check for updates: {}.", outcome.error().message)};
    } else if (!*outcome) {
      next = Status::UpToDate{};
    } else {
      next = Status::Available{std::move(**outcome)};
    }
    // The number catches a newer check, the state catches an install or another change. If check 1
    // answers after check 2 has started, the counter is 2, so its result is only logged.
    const bool published = shared->set_if(
        [&](const Status& present) { return counter->load() == mine && present.is<Status::Checking>(); }, next);
    ruvo_cfg::log::info("update", published ? fmt::format("update check: {}", describe(next))
                                            : fmt::format("update check: a newer look replaced this one ({})",
                                                          describe(next)));
  }).detach();
}

// An offered or downloaded release keeps its status and only its version is remembered; a failure
// or "up to date" goes back to `Idle`. In other states just the flag is set.
void Updater::dismiss() {
  dismissed = true;
  const Status now = status_->get();
  if (now.is<Status::Available>() || now.is<Status::Downloaded>()) {
    dismissed_version = now.release()->version;
  } else if (now.is<Status::Failed>() || now.is<Status::UpToDate>()) {
    status_->set(Status::Idle{});
  }
}

void Updater::install(const Release& release) {
  if (busy(status_->get())) return;
  dismissed = false;
  // The status changes before the thread starts, so a second call finds the updater busy and
  // returns.
  if (downloaded(release)) {
    status_->set(Status::Installing{release});
  } else {
    status_->set(Status::Downloading{release, 0, release.size});
  }
  Hooks hooks = install_hooks();
  // An archive named by a local file may be one too; never one named by a server.
  const auto address = ruvo_cfg::flags::RUVO_UPDATE_URL.var();
  hooks.local_description = address && address->starts_with("file://");
  std::thread([shared = status_, release, hooks = std::move(hooks)] { install_release(release, *shared, hooks); })
      .detach();
}

// Missing settings, a wrong type or any text but exactly "beta" mean the stable channel.
bool beta_channel() {
  const auto settings = services::settings();
  if (!settings || !settings->is_object()) return false;
  const auto it = settings->find("update_channel");
  return it != settings->end() && it->is_string() && it->get<std::string>() == "beta";
}

// Returns the version in the marker file once it is the running one, and clears the download
// folder. A marker that `newer` ranks above the running version returns early and leaves
// everything in place. If the running version has passed the marker, the folder is cleared but
// nothing is reported.
std::optional<std::string> just_updated() {
  const fs::path dir = download_dir();
  std::string marker;
  {
    std::ifstream in(dir / "updating-to", std::ios::binary);
    if (!in) return std::nullopt;
    char buf[4096];
    in.read(buf, sizeof buf);
    marker = trimmed(std::string(buf, static_cast<std::size_t>(in.gcount())));
  }
  if (marker.empty()) return std::nullopt;
  const std::string running = services::version();
  if (newer(marker, running)) return std::nullopt;
  std::error_code ec;
  // Removed so that the next start does not report the same update again.
  fs::remove(dir / "updating-to", ec);
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    // Separate from `ec`, which steers the loop, so trouble with one file does not end the
    // clean-up. Subfolders are left alone.
    std::error_code e;
    if (!it->is_regular_file(e) && !it->is_symlink(e)) continue;
    // Another launcher's download under way is left to it.
    if (p.extension() == ".part" && it->is_regular_file(e)) {
      const auto changed = fs::last_write_time(p, e);
      // A partial file changed 10 s ago is kept, one changed 20 s ago goes. One second of clock
      // difference is allowed; a file dated further ahead counts as left over, or it could stay
      // for long.
      if (!e && changed <= now + std::chrono::seconds(1) && now - changed < std::chrono::seconds(15)) continue;
    }
    fs::remove(p, e);
  }
  if (marker == running) return marker;
  return std::nullopt;
}

}  // namespace ruvo_platform::updater
