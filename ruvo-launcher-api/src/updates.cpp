// The update commands: one process-wide updater, made at the first command,
// turned into the record the page polls while a check or an install runs.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_launcher_api/updates.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/drives/instances.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/check.hpp"

namespace ruvo_launcher_api::updates {

namespace {

using nlohmann::json;
namespace up = ruvo_platform::updater;

// The lock guards the updater and its dismissed fields. The updater stays empty until a command
// needs it.
struct Slot {
  std::mutex lock;
  std::optional<up::Updater> updater;
};

// A local static is built at the first call, and the language makes that safe across threads.
Slot& slot() {
  static Slot s;
  return s;
}

// The slot's updater, made on first use; the caller holds the slot's lock.
up::Updater& updater_of(Slot& s) {
  if (!s.updater) s.updater.emplace();
  return *s.updater;
}

// What counts is that the flag has a value, not which one.
bool allowed() { return !ruvo_cfg::flags::RUVO_NO_UPDATE.os().has_value(); }

// The keys follow the state: "done" and "total" exist only during a download, "message" only after
// a failure, "release" only when the state carries one. The caller passes one status, so these
// parts describe the same moment.
json record(const up::Status& st, const up::Updater& u) {
  json r = json::object();
  r["state"] = std::string(up::state_name(st));
  if (const auto* release = st.release()) r["release"] = release_json(*release);
  if (const auto* d = std::get_if<up::Status::Downloading>(&st.value)) {
    r["done"] = d->done;
    r["total"] = d->total;
  }
  if (st.is<up::Status::Downloaded>()) r["downloaded"] = true;
  if (const auto* f = std::get_if<up::Status::Failed>(&st.value)) r["message"] = ruvo_launcher_lib::tr(f->text);
  r["current"] = ruvo_platform::services::version();
  r["allowed"] = allowed();
  r["dismissed"] = u.dismissed;
  r["dismissed_version"] = u.dismissed_version ? json(*u.dismissed_version) : json(nullptr);
  r["repo"] = ruvo_cfg::endpoints::current()->project_page;
  return r;
}

}  // namespace

json release_json(const up::Release& release) {
  return json{{"version", release.version}, {"page", release.page}, {"size", release.size}, {"notes", release.notes}};
}

Answer<json> status() {
  Slot& s = slot();
  std::lock_guard hold(s.lock);
  up::Updater& u = updater_of(s);
  return record(u.status(), u);
}

Answer<json> check(std::optional<bool> again) {
  if (allowed()) {
    Slot& s = slot();
    std::lock_guard hold(s.lock);
    up::Updater& u = updater_of(s);
    const up::Status now = u.status();
    // The finished result of an earlier check is cleared before the next one starts.
    if (now.is<up::Status::Failed>() || now.is<up::Status::UpToDate>()) u.dismiss();
    // Asking again also forgets which version the player had dismissed.
    if (again.value_or(false)) u.dismissed_version.reset();
    u.check();
  }
  // `status` takes the same lock, which is not recursive, so the block above has to end first.
  // When updates are not allowed this only reports.
  return status();
}

Answer<json> dismiss() {
  {
    // The inner block frees the lock before `status` takes it again.
    Slot& s = slot();
    std::lock_guard hold(s.lock);
    updater_of(s).dismiss();
  }
  return status();
}

Answer<json> install(Platform& host) {
  const auto running = ruvo_launcher_lib::instances::list();
  if (std::any_of(running.begin(), running.end(), [](const auto& i) { return i.running; })) {
    auto r = status();
    // A running game is no error: the page gets the usual record with a mark added.
    if (r) (*r)["refused"] = "game";
    return r;
  }
  // Called before the slot's lock is taken, so the host is free to ask for the status.
  host.before_update();
  {
    Slot& s = slot();
    std::lock_guard hold(s.lock);
    up::Updater& u = updater_of(s);
    // The state is read under the lock right before use; in any state but these two nothing is
    // installed and the record alone is returned.
    const up::Status now = u.status();
    if (now.is<up::Status::Available>() || now.is<up::Status::Downloaded>()) {
      ruvo_launcher_lib::log_line(fmt::format("update: installing {}", now.release()->version));
      u.install(*now.release());
    }
  }
  return status();
}

std::optional<std::string> just_updated() {
  auto version = up::just_updated();
  if (version) ruvo_launcher_lib::log_line(fmt::format("update: this start follows the update to {}", *version));
  return version;
}

bool installing_at(std::chrono::steady_clock::time_point now) {
  Slot& s = slot();
  std::lock_guard hold(s.lock);
  // Asking does not create an updater; without one nothing can be installing.
  if (!s.updater || !s.updater->status().is<up::Status::Installing>()) return false;
  const auto since = s.updater->installing_since();
  // An install counts for less than 600 seconds: true after 599, false after 600. Without a start
  // time the answer is false.
  return since && now - *since < std::chrono::seconds(600);
}

// The next command makes a fresh updater.
void reset_for_tests() {
  Slot& s = slot();
  std::lock_guard hold(s.lock);
  s.updater.reset();
}

}  // namespace ruvo_launcher_api::updates
