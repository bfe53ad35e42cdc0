/*
 * Creates a file with its full contents in one step and never over an existing one. The bytes go
 * to a temporary file, are synced, and only then get the target name; the result is true when
 * placed, false when the name was taken.
 */
#include "ruvo_launcher_lib/base/new_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "ruvo_cfg/write_all.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;

ruvo_cfg::Error new_file_error(const fs::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(path.string());
}

// Moves `from` to `to` unless `to` exists: EEXIST when it does. A file system
// without the no-replace rename gets a hard link, which never replaces either.
int move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

ruvo_cfg::Result<bool> place_new_file(const fs::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  // The same folder keeps both names on one file system, which rename and link need. Process id
  // and counter keep simultaneous callers apart.
  const fs::path temporary =
      target.parent_path() / fmt::format(".{}.{}-{}.new", target.filename().string(), ::getpid(), counter++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ruvo_cfg::fail(new_file_error(temporary, errno));
  const bool written = ruvo_cfg::write_all(fd, bytes) && ::fsync(fd) == 0;
  // Saved at once because close may overwrite errno.
  const int write_errno = errno;
  // close comes first in the condition so that it runs even after a failed write.
  if (::close(fd) != 0 || !written) {
    const int e = written ? errno : write_errno;
    ::unlink(temporary.c_str());
    return ruvo_cfg::fail(new_file_error(temporary, e));
  }
  const int moved = move_without_replacing(temporary, target);
  if (moved == 0) return true;
  ::unlink(temporary.c_str());
  if (moved == EEXIST) return false;
  return ruvo_cfg::fail(new_file_error(target, moved));
}

}  // namespace ruvo_launcher_lib
