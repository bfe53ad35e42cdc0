/*
 * Merges what several content roots hold under one folder name, ignoring ASCII letter case. Both
 * merged searches go through the roots in order, expand each root to its spellings of the folder
 * and list those places through the vfs. For folders, paths with one name are gathered in one
 * record; for entries, the first path with a name keeps it. The overloads without roots take them
 * from bases(). tree_signature sums up a tree on the real file system, and log_empty writes down
 * where a search looked.
 */
#include "ruvo_launcher_lib/content/merged.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace ruvo_launcher_lib {

namespace {

std::uint64_t time_ns(const struct timespec& t) {
  // A time before 1970 or with nanoseconds out of range counts as 0, the oldest; 2 s and 5 ns give
  // 2000000005.
  if (t.tv_sec < 0 || t.tv_nsec < 0 || t.tv_nsec >= 1000000000L) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(t.tv_nsec);
}

// The directory is opened directly only after the vfs listing failed, to get an errno that tells
// why.
std::string describe(const fs::path& place) {
  if (auto entries = ruvo_cfg::vfs::list_dir(place)) {
    return fmt::format("{} ({} entries)", detail::path_text(place), entries->size());
  }
  std::string reason = "not a folder";
  if (DIR* dir = ::opendir(place.c_str())) {
    ::closedir(dir);
  } else {
    reason = ruvo_cfg::os_error(errno).message;
  }
  return fmt::format("{} (cannot be read: {})", detail::path_text(place), reason);
}

}  // namespace

std::vector<MergedFolder> merged_folders(std::string_view folder) { return merged_folders(bases(), folder); }

std::vector<MergedFolder> merged_folders(std::span<const fs::path> roots, std::string_view folder) {
  std::vector<MergedFolder> records;
  std::unordered_map<std::string, std::size_t> by_key;  // key -> its record
  for (const fs::path& base : roots) {
    // Every spelling the root has ("maps", "Maps", "MAPS"): a copied
    // installation keeps the case of the disk it came from.
    std::vector<fs::path> subfolders;
    for (const fs::path& place : ruvo_cfg::walk::spellings(base, folder)) {
      auto entries = ruvo_cfg::vfs::list_dir(place);
      if (!entries) continue;
      for (const auto& e : *entries) {
        if (e.is_dir) subfolders.push_back(place / e.name);
      }
    }
    // Sorting inside one root makes the order of the paths independent of the listing, while paths
    // of an earlier root still come before those of a later one.
    std::sort(subfolders.begin(), subfolders.end());
    for (fs::path& path : subfolders) {
      std::string name = detail::path_text(path.filename());
      if (name.starts_with('.')) continue;
      // The map holds an index, not a pointer, because records may move as the vector grows. With
      // "Berlin" in the first root and "berlin" in the second, the result is one record named
      // "Berlin" with two paths.
      auto [at, fresh] = by_key.try_emplace(detail::ascii_lower(name), records.size());
      if (fresh) {
        records.push_back(MergedFolder{std::move(name), {std::move(path)}});
      } else {
        records[at->second].paths.push_back(std::move(path));
      }
    }
  }
  // This has to come last: it moves the records, and the indexes in by_key no longer fit them.
  std::sort(records.begin(), records.end(), [](const MergedFolder& a, const MergedFolder& b) {
    return detail::ascii_lower(a.name) < detail::ascii_lower(b.name);
  });
  return records;
}

std::vector<fs::path> merged_entries(std::string_view folder) { return merged_entries(bases(), folder); }

std::vector<fs::path> merged_entries(std::span<const fs::path> roots, std::string_view folder) {
  std::vector<fs::path> out;
  std::unordered_set<std::string> taken;
  for (const fs::path& base : roots) {
    for (const fs::path& place : ruvo_cfg::walk::spellings(base, folder)) {
      auto entries = ruvo_cfg::vfs::list_dir(place);
      if (!entries) continue;
      for (const auto& e : *entries) {
        // An earlier root hides the same name in later ones: "A.cfg" in the first keeps out
        // "a.cfg" in the second. Only the key is converted and lowered; the path keeps the name as
        // listed.
        if (taken.insert(detail::ascii_lower(detail::lossy_utf8(e.name))).second) out.push_back(place / e.name);
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Adds up file sizes and counts and keeps the newest time. Links are measured themselves and not
// followed, so a link back up the tree cannot cause an endless walk. What cannot be read is passed
// over, and a missing path gives the default signature.
TreeSignature tree_signature(const fs::path& path) {
  TreeSignature total;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return total;
  total.newest_ns = time_ns(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) return TreeSignature{static_cast<std::uint64_t>(st.st_size), total.newest_ns, 1};
  // An explicit stack: a deep tree must not exhaust the thread's stack.
  std::vector<fs::path> folders{path};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const fs::path child = folder / name;
      struct stat cs {};
      if (::lstat(child.c_str(), &cs) != 0) continue;
      // Folder times count too, so a deleted file shows even when the files left are all older.
      total.newest_ns = std::max(total.newest_ns, time_ns(cs.st_mtim));
      if (S_ISDIR(cs.st_mode)) {
        folders.push_back(child);
      } else {
        total.size += static_cast<std::uint64_t>(cs.st_size);
        total.files += 1;
      }
    }
    ::closedir(dir);
  }
  return total;
}

// Splits off a leading number so that "9a" gives 9 and "10b" gives 10, which plain text order
// would put the other way round. Text without leading digits, or with a number beyond 64 bits,
// gets the largest value.
NaturalKey natural_key(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::uint64_t number = UINT64_MAX;
  if (digits > 0) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, number);
    if (ec != std::errc() || end != text.data() + digits) number = UINT64_MAX;
  }
  return {number, detail::ascii_lower(text)};
}

void log_empty(std::string_view folder, std::string_view kind) {
  std::string places;
  for (const fs::path& root : bases()) {
    for (const fs::path& place : ruvo_cfg::walk::spellings(root, folder)) {
      if (!places.empty()) places += ", ";
      places += describe(place);
    }
  }
  if (places.empty()) places = "no folder (no RUVO 2 folder and no content folder)";
  log_line(fmt::format("{}: nothing with a {} found in {}", folder, kind, places));
}

}  // namespace ruvo_launcher_lib
