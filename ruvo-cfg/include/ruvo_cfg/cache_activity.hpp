// The maintenance lock: an advisory whole-file lock on "cache-use.lock" that
// engines hold while they use the caches. A clean-up takes it exclusively and
// never waits for it.
#pragma once

#include <filesystem>
#include <optional>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg::cache_activity {

// The open lock file; closing it releases any lock taken through it.
class LockFile {
 public:
  explicit LockFile(int fd) : fd_(fd) {}
  LockFile(LockFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens (creating the folder and the file when missing, never truncating)
// folder/"cache-use.lock" for reading and writing.
Result<LockFile> open(const std::filesystem::path& folder);

// The lock file holding an exclusive lock, or none when anyone else holds a
// lock on it or anything fails.
std::optional<LockFile> maintenance(const std::filesystem::path& folder);

}  // namespace ruvo_cfg::cache_activity
