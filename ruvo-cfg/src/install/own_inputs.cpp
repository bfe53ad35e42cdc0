/*
 * Finds which copy of a named file under an Inputs folder is in force, and gives the player an own
 * copy taken from the newest one in other installs. Lookups compare the own file with the one in
 * the running program's content folder by modification time. Adoption gathers candidate content
 * folders, lets newest choose, and hands the winner to place, which copies to a temporary name and
 * then links it to the final one. Failures during adoption are dropped silently, so callers get no
 * word of them.
 */
#include "ruvo_cfg/own_inputs.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "install/discovery_util.hpp"
#include "vfs/plain_file.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg {

namespace {

// The newest regular file among the candidates; on equal times the earlier one.
std::optional<fs::path> newest(const std::vector<fs::path>& candidates) {
  std::optional<fs::path> best;
  fs::file_time_type best_time{};
  for (const auto& c : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(c, ec)) continue;
    auto t = fs::last_write_time(c, ec);
    // The file can vanish or become unreadable after the check above; such a candidate is passed
    // over instead of being compared with a meaningless time.
    if (ec) continue;
    if (!best || t > best_time) {
      best = c;
      best_time = t;
    }
  }
  return best;
}

// Copies a file into a fresh file of our own; nothing that already sits at
// `to` is followed or overwritten.
bool copy_into_new(const fs::path& from, const fs::path& to) {
  auto bytes = detail::read_plain_file(from);
  if (!bytes) return false;
  ::unlink(to.c_str());
  // O_EXCL makes the open fail if something reappears at this name after the unlink, so the bytes
  // only go into a file created here.
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, *bytes).has_value();
  // A write error may only surface on close, and place must not link a copy that is incomplete.
  if (::close(fd) != 0) ok = false;
  return ok;
}

void place(const fs::path& winner, const fs::path& target, std::string_view name) {
  std::error_code ec;
  if (!target.has_parent_path() || !target.has_filename()) return;
  if (fs::exists(target, ec)) return;
  if (winner == target) return;

  // The temporary file sits beside the target because link and rename cannot cross file systems.
  // The process id keeps launchers running at once apart: keyboard.cfg in process 4120 becomes
  // keyboard.cfg.4120.tmp.
  const fs::path folder = target.parent_path();
  const fs::path tmp = folder / fmt::format("{}.{}.tmp", utf::decode_utf8_lossy(name), ::getpid());
  fs::create_directories(folder, ec);
  if (!ec && copy_into_new(winner, tmp)) {
    // A hard link places the copy atomically and never over a copy that
    // another launcher starting at the same time placed first.
    if (::link(tmp.c_str(), target.c_str()) != 0 && errno != EEXIST) {
      ::rename(tmp.c_str(), target.c_str());
    }
  }
  ::unlink(tmp.c_str());
}

}  // namespace

std::optional<fs::path> own_input(std::string_view name) {
  if (flags::RUVO_CONTENT.path()) {
    auto content = content_dir();
    if (!content) return std::nullopt;
    // With the flag set, the own file lives in the content folder itself, and the home folder is
    // not consulted even when no content folder is found.
    return walk::as_on_disk(*content, "Inputs") / name;
  }
  auto home = install_search::home();
  if (!home) return std::nullopt;
  return *home / ".kelvara" / "Inputs" / name;
}

std::optional<fs::path> input_in_use(std::string_view name) { return input_in_use_for(name, running_program()); }

std::optional<fs::path> input_in_use_for(std::string_view name, const std::optional<fs::path>& running) {
  std::vector<fs::path> candidates;
  // The own file goes first, so it wins when both have the same time.
  if (auto own = own_input(name)) candidates.push_back(*own);
  if (auto content = content_dir_for(running)) candidates.push_back(walk::as_on_disk(*content, "Inputs") / name);
  return newest(candidates);
}

// Always returns a path, even when neither file is found, so the result need not exist.
fs::path original_keyboard_cfg(const fs::path& root) {
  if (auto found = detail::resolve_ci(root, "Inputs/keyboard.cfg")) return *found;
  if (auto found = detail::resolve_ci(root, "Inputs/keyboard_reset.cfg")) return *found;
  return walk::as_on_disk(root, "Inputs/keyboard.cfg");
}

void adopt_own_inputs(const std::optional<fs::path>& engine_program) {
  adopt_own_inputs_for(engine_program, running_program());
}

void adopt_own_inputs_for(const std::optional<fs::path>& engine_program, const std::optional<fs::path>& running) {
  // With a content folder given, its Inputs folder is the own one and stays as the user keeps it.
  if (flags::RUVO_CONTENT.path()) return;

  std::optional<fs::path> home_content;
  if (auto home = install_search::home()) home_content = *home / ".kelvara" / "content";
  std::optional<fs::path> anchor;
  if (running) anchor = content_folder_of_program(*running);

  for (std::string_view name : kOwnInputFiles) {
    auto target = own_input(name);
    std::error_code ec;
    // Checked for each name separately, so one missing file is filled in while the others stay
    // untouched.
    if (!target || fs::exists(*target, ec)) continue;

    // The order of the sources only matters between files of equal time, and a folder listed twice
    // does not change the outcome.
    std::vector<fs::path> sources;
    if (auto content = content_dir_for(running)) sources.push_back(*content);
    if (engine_program) {
      if (auto engine_content = content_folder_of_program(*engine_program)) sources.push_back(*engine_content);
    }
    if (home_content) sources.push_back(*home_content);
    if (anchor && anchor->has_parent_path()) {
      auto siblings = sibling_installs(anchor->parent_path());
      sources.insert(sources.end(), siblings.begin(), siblings.end());
    }

    std::vector<fs::path> contestants;
    contestants.reserve(sources.size());
    for (const auto& source : sources) contestants.push_back(walk::as_on_disk(source, "Inputs") / name);
    if (auto winner = newest(contestants)) place(*winner, *target, name);
  }
}

}  // namespace ruvo_cfg
