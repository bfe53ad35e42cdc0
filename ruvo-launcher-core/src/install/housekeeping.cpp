// Keeping the content folder in step with what the player does in Mods and
// with installs that were interrupted: add-ons whose bus has arrived, items
// deleted from Mods/installed, staging folders nobody will finish.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "install/pipeline_parts.hpp"
#include "install/texts.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_launcher_lib/install/installed.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"

namespace ruvo_launcher_lib::install {

namespace {

// The answer of lstat: 0 when something is there, else its errno.
int look_at(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
}

bool folder_at(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder itself, not a link to one: what is deleted below it must be the
// launcher's own.
bool own_folder_at(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An item is one entry of Mods/installed: one plain name.
bool plain_item(std::string_view item) {
  return !item.empty() && item != "." && item != ".." && item.find('/') == std::string_view::npos &&
         item.find('\0') == std::string_view::npos;
}

// The entries of a folder, read whole before any of them is changed; empty
// when it cannot be listed, unreadable entries skipped.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

std::vector<std::string> record_lines(const fs::path& record) {
  std::vector<std::string> out;
  auto text = read_if_present(record);
  if (!text || !*text) return out;
  std::string_view rest = **text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = ruvo_cfg::trim(rest.substr(0, lf));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

// Nothing under Mods is moved, Mods itself included.
bool inside_mods(std::string_view rel) {
  return ruvo_cfg::equals_ascii_nocase(rel.substr(0, 5), "mods/") || ruvo_cfg::equals_ascii_nocase(rel, "mods");
}

// Where a path of a deleted item goes: never onto something already there,
// which would have to be deleted; a free name beside it instead.
fs::path free_destination(const fs::path& wanted) {
  fs::path candidate = wanted;
  for (int n = 2; look_at(candidate) == 0; ++n) {
    candidate = wanted.parent_path() / fmt::format("{} ({})", detail::path_text(wanted.filename()), n);
  }
  return candidate;
}

// Moves the item's paths aside; answers those that stay. A path behind a
// link that leads out of the content folder stays too: moving it would take
// files out of wherever the link points.
std::vector<std::string> move_aside(const fs::path& content, const std::string& item,
                                    const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& rel : paths) {
    if (!check_rel(rel) || inside_mods(rel)) continue;
    const std::size_t slash = rel.rfind('/');
    if (detail::link_leading_out(content, slash == std::string::npos ? std::string() : rel.substr(0, slash))) {
      kept.push_back(rel);
      continue;
    }
    const fs::path from = content / rel;
    if (look_at(from) != 0) continue;
    const fs::path to = free_destination(content / "Mods" / "uninstalled" / item / rel);
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::rename(from, to, ec);
    if (ec) kept.push_back(rel);
  }
  return kept;
}

// A decimal number with an optional leading "+"; 0 for anything else.
template <class T>
T number_or_zero(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : T{0};
}

bool stale_staging(std::string_view name, const ActiveJobs& active) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) return true;
  const auto pid = number_or_zero<std::uint32_t>(name.substr(0, dash));
  const auto job = number_or_zero<std::uint64_t>(name.substr(dash + 1));
  if (pid == 0) return true;
  if (pid == static_cast<std::uint32_t>(::getpid())) {
    // A job numbered from `next_id` on started after the look at the table.
    return job < active.next_id && std::find(active.ids.begin(), active.ids.end(), job) == active.ids.end();
  }
  return pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
         !pid_alive(static_cast<std::int32_t>(pid));
}

}  // namespace

std::vector<fs::path> waiting_ready(const fs::path& content_dir, const std::optional<fs::path>& game_dir) {
  const Installed installed{content_dir, game_dir};
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(content_dir / "Mods" / "waiting", ec), end; !ec && it != end; it.increment(ec)) {
    if (!folder_at(it->path())) continue;
    std::error_code list_ec;
    bool any = false;
    bool all = true;
    for (fs::directory_iterator bus(it->path() / "Vehicles", list_ec), last; !list_ec && bus != last;
         bus.increment(list_ec)) {
      any = true;
      if (!installed.vehicle(detail::path_text(bus->path().filename()))) {
        all = false;
        break;
      }
    }
    if (any && all && !list_ec) out.push_back(it->path());
  }
  return out;
}

