/*
 * Lists one folder for a folder or archive chooser: its subfolders, its archives if asked for, and
 * the parent to go up to. Without a usable path it begins at a starting folder found by probing
 * the device and the environment. Names pass through lossy_utf8, because file names may hold bytes
 * that JSON text cannot.
 */
#include "ruvo_launcher_api/list_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Follows symbolic links, unlike the listing below, so a starting folder that is itself a link
// still counts.
bool is_folder(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Phone storage is tried before the environment variables, and "/" is the last resort, so there is
// always some folder to list.
std::string starting_folder() {
  for (const char* phone : {"/storage/emulated/0", "/sdcard"}) {
    if (is_folder(phone)) return phone;
  }
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (const char* value = std::getenv(name)) return value;
  }
  return "/";
}

// Only ASCII letters are lowered, so "MOD.ZIP" matches ".zip" and the bytes of other characters
// stay as they are.
bool is_archive(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.ends_with(".zip") || lower.ends_with(".7z") || lower.ends_with(".rar");
}

}  // namespace

Answer<json> list_dir(const std::optional<std::string>& path, bool archives) {
  // The trimmed text only decides whether a path was given; a path with blanks around it is opened
  // exactly as sent.
  const std::string folder =
      path && !ruvo_cfg::trim(*path).empty() ? *path : starting_folder();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return tl::unexpected(fmt::format("{}: {}", lossy_utf8(folder), err(std::error_code(errno, std::generic_category()))));
  }

  std::vector<std::string> dirs;
  std::vector<std::string> files;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    // Skips hidden entries, and with them "." and "..".
    if (name.empty() || name.front() == '.') continue;
    struct stat st {};
    // Links are not followed, so a link to a folder does not appear among the folders. An entry
    // that cannot be examined, for instance because it was just deleted, is left out instead of
    // failing the whole listing.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      dirs.push_back(lossy_utf8(name));
    } else if (archives && is_archive(name)) {
      files.push_back(lossy_utf8(name));
    }
  }
  ::closedir(dir);
  std::stable_sort(dirs.begin(), dirs.end());
  std::stable_sort(files.begin(), files.end());

  // The path without its last component; a trailing "/" names no component,
  // and neither does a trailing "/." (it names the folder before it).
  std::string trimmed = folder;
  // One cut can expose another, so this repeats until nothing changes: "/a/b/./" becomes "/a/b/.",
  // then "/a/b/", then "/a/b". The size checks keep a lone "/".
  for (bool cut = true; cut;) {
    cut = false;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) {
      trimmed.pop_back();
      cut = true;
    }
    if (trimmed.size() > 1 && trimmed.ends_with("/.")) {
      trimmed.pop_back();
      cut = true;
    }
  }
  const fs::path listed(trimmed);
  // The root has no relative part and gets a null parent, which tells the caller that there is no
  // way further up; "/home" gets "/".
  const json parent = listed.relative_path().empty() ? json(nullptr) : json(path_text(listed.parent_path()));
  return json{{"path", lossy_utf8(folder)}, {"parent", parent}, {"dirs", dirs}, {"files", files}};
}

}  // namespace ruvo_launcher_api
