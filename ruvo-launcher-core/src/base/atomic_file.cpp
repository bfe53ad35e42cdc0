#include "ruvo_launcher_lib/base/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;
using ruvo_cfg::Error;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

namespace {

Error file_error(const fs::path& path, int errnum) { return ruvo_cfg::os_error(errnum).context(path.string()); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `limit` bytes or the end of the file.
bool read_up_to(int fd, std::size_t limit, std::string& out) {
  char buf[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  // A folder on the way that cannot be searched must not pass for absence.
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return status.type() != fs::file_type::not_found;
}

Result<std::optional<std::string>> read_if_present(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int e = errno;
    if (e == ENOENT && !entry_exists(path)) return std::optional<std::string>();
    return fail(file_error(path, e));
  }
  std::string text;
  if (!read_up_to(fd.get(), static_cast<std::size_t>(-1), text)) return fail(file_error(path, errno));
  return std::optional<std::string>(std::move(text));
}

Result<std::string> read_prefix(const fs::path& path, std::size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(file_error(path, errno));
  std::string text;
  if (!read_up_to(fd.get(), limit, text)) return fail(file_error(path, errno));
  return text;
}

Result<void> write_through(const fs::path& temporary, const fs::path& target, std::string_view text,
                           bool exclusive) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  Fd fd(::open(temporary.c_str(), flags, 0666));
  if (fd.get() < 0) return fail(file_error(temporary, errno));
  const auto give_up = [&](const fs::path& about, int errnum) {
    const int still_open = fd.release();
    if (still_open >= 0) ::close(still_open);
    ::unlink(temporary.c_str());
    return fail(file_error(about, errnum));
  };
  if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) return give_up(temporary, errno);
  if (::close(fd.release()) != 0) return give_up(temporary, errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(target, errno);
  return {};
}

Result<void> write_replacing(const fs::path& target, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  const fs::path temporary =
      target.parent_path() / fmt::format(".{}.{}-{}.tmp", target.filename().string(), ::getpid(), counter++);
  return write_through(temporary, target, text, /*exclusive=*/true);
}

}  // namespace ruvo_launcher_lib
