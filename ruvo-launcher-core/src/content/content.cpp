#include "ruvo_launcher_lib/content/content.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/content_folder.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/install/housekeeping.hpp"
#include "ruvo_platform/updater/install.hpp"

namespace ruvo_launcher_lib {

namespace {

std::mutex register_lock;
bool registered = false;

// Folders beside the engine that took a test write once. The content folder is
// looked up on every poll; probing again each time would write and delete a
// file every few seconds. A folder that failed is probed again next time.
std::mutex writable_lock;
std::set<fs::path> found_writable;

// Whether the folder beside the engine can take the launcher's content.
bool usable_beside_engine(const fs::path& candidate) {
  if (ruvo_cfg::is_programs_folder(candidate)) return false;
  {
    std::lock_guard hold(writable_lock);
    if (found_writable.count(candidate) != 0) return true;
  }
  struct stat st {};
  if (::stat(candidate.c_str(), &st) != 0) {
    std::error_code ec;
    fs::create_directories(candidate, ec);
    if (ec) return false;
  }
  if (!ruvo_cfg::is_writable(candidate)) return false;
  std::lock_guard hold(writable_lock);
  found_writable.insert(candidate);
  return true;
}

std::optional<fs::path> choose_content_dir() {
  if (auto given = ruvo_cfg::flags::current_path(ruvo_cfg::flags::RUVO_CONTENT)) return given;
  auto program = find_game(load_config_raw().game);
  if (!program) return std::nullopt;
  auto candidate = ruvo_cfg::content_folder_of_program(*program);
  if (!candidate) return std::nullopt;
  if (usable_beside_engine(*candidate)) return candidate;
  return data_dir() / "content";
}

std::optional<fs::path> stored_root() { return find_root(load_config_raw().root); }

// Content folders found to be the original installation, each said once.
std::mutex clash_lock;
std::set<fs::path> clashes_said;

bool same_folder(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The launcher's temporary files left by writers that were ended on the way
// (a full disk, a kill): in the data folder and its own folders, and those of
// the root marker in the home folder.
void remove_temporaries() {
  const fs::path data = data_dir();
  for (const fs::path& folder : {data, data / "instances", data / "graphics_profiles", data / "cache", data / "Inputs"}) {
    for (const std::string& name : remove_stale_temporaries(folder)) {
      log_line(fmt::format("cleanup: removed the temporary file {}", detail::path_text(folder / name)));
    }
  }
  for (const std::string& name : remove_stale_temporaries(home(), ".kelvara-root")) {
    log_line(fmt::format("cleanup: removed the temporary file {}", detail::path_text(home() / name)));
  }
}

bool is_zip_file(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return detail::ascii_lower(p.extension().native()) == ".zip";
}

// The mounted archives inside content/"Archives" (in any letter case) whose
// file still exists, by path.
std::vector<fs::path> archive_roots(const fs::path& content) {
  const std::vector<fs::path> folders = ruvo_cfg::walk::spellings(content, "Archives");
  std::vector<fs::path> out;
  for (const auto& archive : ruvo_cfg::vfs::mounts()) {
    const fs::path& p = archive->path();
    const bool ours = std::any_of(folders.begin(), folders.end(),
                                  [&](const fs::path& folder) { return detail::starts_with_components(p, folder); });
    struct stat st {};
    if (ours && ::stat(p.c_str(), &st) == 0) out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::optional<fs::path> content_dir() {
  std::optional<fs::path> folder = choose_content_dir();
  if (!folder) return std::nullopt;
  if (!read_only_content(*folder)) (void)ruvo_cfg::ensure_content_layout(*folder);
  {
    // Concurrent first callers wait here until the one registration is done.
    std::lock_guard hold(register_lock);
    if (!registered) {
      ruvo_cfg::add_content_root(*folder);
      mount_archives(*folder);
      registered = true;
    }
  }
  if (auto game = stored_root()) ruvo_cfg::add_content_root(*game);
  return folder;
}

void mount_archives(const fs::path& content) {
  std::vector<fs::path> found;
  for (const fs::path& folder : ruvo_cfg::walk::spellings(content, "Archives")) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (is_zip_file(it->path())) found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end());
  const auto mounted = ruvo_cfg::vfs::mounts();
  for (const fs::path& zip : found) {
    const bool known = std::any_of(mounted.begin(), mounted.end(),
                                   [&](const auto& a) { return ruvo_cfg::paths_equal(a->path(), zip); });
    if (!known) mount_archive(zip);
  }
}

void mount_archive(const fs::path& zip) {
  auto mounted = ruvo_cfg::vfs::mount_zip(zip);
  if (!mounted) {
    log_line(fmt::format("archive {}: {}", detail::path_text(zip), ruvo_cfg::err(mounted.error())));
    return;
  }
  if (auto game = stored_root()) {
    ruvo_cfg::add_content_root_before(zip, *game);
  } else {
    ruvo_cfg::add_content_root(zip);
  }
}

std::vector<fs::path> bases() {
  std::vector<fs::path> out;
  if (auto content = content_dir()) {
    mount_archives(*content);
    out.push_back(*content);
    for (fs::path& archive : archive_roots(*content)) out.push_back(std::move(archive));
  }
  if (auto game = root()) out.push_back(std::move(*game));
  return out;
}

bool in_content(const fs::path& path) {
  auto content = content_dir();
  return content && detail::starts_with_components(path, *content);
}

ruvo_cfg::Result<fs::path> resolve_content(std::string_view game_path) {
  auto game = root();
  if (!game) return ruvo_cfg::fail(game.error());
  for (const fs::path& base : bases()) {
    if (base.native() == game->native() || ruvo_cfg::paths_equal(base, *game)) continue;
    fs::path found = ruvo_cfg::resolve_path(base, game_path);
    if (ruvo_cfg::vfs::exists(found)) return found;
  }
  return ruvo_cfg::resolve_path(*game, game_path);
}

bool read_only_content(const fs::path& content) {
  const auto game = stored_root();
  if (!game || !same_folder(content, *game)) return false;
  std::lock_guard hold(clash_lock);
  if (clashes_said.insert(content).second) {
    log_line(fmt::format("content: the content folder {} is the original RUVO 2 installation; the launcher reads it "
                         "but writes nothing there (set RUVO_CONTENT to a folder of its own)",
                         detail::path_text(content)));
  }
  return true;
}

void cleanup() {
  // An update killed while it exchanged the program's files: the folder holds
  // one whole version again before anything else runs.
  ruvo_platform::updater::recover_exchange();
  remove_temporaries();
  // The original installation used as the content folder is never cleaned.
  std::optional<fs::path> content = content_dir();
  if (content && read_only_content(*content)) content.reset();
  for (const std::string& note : install::cleanup_stale(data_dir(), content)) {
    log_line("cleanup: " + note);
  }
}

void reset_registration_for_tests() {
  {
    std::lock_guard hold(writable_lock);
    found_writable.clear();
  }
  {
    std::lock_guard hold(clash_lock);
    clashes_said.clear();
  }
  std::lock_guard hold(register_lock);
  registered = false;
}

}  // namespace ruvo_launcher_lib
