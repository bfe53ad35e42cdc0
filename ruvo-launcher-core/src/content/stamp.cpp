/*
 * Turns paths and their file metadata into 64-bit stamps, so that a change can be noticed without
 * reading file contents. The stamp functions feed a StampHasher with the paths in the order given,
 * so that order is part of the stamp. For a path inside an archive, the metadata of the archive is
 * used. A failed read is not reported to the caller but goes into the hash as zeros or is left
 * out.
 */
#include "ruvo_launcher_lib/content/stamp.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "base/path_text.hpp"
#include "ruvo_cfg/zip.hpp"

namespace ruvo_launcher_lib::index {

namespace {

// Nanoseconds since 1970, or 0 for a time before it or an invalid one.
std::uint64_t time_ns(const struct timespec& t) {
  if (t.tv_sec < 0 || t.tv_nsec < 0 || t.tv_nsec >= 1000000000L) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(t.tv_nsec);
}

// The file whose metadata stands for the path: the archive holding it, if any.
fs::path metadata_target(const fs::path& path) {
  if (auto archive = ruvo_cfg::vfs::archive_of(path)) return *archive;
  return path;
}

using Triple = std::tuple<std::string, std::uint64_t, std::uint64_t>;

// (name, time, size) of every entry of the folder on the real file system;
// none when it cannot be listed.
std::optional<std::vector<Triple>> listing(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<Triple> out;
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry that cannot be examined still counts by its name, with time and size 0. A link is
    // measured itself, not its target.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      out.emplace_back(ruvo_launcher_lib::detail::lossy_utf8(name), 0, 0);
      continue;
    }
    // The size a file system reports for a folder says nothing of its content, so 0 is used.
    const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    out.emplace_back(ruvo_launcher_lib::detail::lossy_utf8(name), time_ns(st.st_mtim), size);
  }
  ::closedir(dir);
  return out;
}

}  // namespace

// Follows links, and gives 0 for a path that cannot be read, the same as for a time before 1970.
std::uint64_t mtime_ns(const fs::path& path) {
  struct stat st {};
  if (::stat(metadata_target(path).c_str(), &st) != 0) return 0;
  return time_ns(st.st_mtim);
}

std::uint64_t deps_stamp(std::span<const fs::path> paths) {
  StampHasher h;
  for (const fs::path& p : paths) {
    h.write_path(p);
    h.write_u64(mtime_ns(p));
  }
  return h.finish();
}

std::uint64_t files_stamp(std::span<const fs::path> paths) {
  StampHasher h;
  for (const fs::path& p : paths) {
    h.write_path(p);
    struct stat st {};
    const bool known = ::stat(metadata_target(p).c_str(), &st) == 0;
    // A 1 or 0 goes in front of each value, so a file that is missing hashes differently from one
    // whose size or time is 0. The seconds are signed, which keeps times before 1970 apart.
    if (known && st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1000000000L) {
      h.write_u64(1);
      h.write_i64(static_cast<std::int64_t>(st.st_mtim.tv_sec));
      h.write_u32(static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    } else {
      h.write_u64(0);
    }
    if (known) {
      h.write_u64(1);
      h.write_u64(static_cast<std::uint64_t>(st.st_size));
    } else {
      h.write_u64(0);
    }
  }
  return h.finish();
}

std::uint64_t folder_stamp(std::span<const fs::path> folders) {
  StampHasher h;
  for (const fs::path& folder : folders) {
    h.write_path(folder);
    h.write_u64(mtime_ns(folder));
    auto entries = listing(folder);
    // A folder that cannot be listed adds no count, while an empty one adds a count of 0.
    if (!entries) continue;
    // readdir gives no fixed order; without sorting, an unchanged folder could get a new stamp.
    std::sort(entries->begin(), entries->end());
    h.write_u64(entries->size());
    for (const auto& [name, time, size] : *entries) {
      h.write_str(name);
      h.write_u64(time);
      h.write_u64(size);
    }
  }
  return h.finish();
}

// The two values are hashed in turn, so callers have to pass them in the same order each time.
std::uint64_t combine(std::uint64_t a, std::uint64_t b) {
  StampHasher h;
  h.write_u64(a);
  h.write_u64(b);
  return h.finish();
}

}  // namespace ruvo_launcher_lib::index
