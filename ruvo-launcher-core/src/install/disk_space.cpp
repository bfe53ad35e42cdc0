/*
 * Works out how much disk space an install needs, how much there is, and where it unpacks. The
 * need is the size plus a reserve; the free amount is asked of the nearest existing folder,
 * through statvfs or a probe set by tests. The check during unpacking compares that amount with
 * the bare floor, and an amount that cannot be found out does not stop the work.
 */
#include "ruvo_launcher_lib/install/disk_space.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1048576ULL;

std::mutex probe_lock;
std::optional<FreeSpaceProbe> test_probe;

std::optional<std::uint64_t> statistics(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
  // of f_frsize.
  return static_cast<std::uint64_t>(st.f_frsize) * static_cast<std::uint64_t>(st.f_bavail);
}

bool exists_here(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// A twentieth of the size, but never less than kRunningFloor, so small installs keep a reserve
// too.
std::uint64_t kept_free(std::uint64_t bytes) { return std::max(bytes / 20, kRunningFloor); }

std::uint64_t needed_for(std::uint64_t bytes) {
  const std::uint64_t margin = kept_free(bytes);
  // Compared by subtraction, since bytes + margin could wrap round to a small number; a sum too
  // large stays at the maximum.
  return margin > std::numeric_limits<std::uint64_t>::max() - bytes ? std::numeric_limits<std::uint64_t>::max()
                                                                    : bytes + margin;
}

// Process 4321 with job 7 gets ".install-staging/4321-7": the process id keeps the equal job
// numbers of two launchers apart.
fs::path staging_dir(const fs::path& content, std::uint64_t job_id) {
  return content / ".install-staging" / fmt::format("{}-{}", ::getpid(), job_id);
}

std::error_code make_staging(const fs::path& folder) {
  std::error_code ec;
  // Another process may clear the parent folder at the same moment, so the attempt is repeated, up
  // to 100 times without a pause. Success leaves at the first return as well, an empty code being
  // neither of the two errors.
  for (int tries = 0; tries < 100; ++tries) {
    ec.clear();
    fs::create_directories(folder, ec);
    // A folder above taken away while the next one was made shows as either
    // of these two; anything else, or a file in the way, is the answer.
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::file_exists) return ec;
    std::error_code look;
    if (fs::is_directory(folder, look)) return {};
  }
  return ec;
}

std::optional<std::uint64_t> free_space(const fs::path& path) {
  // c_str() would end at the NUL, and the answer would be for another path.
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  fs::path at = path;
  // The folder asked about need not exist yet: for /data/a/b with only /data there, the answer is
  // that of /data.
  while (!exists_here(at)) {
    if (!at.has_relative_path() && at.has_root_path()) return std::nullopt;
    fs::path up = at.parent_path();
    if (up.empty() || up == at) {
      // A relative path ran out of parts: the working folder holds it.
      if (at.is_relative() && exists_here(".")) {
        at = ".";
        break;
      }
      return std::nullopt;
    }
    at = std::move(up);
  }
  std::optional<FreeSpaceProbe> probe;
  {
    // The probe is copied under the lock and called after it is released, so it may itself set
    // another probe.
    std::lock_guard hold(probe_lock);
    probe = test_probe;
  }
  return probe ? (*probe)(at) : statistics(at);
}

ruvo_cfg::Result<void> check_space(const fs::path& path) {
  const auto free = free_space(path);
  if (free && *free < kRunningFloor) {
    return ruvo_cfg::fail(trf("the disk is almost full ({free} free) - stopped unpacking and removed the partial files",
                              {{"free", gb(*free)}}));
  }
  return {};
}

std::string gb(std::uint64_t bytes) {
  // Rounded up, so that a single byte shows as 1 KB and 1025 bytes as 2 KB; only 0 shows as 0 KB.
  if (bytes < kMiB) return fmt::format("{} KB", bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
  if (bytes < kRunningFloor) return fmt::format("{:.0f} MB", static_cast<double>(bytes) / static_cast<double>(kMiB));
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(kRunningFloor));
}

// Adds file lengths, not the blocks they take on disk. lstat keeps links from being followed: a
// link counts with its own length, and a loop of links cannot trap the walk. What cannot be read
// adds nothing, and a missing path gives 0.
std::uint64_t tree_size(const fs::path& path) {
  std::uint64_t total = 0;
  std::vector<fs::path> folders;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  folders.push_back(path);
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    // An error ends the listing of this folder only; the folders still on the stack are visited.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(it->path());
      } else {
        total += static_cast<std::uint64_t>(st.st_size);
      }
    }
  }
  return total;
}

void set_free_space_probe_for_tests(std::optional<FreeSpaceProbe> probe) {
  std::lock_guard hold(probe_lock);
  test_probe = std::move(probe);
}

}  // namespace ruvo_launcher_lib::install
