// MINIMAL STAND-IN: see seams/install.hpp. Removing and installing nothing is
// the one safe answer until the installer, which knows its own leftovers and
// formats, takes over; every request still becomes a visible, failed job.
#include "ruvo_launcher_lib/seams/install.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/path_text.hpp"
#include "seams/unavailable.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process.hpp"

namespace ruvo_launcher_lib::install {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view kNoInstaller = "this build has no mod installer; nothing was installed";

std::mutex jobs_lock;
std::vector<std::shared_ptr<const Progress>> table;  // in start order
std::uint64_t next_id = 1;

ruvo_cfg::Error no_content_folder() { return ruvo_cfg::Error(tr("no game binary configured, so no content folder")); }

bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> cleanup_stale(const fs::path&, const std::optional<fs::path>&) { return {}; }

std::vector<std::string> uninstall_removed(const fs::path&) { return {}; }

std::vector<fs::path> inbox_entries(const fs::path& content_dir) {
  static constexpr std::array<std::string_view, 6> kOwn = {"installed",   "waiting",  "plugins-not-enabled",
                                                           "uninstalled", "disabled", "README.txt"};
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(content_dir / "Mods", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = detail::path_text(p.filename());
    if (name.starts_with('.')) continue;
    if (std::any_of(kOwn.begin(), kOwn.end(), [&](auto own) { return ruvo_cfg::equals_ascii_nocase(name, own); })) {
      continue;
    }
    const std::string ext = detail::ascii_lower(p.extension().native());
    if (is_folder(p) || ext == ".zip" || ext == ".7z" || ext == ".rar") out.push_back(p);
  }
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

bool is_busy(const fs::path& path) {
  std::lock_guard hold(jobs_lock);
  return std::any_of(table.begin(), table.end(), [&](const auto& job) {
    if (job->finished) return false;
    const fs::path source(job->source);
    return detail::starts_with_components(source, path) && detail::starts_with_components(path, source);
  });
}

std::shared_ptr<const Progress> start(const fs::path&, const std::optional<fs::path>&, const fs::path& source,
                                      InstallMode mode, bool from_inbox) {
  const std::uint64_t now = now_secs();
  std::lock_guard hold(jobs_lock);
  auto job = std::make_shared<Progress>();
  job->id = next_id++;
  job->source = detail::path_text(source);
  job->name = detail::path_text(source.filename().empty() ? source : source.filename());
  job->state = "failed";
  job->mode = mode;
  job->message = tr(kNoInstaller);
  job->from_inbox = from_inbox;
  job->started = now;
  job->finished = now;
  table.push_back(job);
  return job;
}

std::vector<Progress> jobs() {
  std::lock_guard hold(jobs_lock);
  std::vector<Progress> out;
  for (auto it = table.rbegin(); it != table.rend(); ++it) out.push_back(**it);
  return out;
}

std::vector<fs::path> waiting_ready(const fs::path&, const std::optional<fs::path>&) { return {}; }

std::vector<Progress> install_inbox_blocking() {
  const auto content = content_dir();
  if (!content) return {};
  const std::vector<fs::path> entries = inbox_entries(*content);
  auto game = root();
  const std::optional<fs::path> game_dir = game ? std::optional<fs::path>(*game) : std::nullopt;
  const std::vector<fs::path> waiting = waiting_ready(*content, game_dir);
  std::vector<Progress> out;
  for (const fs::path& entry : entries) out.push_back(*start(*content, game_dir, entry, InstallMode::Auto, true));
  for (const fs::path& add_on : waiting) out.push_back(*start(*content, game_dir, add_on, InstallMode::Auto, true));
  return out;
}

ruvo_cfg::Result<ordered_json> mods_status() {
  if (!content_dir()) return ruvo_cfg::fail(no_content_folder());
  return ruvo_cfg::fail(detail::unavailable("the Mods page status"));
}

ruvo_cfg::Result<Progress> install_mod_blocking(const fs::path& source, std::string_view mode,
                                                std::optional<std::uint64_t>) {
  const auto content = content_dir();
  if (!content) return ruvo_cfg::fail(no_content_folder());
  auto game = root();
  const std::optional<fs::path> game_dir = game ? std::optional<fs::path>(*game) : std::nullopt;
  return *start(*content, game_dir, source, InstallMode::parse(mode), false);
}

ruvo_cfg::Result<ordered_json> inspect_mod(const fs::path&) { return ruvo_cfg::fail(detail::unavailable("mod inspection")); }

void reset_for_tests() {
  std::lock_guard hold(jobs_lock);
  table.clear();
  next_id = 1;
}

}  // namespace ruvo_launcher_lib::install
