// The layered file access: a mounted archive answers every path at or below
// its mount point alone; every other path goes to the real file system.
#include "ruvo_cfg/vfs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/zip.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg::vfs {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<Error> refuse(const fs::path& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) {
    return Error(fmt::format("{}: not a regular file", detail::shown(path)), ErrorKind::InvalidInput);
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    return Error(fmt::format("{}: too large ({} bytes)", detail::shown(path), st.st_size), ErrorKind::InvalidData);
  }
  return std::nullopt;
}

// read(2), tried again when a signal interrupts it.
ssize_t read_some(int fd, char* buf, std::size_t len) {
  while (true) {
    const ssize_t n = ::read(fd, buf, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}

Result<std::string> read_real(const fs::path& path) {
  struct stat st {};
  // Checked before opening, at the price of one more call per file: opening a
  // device can act on it (a watchdog starts counting, a serial line raises its
  // modem lines, a tape rewinds when closed), and opening a named pipe releases
  // a writer waiting for a reader, whose pipe then breaks when it is closed.
  if (::stat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (auto refused = refuse(path, st)) return fail(std::move(*refused));
  // O_NONBLOCK keeps a pipe swapped in after the check from blocking the open;
  // it changes nothing for a regular file.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return fail(os_error(errno));
  if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
  if (auto refused = refuse(path, st)) return fail(std::move(*refused));

  // Room for one byte more than measured: a read that stops exactly at the
  // measured size has found the end, so the usual file costs one read, not a
  // second one that answers 0. Any other short read is only taken as the end
  // once a read answers 0.
  const auto measured = static_cast<std::size_t>(st.st_size);
  std::string buf(measured + 1, '\0');
  std::size_t done = 0;
  while (true) {
    if (done == buf.size()) {
      // Grown since it was measured: read on, one byte past the limit at most.
      if (done > kMaxFileSize) return fail(fmt::format("{}: too large", detail::shown(path)), ErrorKind::InvalidData);
      buf.resize(std::min<std::size_t>(std::max<std::size_t>(2 * done, done + 65536), kMaxFileSize + 1));
    }
    const std::size_t asked = buf.size() - done;
    const ssize_t n = read_some(fd.get(), buf.data() + done, asked);
    if (n < 0) return fail(os_error(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done == measured && static_cast<std::size_t>(n) < asked) break;
  }
  buf.resize(done);
  return buf;
}

std::optional<struct stat> stat_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool entry_is_dir(int dir_fd, const fs::path& folder, const dirent& e) {
  unsigned char type = e.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    type = DT_LNK;
  }
  if (type == DT_DIR) return true;
  if (type != DT_LNK) return false;
  const auto target = stat_of(folder / e.d_name);
  return target && S_ISDIR(target->st_mode);
}

std::optional<std::vector<DirEntry>> list_real(const fs::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirEntry> out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(DirEntry{std::string(name), entry_is_dir(::dirfd(dir), path, *e)});
  }
  ::closedir(dir);
  return out;
}

bool in_archive_dir(const Located& at) {
  return at.archive && (at.entry.empty() || at.archive->folder(at.entry) != nullptr);
}

}  // namespace

Result<std::string> read(const fs::path& path) {
  if (auto at = locate(path)) {
    if (!at->archive) {
      // The mount still claims the path, but the file at the mount point is no
      // archive now: the entry is missing, and the cause says why.
      Error missing(fmt::format("{}: no entry {}", detail::shown(at->mount_point), at->entry), ErrorKind::NotFound);
      missing.cause = at->unavailable;
      return fail(std::move(missing));
    }
    return at->archive->read(at->entry);
  }
  return read_real(path);
}

Result<std::string> read_text(const fs::path& path) {
  auto bytes = read(path);
  if (!bytes) return fail(std::move(bytes.error()));
  return decode_text(*bytes);
}

bool exists(const fs::path& path) {
  if (auto at = locate(path)) return in_archive_dir(*at) || (at->archive && at->archive->entry(at->entry) != nullptr);
  return stat_of(path).has_value();
}

bool is_file(const fs::path& path) {
  if (auto at = locate(path)) return at->archive && at->archive->entry(at->entry) != nullptr;
  const auto st = stat_of(path);
  return st && S_ISREG(st->st_mode);
}

bool is_dir(const fs::path& path) {
  if (auto at = locate(path)) return in_archive_dir(*at);
  const auto st = stat_of(path);
  return st && S_ISDIR(st->st_mode);
}

std::optional<std::uint64_t> file_size(const fs::path& path) {
  if (auto at = locate(path)) {
    const ZipEntry* e = at->archive ? at->archive->entry(at->entry) : nullptr;
    if (e == nullptr) return std::nullopt;
    return e->size;
  }
  const auto st = stat_of(path);
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st->st_size);
}

std::optional<std::vector<DirEntry>> list_dir(const fs::path& path) {
  if (auto at = locate(path)) {
    const std::vector<DirEntry>* children = at->archive ? at->archive->folder(at->entry) : nullptr;
    if (children == nullptr) return std::nullopt;
    return *children;
  }
  return list_real(path);
}

std::vector<fs::path> read_dir_paths(const fs::path& path) {
  std::vector<fs::path> out;
  if (auto entries = list_dir(path)) {
    out.reserve(entries->size());
    for (const DirEntry& e : *entries) out.push_back(path / e.name);
  }
  return out;
}

}  // namespace ruvo_cfg::vfs
