#include "ruvo_cfg/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace ruvo_cfg {

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) {
      errno = EIO;  // callers that kept a bool still read errno
      return fail(os_error(EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace ruvo_cfg
