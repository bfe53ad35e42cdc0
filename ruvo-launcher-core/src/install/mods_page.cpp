// The Mods page's one answer, the Mods inbox's entries and the command line's
// install of the whole inbox.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/hof_sync.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/mods_page.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"

namespace ruvo_launcher_lib::install {

namespace {

using nlohmann::ordered_json;

// Uses stat, so a link to a folder is accepted as a folder, while a dangling link is not.
bool inbox_folder_at(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entries directly in the folder whose names do not begin with "."; 0 when it
// cannot be listed.
std::uint64_t visible_entries(const fs::path& folder) {
  std::uint64_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!detail::path_text(it->path().filename()).starts_with('.')) ++n;
  }
  return n;
}

// Pairs of folder name and entry count, in the order of TOP_FOLDERS; a missing folder still
// appears, with 0.
ordered_json folder_counts(const fs::path& content) {
  ordered_json out = ordered_json::array();
  for (std::string_view top : TOP_FOLDERS) out.push_back(ordered_json::array({top, visible_entries(content / top)}));
  return out;
}

// Unlike the inbox list, this keeps names that begin with "." and leaves them in directory order.
ordered_json waiting_names(const fs::path& content) {
  ordered_json out = ordered_json::array();
  std::error_code ec;
  for (fs::directory_iterator it(content / "Mods" / "waiting", ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(detail::path_text(it->path().filename()));
  }
  return out;
}

// Pairs of file name and size, sorted by name. The extension is compared without letter case, so
// "Bus.ZIP" is included.
ordered_json archive_sizes(const fs::path& content) {
  std::vector<std::pair<std::string, std::uint64_t>> zips;
  std::error_code ec;
  for (fs::directory_iterator it(content / "Archives", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!ruvo_cfg::equals_ascii_nocase(p.extension().native(), ".zip")) continue;
    std::error_code size_ec;
    const std::uintmax_t size = fs::file_size(p, size_ec);
    // An entry whose size cannot be read stays in the list with size 0.
    zips.emplace_back(detail::path_text(p.filename()), size_ec ? 0 : static_cast<std::uint64_t>(size));
  }
  std::sort(zips.begin(), zips.end());
  ordered_json out = ordered_json::array();
  for (const auto& [name, size] : zips) out.push_back(ordered_json::array({name, size}));
  return out;
}

// Starts from an explicit array so that an empty list is written as [] and not as null.
template <class List, class F>
ordered_json json_list(const List& list, F&& one) {
  ordered_json out = ordered_json::array();
  for (const auto& item : list) out.push_back(one(item));
  return out;
}

}  // namespace

std::vector<fs::path> inbox_entries(const fs::path& content_dir) {
  // Entries of Mods that are not things to install. The comparison ignores letter case, so
  // "Installed" is skipped too; without this list, folders such as "installed" or "disabled" would
  // pass the folder test below and be installed as mods.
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
    // Folders count under any remaining name; files need one of the three archive extensions,
    // already lower-cased.
    if (inbox_folder_at(p) || ext == ".zip" || ext == ".7z" || ext == ".rar") out.push_back(p);
  }
  // Directory order is unspecified, so sorting gives a repeatable order for both the page and the
  // installs. It compares raw path text, which puts "B" before "a".
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return out;
}

// Installs one source after another on the calling thread and returns the final progress of each,
// in the same order. Without a content folder the result is empty, just as with an empty inbox.
std::vector<Progress> install_inbox_blocking() {
  const auto content = content_dir();
  if (!content) return {};
  const std::vector<fs::path> entries = inbox_entries(*content);
  auto game = root();
  // A missing game folder does not stop the run; the installs then receive no game path.
  const std::optional<fs::path> game_dir = game ? std::optional<fs::path>(*game) : std::nullopt;
  // Taken before any install: an add-on whose bus comes with this inbox waits
  // for the next call or poll.
  const std::vector<fs::path> waiting = waiting_ready(*content, game_dir);
  // Inbox entries go first, followed by the waiting items that were ready before the run began.
  std::vector<fs::path> sources = entries;
  sources.insert(sources.end(), waiting.begin(), waiting.end());
  std::vector<Progress> out;
  for (const fs::path& source : sources) {
    const auto job = start(*content, game_dir, source, InstallMode::Auto, true);
    Progress last = job->snapshot();
    // Polls every 50 ms and has no time limit, so the next source starts only once this job
    // reports that it has finished.
    while (!last.finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      last = job->snapshot();
    }
    out.push_back(std::move(last));
  }
  return out;
}

// Fails only when there is no content folder; other gaps show up as empty lists or zeros in the
// answer. The call is not purely a read: it cleans up stale data, and mods::list may save the
// registry.
ruvo_cfg::Result<ordered_json> mods_status() {
  const std::optional<fs::path> content = content_dir();
  if (!content) return ruvo_cfg::fail(tr("no game binary configured, so no content folder"));
  // Runs before anything is listed or measured, so the counts, sizes and free space below describe
  // the state after the clean-up.
  const std::vector<std::string> cleaned = cleanup_stale(data_dir(), content);
  const hof_sync::Offers hofs = hof_sync::offers();
  const std::vector<fs::path> inbox = inbox_entries(*content);
  // The braced values are evaluated from top to bottom, and ordered_json keeps the keys in that
  // order. Free space that cannot be determined is reported as 0, which looks the same as a full
  // disk.
  return ordered_json{
      {"content_dir", detail::path_text(*content)},
      {"folders", folder_counts(*content)},
      {"inbox", detail::path_text(*content / "Mods")},
      {"inbox_items", json_list(inbox, [](const fs::path& p) { return detail::path_text(p.filename()); })},
      {"waiting", waiting_names(*content)},
      {"archives", archive_sizes(*content)},
      {"free_bytes", free_space(*content).value_or(0)},
      {"cleaned", cleaned},
      {"jobs", json_list(jobs(), [](const Progress& p) { return to_json(p); })},
      {"hof_warnings", hofs.warnings},
      {"hof_offers", json_list(hofs.offers, [](const hof_sync::MapHofOffer& o) { return hof_sync::to_json(o); })},
      {"installed", json_list(mods::list(*content), [](const mods::Mod& m) { return mods::to_json(m); })},
  };
}

}  // namespace ruvo_launcher_lib::install
