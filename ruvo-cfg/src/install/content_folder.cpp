/*
 * Decides which folder holds the game's content and creates the layout inside it. The RUVO_CONTENT
 * flag wins; otherwise the folder is derived from the program's location, provided it is writable
 * and not a plain programs folder, and the last choice is a folder under the home folder.
 * ensure_content_layout() can be run again at any time, since it adds what is absent and keeps the
 * files already there. migrate_legacy_data_dir() has to run before the home fallback is used,
 * because that creates .kelvara and an existing target stops the rename.
 */
#include "ruvo_cfg/content_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "install/discovery_util.hpp"
#include "vfs/plain_file.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/install_search.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg {

namespace {

using detail::file_error;

// The link itself is examined, not its target, so a dangling link counts as present.
bool is_absent(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// Writes a file that must not exist yet; one that appears meanwhile is kept.
Result<void> write_new_file(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return fail(file_error(path, errno));
  }
  if (!write_all(fd, text)) {
    // Saved first because close() may overwrite errno.
    int e = errno;
    ::close(fd);
    return fail(file_error(path, e));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return fail(file_error(path, errno));
  return {};
}

Result<void> make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(file_error(folder, ec.value()));
  return {};
}

// The last non-empty component, so that a trailing separator changes nothing.
std::string last_name(const fs::path& folder) {
  // "/Applications/" iterates as "/", "Applications" and an empty part, which gives
  // "Applications".
  std::string last;
  for (const auto& part : folder) {
    if (!part.empty()) last = part.string();
  }
  return last;
}

// A named subfolder holds content when it lists at least one readable entry
// that is not hidden (and, in Mods, not the read-me the launcher writes itself).
bool holds_content(const fs::path& folder, std::string_view name, bool readme_counts) {
  auto sub = detail::resolve_ci(folder, name);
  if (!sub) return false;
  std::error_code ec;
  fs::directory_iterator it(*sub, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::string n = it->path().filename().string();
    if (n.starts_with('.')) continue;
    if (!readme_counts && detail::same_ascii_nocase(n, "README.txt")) continue;
    return true;
  }
  return false;
}

// One entry of the maps folder with a global.cfg in it is enough; letter case is ignored for both
// names.
bool holds_a_map(const fs::path& folder) {
  auto maps = detail::resolve_ci(folder, "maps");
  if (!maps) return false;
  std::error_code ec;
  fs::directory_iterator it(*maps, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    if (detail::resolve_ci(it->path(), "global.cfg")) return true;
  }
  return false;
}

}  // namespace

std::optional<fs::path> running_program() {
  std::error_code ec;
  // Where this link cannot be read the program counts as unknown, and content_dir_for() then has
  // just the flag to go by.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::optional<fs::path> content_dir() { return content_dir_for(running_program()); }

std::optional<fs::path> content_dir_for(const std::optional<fs::path>& program) {
  // A folder given by the flag is returned as it stands, neither created nor probed for writing.
  if (auto given = flags::RUVO_CONTENT.path()) return *given;
  if (!program) return std::nullopt;
  auto candidate = content_folder_of_program(*program);
  if (!candidate) return std::nullopt;
  if (!is_programs_folder(*candidate)) {
    std::error_code ec;
    bool present = fs::exists(*candidate, ec);
    // The folder has to exist before is_writable() can place its probe file in it.
    if (!present) {
      ec.clear();
      fs::create_directories(*candidate, ec);
    }
    // If the folder could not be created or refuses the probe, control falls through to the home
    // folder.
    if (!ec && is_writable(*candidate)) return candidate;
  }
  auto home = install_search::home();
  if (!home) return std::nullopt;
  // The result of creating the layout is dropped, so this path is returned even when the folder
  // could not be made.
  fs::path fallback = *home / ".kelvara" / "content";
  (void)ensure_content_layout(fallback);
  return fallback;
}

std::optional<fs::path> content_folder_of_program(const fs::path& program) {
  fs::path folder = program.parent_path();
  if (folder.empty()) return std::nullopt;
  // A program inside a macOS bundle uses the folder that contains the bundle:
  // /Games/Ruvo.app/Contents/MacOS/ruvo leads three levels up to /Games.
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    for (int up = 0; up < 3; ++up) {
      if (!folder.has_relative_path() || !folder.has_parent_path()) return std::nullopt;
      folder = folder.parent_path();
    }
    if (folder.empty()) return std::nullopt;
  }
  return content_folder_of(folder);
}

