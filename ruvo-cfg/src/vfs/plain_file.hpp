// Whole-file reads and writes on the real file system, for the launcher's own
// small files (not game content, which goes through vfs). Internal to ruvo_cfg.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg::detail {

inline Error file_error(const std::filesystem::path& path, int errnum) {
  return os_error(errnum).context(path.string());
}

// The whole file; a folder or anything else that cannot be read is an error.
inline Result<std::string> read_plain_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(file_error(path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(file_error(path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace ruvo_cfg::detail
