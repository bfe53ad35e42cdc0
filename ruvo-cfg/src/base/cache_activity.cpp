/*
 * Keeps a lock file open in a cache folder and lets a maintenance pass claim that folder without
 * waiting. The descriptor's owner closes it, and with it goes the flock taken through it.
 */
#include "ruvo_cfg/cache_activity.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ruvo_cfg::cache_activity {

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    // Giving up the number here keeps the source's destructor from closing the descriptor a second
    // time.
    other.fd_ = -1;
  }
  return *this;
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<LockFile> open(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(os_error(ec.value()).context(folder.string()));
  const std::filesystem::path file = folder / "cache-use.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error(errno).context(file.string()));
  return LockFile(fd);
}

std::optional<LockFile> maintenance(const std::filesystem::path& folder) {
  auto file = open(folder);
  if (!file) return std::nullopt;
  // LOCK_EX conflicts with shared and exclusive holders alike, and LOCK_NB turns that conflict
  // into an immediate refusal.
  if (::flock(file->fd(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return std::move(*file);
}

}  // namespace ruvo_cfg::cache_activity