// A folder with both Ruvo.exe and maps is an original installation, so the content goes into a
// subfolder and stays apart from the game's own files.
fs::path content_folder_of(const fs::path& folder) {
  if (detail::resolve_ci(folder, "Ruvo.exe") && detail::resolve_ci(folder, "maps")) {
    return folder / kContentSubfolder;
  }
  return folder;
}

// The name alone does not decide. An Applications folder that already holds a map or other content
// is treated as a content folder and stays in use.
bool is_programs_folder(const fs::path& folder) {
  if (!detail::same_ascii_nocase(utf::decode_utf8_lossy(last_name(folder)), "Applications")) return false;
  if (holds_a_map(folder)) return false;
  for (std::string_view sub : {"Vehicles", "Sceneryobjects", "Splines"}) {
    if (holds_content(folder, sub, true)) return false;
  }
  return !holds_content(folder, "Mods", false);
}

// Writes a real byte, because permission bits alone would not reveal a full disk or a read-only
// mount.
bool is_writable(const fs::path& folder) {
  const fs::path probe = folder / kWriteProbe;
  // A link planted under the probe's name must not redirect the write elsewhere.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool wrote = ::write(fd, "x", 1) == 1;
  if (::close(fd) != 0) wrote = false;
  ::unlink(probe.c_str());
  return wrote;
}

Result<void> ensure_content_layout(const fs::path& folder) {
  if (auto made = make_folder(folder); !made) return made;

  // The sound folder once had a singular name; its content moves along.
  {
    // This comes before the layout loop: once "Sounds" exists the rename is no longer taken. If
    // both folders exist, the old one is removed only when empty, so no sounds are lost.
    std::error_code ec;
    const fs::path old_name = folder / "Sound";
    const fs::path new_name = walk::as_on_disk(folder, "Sounds");
    if (fs::is_directory(old_name, ec)) {
      if (is_absent(new_name)) {
        fs::rename(old_name, new_name, ec);
      } else if (fs::is_empty(old_name, ec) && !ec) {
        fs::remove(old_name, ec);
      }
    }
  }

  // A folder already there in another case ("vehicles" in a copied folder)
  // is the game's folder: a second one of the same name would split the content.
  for (std::string_view name : kContentLayout) {
    if (auto made = make_folder(walk::as_on_disk(folder, name)); !made) return made;
  }
  const fs::path mods = folder / "Mods";
  if (auto made = make_folder(mods); !made) return made;
  // Both text files are written only when absent, so a user's edited copy survives later runs.
  if (is_absent(folder / kContentMarker)) {
    if (auto wrote = write_new_file(folder / kContentMarker, kContentMarkerText); !wrote) return wrote;
  }
  if (is_absent(mods / "README.txt")) {
    if (auto wrote = write_new_file(mods / "README.txt", kModsReadmeText); !wrote) return wrote;
  }
  return {};
}

void migrate_legacy_data_dir() {
  auto home = install_search::home();
  if (!home) return;
  static constexpr std::pair<std::string_view, std::string_view> kLegacy[] = {
      {".dunmere", ".kelvara"},
      {".dunmere-root", ".kelvara-root"},
  };
  for (const auto& [old_name, new_name] : kLegacy) {
    std::error_code ec;
    const fs::path from = *home / old_name;
    const fs::path to = *home / new_name;
    // exists() follows links and reports a dangling one as missing, so the link test keeps
    // rename() from replacing it. A failed rename is ignored and leaves the old folder in place.
    if (fs::exists(from, ec) && !fs::exists(to, ec) && !fs::is_symlink(to, ec)) fs::rename(from, to, ec);
  }
}

}  // namespace ruvo_cfg
