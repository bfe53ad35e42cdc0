/*
 * Wraps the system's file calls so that a failure comes back as an error with the path in it.
 * Reading checks the type on the open descriptor, so the file checked is the file read. Writing
 * unlinks the old entry, creates a new file and reports success only after flush and close. The
 * functions share no state and take no lock.
 */
#include "player/input_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/write_all.hpp"

namespace ruvo_launcher_lib::input_profiles::files {

ruvo_cfg::Error system_error(const std::filesystem::path& path, int err) {
  return ruvo_cfg::Error(
      fmt::format("{}: {}", ruvo_launcher_lib::detail::path_text(path), std::generic_category().message(err)));
}

ruvo_cfg::Result<std::string> read_regular(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe in a file's place cannot hold the switch.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ruvo_cfg::fail(system_error(path, errno));
  // Zeroed, so that the S_ISDIR test below is false when fstat itself fails.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    return ruvo_cfg::fail(system_error(path, S_ISDIR(st.st_mode) ? EISDIR : (err ? err : EINVAL)));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return ruvo_cfg::fail(system_error(path, err));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

ruvo_cfg::Result<void> write_fresh(const std::filesystem::path& path, std::string_view bytes,
                                   const std::optional<timespec>& mtime) {
  ::unlink(path.c_str());
  // The unlink above goes unchecked: an entry it could not remove, such as a folder, shows here as
  // EEXIST.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ruvo_cfg::fail(system_error(path, errno));
  auto written = ruvo_cfg::write_all(fd, bytes);
  // EIO only makes the next steps skip; the error answered is the one from write_all.
  int err = written ? 0 : EIO;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err && mtime) {
    // The first slot is the access time, left as it is. The times are set after the writing, which
    // would change them again.
    const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
    if (::futimens(fd, times) != 0) err = errno;
  }
  // Reached on every path after the open; an earlier error takes precedence over one from the
  // close.
  if (::close(fd) != 0 && !err) err = errno;
  if (!written) return ruvo_cfg::fail(written.error().context(ruvo_launcher_lib::detail::path_text(path)));
  if (err) return ruvo_cfg::fail(system_error(path, err));
  return {};
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::optional<timespec> regular_mtime(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mtim;
}

}  // namespace ruvo_launcher_lib::input_profiles::files
