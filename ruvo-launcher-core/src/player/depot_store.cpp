// depot.json on disk: loading, saving through a temporary file, and the one
// read-change-write that the engine's own rewrites cannot undo.
//
// The engine rewrites the file after a drive from its own process. A change
// therefore holds an advisory lock (flock) on "depot.json.lock" for its whole
// read-change-write, which an engine that takes the same lock waits for; and
// since a writer that ignores the lock could still replace the file in
// between, the change checks right before its rename that depot.json is the
// file it loaded (device, inode, size, modification time). If it is not, the
// change is run again on what is there, so that a drive's run, counters and
// wear are never overwritten by an older copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"

namespace ruvo_launcher_lib::depot {

std::mutex WRITE;

namespace {

namespace fs = std::filesystem;
using ruvo_cfg::Error;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

// Far more than any real depot (5,000 buses with long histories are some
// 40 MiB); a bigger file is refused rather than read into memory.
constexpr off_t kMaxDepotBytes = off_t{256} << 20;
// How often a change runs again after another writer replaced the file.
constexpr int kMoreRuns = 5;
// Temporary names taken by leftovers of a crashed process are passed over.
constexpr int kTemporaryNames = 64;

std::atomic<std::uint64_t> save_number{0};
std::atomic<std::uint64_t> thread_count{0};

// The thread's number within the process, from 1 in order of first use.
std::uint64_t thread_number() {
  thread_local const std::uint64_t n = ++thread_count;
  return n;
}

std::mutex hook_lock;
std::function<void()> before_save_hook;

class DepotFd {
 public:
  explicit DepotFd(int fd = -1) : fd_(fd) {}
  ~DepotFd() { reset(); }
  DepotFd(DepotFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  DepotFd& operator=(DepotFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Identity {
  dev_t dev;
  ino_t ino;
  off_t size;
  time_t mtime_sec;
  long mtime_nsec;
  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identity_of(const struct stat& st) {
  return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The file as one load saw it. The descriptor stays open so that its inode
// cannot be given to another file while a change runs.
struct Snapshot {
  DepotFd fd;
  std::optional<Identity> identity;  // none: no file
  std::string text;
};

Error os_error_at(const fs::path& path, int errnum) {
  return ruvo_cfg::os_error(errnum).context(ruvo_launcher_lib::detail::path_text(path));
}

Result<Snapshot> read_snapshot(const fs::path& file) {
  Snapshot s;
  // Non-blocking, so that a named pipe in the file's place cannot hold the open.
  s.fd = DepotFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (s.fd.get() < 0) {
    const int e = errno;
    if (e == ENOENT && !entry_exists(file)) return s;
    return fail(ruvo_cfg::os_error(e));
  }
  struct stat st {};
  if (::fstat(s.fd.get(), &st) != 0) return fail(ruvo_cfg::os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file", ruvo_cfg::ErrorKind::InvalidData);
  if (st.st_size > kMaxDepotBytes) {
    return fail(fmt::format("the file is larger than {} MiB", kMaxDepotBytes >> 20), ruvo_cfg::ErrorKind::InvalidData);
  }
  s.identity = identity_of(st);
  s.text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  for (;;) {
    if (have == s.text.size()) s.text.resize(have + 65536);
    const ssize_t n = ::read(s.fd.get(), s.text.data() + have, s.text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(ruvo_cfg::os_error(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (have > static_cast<std::size_t>(kMaxDepotBytes)) {
      return fail(fmt::format("the file is larger than {} MiB", kMaxDepotBytes >> 20),
                  ruvo_cfg::ErrorKind::InvalidData);
    }
  }
  s.text.resize(have);
  return s;
}

// The snapshot's depot; errors carry "reading {path}".
Result<Depot> depot_of(const fs::path& file, Result<Snapshot>& snapshot) {
  const std::string context = fmt::format("reading {}", ruvo_launcher_lib::detail::path_text(file));
  if (!snapshot) return fail(snapshot.error().context(context));
  if (!snapshot->identity) return Depot{};
  auto depot = parse(snapshot->text);
  if (!depot) return fail(depot.error().context(context));
  return depot;
}

// Writes the text to a new temporary file beside `file` ("depot.json.{pid}.
// ThreadId{n}.{save}.tmp"), created exclusively and never through a link, and
// flushes it to the disk. Answers its path.
Result<fs::path> write_temporary(const fs::path& file, std::string_view text) {
  for (int tries = 0;; ++tries) {
    fs::path temporary = file;
    temporary.replace_extension(
        fmt::format("json.{}.ThreadId{}.{}.tmp", ::getpid(), thread_number(), save_number.fetch_add(1)));
    DepotFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      const int e = errno;
      if (e == EEXIST && tries + 1 < kTemporaryNames) continue;
      return fail(os_error_at(temporary, e));
    }
    if (!ruvo_cfg::write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
      const int e = errno;
      ::unlink(temporary.c_str());
      return fail(os_error_at(temporary, e));
    }
    // A late write error of the file system shows at the close.
    if (::close(fd.release()) != 0) {
      const int e = errno;
      ::unlink(temporary.c_str());
      return fail(os_error_at(temporary, e));
    }
    return temporary;
  }
}

Result<void> rename_over(const fs::path& temporary, const fs::path& file) {
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return fail(ruvo_cfg::os_error(e).context(fmt::format("writing {}", ruvo_launcher_lib::detail::path_text(file))));
  }
  return {};
}

// Whether `file` is still what the snapshot loaded (or still absent).
bool still_loaded(const fs::path& file, const Snapshot& s) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return errno == ENOENT && !s.identity && !entry_exists(file);
  return s.identity && identity_of(st) == *s.identity;
}

// The advisory lock shared with the engine, held while the descriptor is open.
Result<DepotFd> lock_across_processes(const fs::path& file) {
  fs::path lock_path = file;
  lock_path += ".lock";
  DepotFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(os_error_at(lock_path, errno).context("locking the depot"));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error_at(lock_path, errno).context("locking the depot"));
  }
  return fd;
}

void run_before_save_hook() {
  std::function<void()> hook;
  {
    std::lock_guard hold(hook_lock);
    hook = before_save_hook;
  }
  if (hook) hook();
}

}  // namespace

fs::path path() { return data_dir() / "depot.json"; }

Result<Depot> load() { return load_from(path()); }

Result<Depot> load_from(const fs::path& file) {
  auto snapshot = read_snapshot(file);
  return depot_of(file, snapshot);
}

Result<void> save_to(const fs::path& file, const Depot& depot) {
  auto temporary = write_temporary(file, to_text(depot));
  if (!temporary) return fail(std::move(temporary.error()));
  return rename_over(*temporary, file);
}

Result<void> detail::update_in(const fs::path& file, const Change& change) {
  std::lock_guard hold(WRITE);
  auto lock = lock_across_processes(file);
  if (!lock) return fail(std::move(lock.error()));
  for (int run = 0; run <= kMoreRuns; ++run) {
    auto snapshot = read_snapshot(file);
    auto depot = depot_of(file, snapshot);
    if (!depot) return fail(std::move(depot.error()));
    if (auto changed = change(*depot); !changed) return changed;
    run_before_save_hook();
    auto temporary = write_temporary(file, to_text(*depot));
    if (!temporary) return fail(std::move(temporary.error()));
    if (still_loaded(file, *snapshot)) return rename_over(*temporary, file);
    ::unlink(temporary->c_str());
    ruvo_cfg::log::info("ruvo_launcher_lib::depot",
                        fmt::format("depot: {} was replaced during a change; the change runs again",
                                    ruvo_launcher_lib::detail::path_text(file)));
  }
  return fail("the depot keeps changing: try again");
}

void set_before_save_hook_for_tests(std::function<void()> hook) {
  std::lock_guard hold(hook_lock);
  before_save_hook = std::move(hook);
}

}  // namespace ruvo_launcher_lib::depot
