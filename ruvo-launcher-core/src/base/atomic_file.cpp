/*
 * Reads small files whole or up to a limit, and replaces files so that their name leads to either
 * the old or the complete new content. A replacement first follows symbolic links to the real
 * target, then writes and syncs a temporary file in the same folder, and finally renames it over
 * the target. The temporary's name carries the writer's process id, which the stale clean-up
 * parses back to tell whether that writer still lives. The name format and its parser therefore
 * have to change together.
 */
#include "ruvo_launcher_lib/base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <utility>

#include <fmt/format.h>

#include "ruvo_cfg/write_all.hpp"

#include "ruvo_launcher_lib/base/process.hpp"

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;
using ruvo_cfg::Error;
using ruvo_cfg::fail;
using ruvo_cfg::Result;

namespace {

Error file_error(const fs::path& path, int errnum) { return ruvo_cfg::os_error(errnum).context(path.string()); }

// Owns one file descriptor and closes it on every return path. It cannot be copied, because two
// owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor has nothing left to
  // close.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Reads until `limit` bytes or the end of the file.
bool read_up_to(int fd, std::size_t limit, std::string& out) {
  char buf[65536];
  while (out.size() < limit) {
    // Asking for no more than what is left of `limit` keeps the text from ever growing past it;
    // with a limit of 100000 the second request is for at most 34464 bytes.
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    // A signal can interrupt a read before it delivers anything; that is no failure, so the read
    // is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

constexpr int kMaxLinks = 40;
constexpr std::chrono::hours kStaleAfter{1};

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process id in a temporary name of ours: "<...>.<pid>.tmp",
// "<...>.<pid>-<n>.tmp", "<...>.<pid>-<n>.part.glb" or the depot's
// "<...>.<pid>.ThreadId<n>.<save>.tmp". Zero for the fixed
// names of earlier versions ("<...>.json.tmp", ".kelvara-root.tmp"), which
// only age tells; none for any other name.
std::optional<std::int64_t> temporary_owner(std::string_view name) {
  std::string_view rest = name;
  if (rest.ends_with(".part.glb")) {
    rest.remove_suffix(9);
  } else if (rest.ends_with(".tmp")) {
    rest.remove_suffix(4);
  } else {
    return std::nullopt;
  }
  // The depot's thread and save numbers follow the process id.
  if (const std::size_t thread = rest.rfind(".ThreadId"); thread != std::string_view::npos) {
    // For "a.json.12.ThreadId3.4.tmp" the numbers are "3.4"; both parts are digits, so the rest
    // becomes "a.json.12" and the code below finds 12.
    const std::string_view numbers = rest.substr(thread + 9);
    const std::size_t between = numbers.find('.');
    if (between != std::string_view::npos && all_digits(numbers.substr(0, between)) &&
        all_digits(numbers.substr(between + 1))) {
      rest = rest.substr(0, thread);
    }
  }
  const std::size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    std::string_view mark = rest.substr(dot + 1);
    if (const std::size_t dash = mark.find('-'); dash != std::string_view::npos) {
      // "812-0" gives "812"; when something other than digits follows the dash, the mark is
      // emptied and names no process.
      mark = all_digits(mark.substr(dash + 1)) ? mark.substr(0, dash) : std::string_view();
    }
    std::int64_t pid = 0;
    const auto [end, ec] = std::from_chars(mark.data(), mark.data() + mark.size(), pid);
    if (!mark.empty() && ec == std::errc() && end == mark.data() + mark.size() && pid > 0) return pid;
    // Digits past 64 bits name no process either.
    if (!mark.empty() && ec == std::errc::result_out_of_range) return INT64_MAX;
  }
  if (name.ends_with(".json.tmp") || name == ".kelvara-root.tmp") return 0;
  return std::nullopt;
}

bool owner_gone(std::int64_t pid) {
  // Zero stands for an unknown owner, so such a file is left to the age test.
  if (pid <= 0) return false;
  // The range test comes first: an id beyond 32 bits counts as gone and never reaches the
  // narrowing cast.
  return pid > INT32_MAX || !install::pid_alive(static_cast<std::int32_t>(pid));
}

}  // namespace

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // The link itself is looked at, not what it points to, so a dangling link counts as existing.
  const auto status = fs::symlink_status(path, ec);
  // A folder on the way that cannot be searched must not pass for absence.
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return status.type() != fs::file_type::not_found;
}