std::vector<std::string> uninstall_removed(const fs::path& content_dir) {
  const fs::path records = content_dir / "Mods" / ".installed-records";
  if (!folder_at(records)) return {};
  // Held while moving, so a job started meanwhile waits queued; taken only
  // when free at once, so the poll never waits behind an install.
  std::unique_lock running(RUNNING, std::try_to_lock);
  if (!running.owns_lock() || any_active()) return {};
  // Nor while another launcher changes the mods; the next poll looks again.
  const ContentLock changing(content_dir, std::chrono::milliseconds(0));
  if (!changing.held()) return {};
  std::vector<std::string> out;
  for (const fs::path& record : entries_of(records)) {
    const std::string file = detail::path_text(record.filename());
    if (!file.ends_with(".txt")) continue;
    const std::string item = file.substr(0, file.size() - 4);
    // Only "not there" means deleted: a file where Mods/installed should be,
    // or any other failure to look, leaves the item alone.
    if (!plain_item(item) || look_at(content_dir / "Mods" / "installed" / item) != ENOENT) continue;
    const std::vector<std::string> kept = move_aside(content_dir, item, record_lines(record));
    std::error_code ignored;
    if (kept.empty()) {
      fs::remove(record, ignored);
      out.push_back(item);
      continue;
    }
    std::string text;
    for (const std::string& rel : kept) text += rel + "\n";
    (void)write_replacing(record, text);
  }
  return out;
}

std::vector<std::string> cleanup_stale(const fs::path& data_dir, const std::optional<fs::path>& content_dir) {
  std::vector<std::string> lines;
  std::error_code ec;
  const fs::path unzip = data_dir / "unzip";
  if (look_at(unzip) == 0) {
    const std::uint64_t bytes = tree_size(unzip);
    fs::remove_all(unzip, ec);
    if (!ec) {
      lines.push_back(tr_holes("removed {} of unpacked files an earlier install left in {}", {gb(bytes), detail::path_text(unzip)}));
    }
  }
  if (!content_dir) return lines;
  // A removal a killed launcher left half done is settled under the content
  // lock (which does it); only looked for, so nothing is created otherwise.
  if (look_at(*content_dir / "Mods" / ".removing") == 0) {
    const ContentLock settling(*content_dir, std::chrono::milliseconds(0));
  }
  const fs::path staging = *content_dir / ".install-staging";
  if (!own_folder_at(staging)) return lines;
  const std::vector<fs::path> entries = entries_of(staging);
  const ActiveJobs active = active_jobs();
  std::optional<ContentLock> placing;
  for (const fs::path& entry : entries) {
    if (!stale_staging(detail::path_text(entry.filename()), active)) continue;
    // An install killed after its files were placed left a note of the rest;
    // it is done under the content lock, or left for a later clean-up.
    if (look_at(entry / "finish.json") == 0) {
      if (!placing) placing.emplace(*content_dir, std::chrono::milliseconds(0));
      if (!placing->held()) continue;
      if (auto line = pipeline_parts::finish_interrupted(entry, *content_dir)) lines.push_back(std::move(*line));
    }
    const std::uint64_t bytes = tree_size(entry);
    std::error_code removed;
    // remove_all takes a link away as a link: what it points to stays.
    fs::remove_all(entry, removed);
    if (!removed) {
      lines.push_back(tr_holes("removed {} of partial files of an interrupted install ({})", {gb(bytes), detail::path_text(entry)}));
    }
  }
  std::error_code ignored;
  fs::remove(staging, ignored);
  return lines;
}

}  // namespace ruvo_launcher_lib::install
