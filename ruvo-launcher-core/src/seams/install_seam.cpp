// MINIMAL STAND-IN: see seams/install.hpp. Removing nothing is the one safe
// answer until the installer, which knows its own leftovers and formats,
// takes over.
#include "ruvo_launcher_lib/seams/install.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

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

ruvo_cfg::Error no_content_folder() { return ruvo_cfg::Error(tr("no game binary configured, so no content folder")); }

// Follows symbolic links, so a linked folder counts as one. A path that can't be examined is
// reported as no folder.
bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<fs::path> inbox_entries(const fs::path& content_dir) {
  static constexpr std::array<std::string_view, 6> kOwn = {"installed",   "waiting",  "plugins-not-enabled",
                                                           "uninstalled", "disabled", "README.txt"};
  std::vector<fs::path> out;
  std::error_code ec;
  // Errors go to ec instead of being thrown. A missing "Mods" folder gives an empty list, and a
  // failure partway ends the loop with the entries found so far.
  for (fs::directory_iterator it(content_dir / "Mods", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = detail::path_text(p.filename());
    if (name.starts_with('.')) continue;
    // The comparison ignores ASCII case, so "Installed" or "readme.txt" is skipped as well.
    if (std::any_of(kOwn.begin(), kOwn.end(), [&](auto own) { return ruvo_cfg::equals_ascii_nocase(name, own); })) {
      continue;
    }
    // The extension is lowered first, so "Pack.ZIP" is accepted. Folders are taken under any other
    // name, while a loose file such as "notes.txt" is ignored.
    const std::string ext = detail::ascii_lower(p.extension().native());
    if (is_folder(p) || ext == ".zip" || ext == ".7z" || ext == ".rar") out.push_back(p);
  }
  // Directory order is unspecified; sorting by the raw bytes makes the order repeatable, with "B"
  // before "a".
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

std::vector<Progress> install_inbox_blocking() {
  const auto content = content_dir();
  if (!content) return {};
  const std::vector<fs::path> entries = inbox_entries(*content);
  auto game = root();
  const std::optional<fs::path> game_dir = game ? std::optional<fs::path>(*game) : std::nullopt;
  // Both lists are complete before the first job starts, so nothing a job does can alter which
  // entries this call takes up.
  const std::vector<fs::path> waiting = waiting_ready(*content, game_dir);
  std::vector<std::shared_ptr<Job>> started;
  for (const fs::path& entry : entries) started.push_back(start(*content, game_dir, entry, InstallMode::Auto, true));
  for (const fs::path& add_on : waiting) started.push_back(start(*content, game_dir, add_on, InstallMode::Auto, true));
  std::vector<Progress> out;
  // Waits for the jobs in the order they were started, so the results keep that order, inbox
  // entries before waiting add-ons, whichever finishes first. Each snapshot is taken only once its
  // job is no longer active. The calling thread is blocked throughout.
  for (const auto& job : started) {
    while (job->is_active()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out.push_back(job->snapshot());
  }
  return out;
}

ruvo_cfg::Result<ordered_json> mods_status() {
  // A missing content folder is reported ahead of the general answer, because it is a setup
  // problem with its own message.
  if (!content_dir()) return ruvo_cfg::fail(no_content_folder());
  return ruvo_cfg::fail(detail::unavailable("the Mods page status"));
}

}  // namespace ruvo_launcher_lib::install