Result<std::optional<std::string>> read_if_present(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int e = errno;
    // Nothing there, or a link to nothing: either way no file yet.
    if (e == ENOENT) return std::optional<std::string>();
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
  // Callers pass `errno` by value, so the close and unlink here cannot overwrite the error that is
  // reported. A failed open does not come this way, since the file under that name may belong to
  // another writer.
  const auto give_up = [&](const fs::path& about, int errnum) {
    const int still_open = fd.release();
    if (still_open >= 0) ::close(still_open);
    ::unlink(temporary.c_str());
    return fail(file_error(about, errnum));
  };
  // The new file keeps the old one's permissions: a file the player made
  // private stays private.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
    return give_up(temporary, errno);
  }
  // The data is synced before the rename, so the target's name is not moved to content that has
  // yet to reach the disk.
  if (!ruvo_cfg::write_all(fd.get(), text) || ::fsync(fd.get()) != 0) return give_up(temporary, errno);
  // Releasing first means that a failed close is not followed by a second one, neither in
  // `give_up` nor in the destructor.
  if (::close(fd.release()) != 0) return give_up(temporary, errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(target, errno);
  return {};
}

// Follows links by hand because a rename over a link would replace the link and leave the file
// behind it unchanged. A missing end is a valid answer: the file is then created there.
Result<fs::path> save_target(const fs::path& target) {
  fs::path at = target;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return at;
      return fail(file_error(at, errno));
    }
    if (!S_ISLNK(st.st_mode)) return at;
    // Forty links are followed; a forty-first, or a loop, ends in ELOOP.
    if (links == kMaxLinks) return fail(file_error(target, ELOOP));
    std::error_code ec;
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) return fail(file_error(at, ec.value()));
    // A relative link counts from the folder that holds it: /a/b pointing to "c/d" leads to
    // /a/c/d.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

Result<void> write_replacing(const fs::path& target, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  auto file = save_target(target);
  if (!file) return fail(file.error());
  // The process id separates processes and the counter separates writes within one. For
  // settings.cfg and process 812 the first name is ".settings.cfg.812-0.tmp". It lies beside the
  // target because a rename cannot cross file systems.
  const fs::path temporary =
      file->parent_path() / fmt::format(".{}.{}-{}.tmp", file->filename().string(), ::getpid(), counter++);
  return write_through(temporary, *file, text, /*exclusive=*/true);
}

// An empty `of_file` considers the temporaries of all files in the folder. A folder that cannot be
// listed gives an empty answer, and a file that cannot be removed is left out of it.
std::vector<std::string> remove_stale_temporaries(const fs::path& folder, std::string_view of_file) {
  std::vector<std::string> removed;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!of_file.empty() && !name.starts_with(fmt::format(".{}.", of_file)) && name != fmt::format("{}.tmp", of_file)) {
      continue;
    }
    const auto owner = temporary_owner(name);
    if (!owner) continue;
    std::error_code bad;
    // `is_regular_file` follows links, hence the separate test that keeps links out.
    if (!it->is_regular_file(bad) || it->is_symlink(bad)) continue;
    const auto changed = it->last_write_time(bad);
    const bool old = !bad && now - changed > kStaleAfter;
    // Either reason is enough: age also catches files whose process id has since been reused,
    // while a dead owner's file goes at once. An unreadable time counts as not old.
    if ((old || owner_gone(*owner)) && ::unlink(it->path().c_str()) == 0) removed.push_back(name);
  }
  return removed;
}

}  // namespace ruvo_launcher_lib
