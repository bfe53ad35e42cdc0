/*
 * Puts an unpacked folder in place inside an existing tree. When the destination is missing, one
 * rename can move the whole folder. Otherwise the two trees are merged entry by entry, recursing
 * into subfolders, with names matched to the spelling already on disk. A file that cannot be
 * renamed is copied to a temporary file beside its target and renamed from there. The first
 * failure ends the work and is passed up with its path, and what was moved before it stays moved.
 */
#include "ruvo_launcher_lib/install/placing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;
using ruvo_cfg::Result;

namespace {

// Together with the process id this keeps the temporary names of copies running at once apart.
std::atomic<std::uint64_t> copy_counter{0};

// Unreadable is kept apart from Missing, so a failed look at a path is not taken for a free name.
enum class Kind { Missing, Folder, Link, Other, Unreadable };

// Looks at the path itself, not through it: a link to a folder is a Link, not a Folder. ENOTDIR
// counts as missing because a file higher up the path means nothing can lie below it.
Kind kind_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Unreadable;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

ruvo_cfg::Error os_failure(int code, const fs::path& where) {
  return ruvo_cfg::os_error(code).context(detail::path_text(where));
}

// Copies `from` to a fresh file beside `to` and renames that over `to`, so the
// file at `to` is replaced only by a complete copy.
Result<void> copy_replacing(const fs::path& from, const fs::path& to) {
  // O_NOFOLLOW makes a link fail here. O_NONBLOCK keeps a named pipe from blocking the open until
  // the check below can refuse it.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISREG(st.st_mode) ? errno : EINVAL;  // only a plain file's bytes are copied
    ::close(in);
    return ruvo_cfg::fail(ruvo_cfg::os_error(code));
  }
  // The temporary lies in the target's own folder so that the rename stays within one file system.
  // The first copy of bus.cfg in process 41 goes through ".bus.cfg.kelvara-41-1.part".
  const fs::path temporary =
      to.parent_path() / ("." + to.filename().native() + fmt::format(".kelvara-{}-{}.part", ::getpid(), ++copy_counter));
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    // Saved first, since close may change errno.
    const int code = errno;
    ::close(in);
    return ruvo_cfg::fail(ruvo_cfg::os_error(code));
  }
  Result<void> done;
  std::string buffer(std::size_t{1} << 20, '\0');
  while (done) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      done = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
    } else if (n == 0) {
      break;
    } else {
      done = ruvo_cfg::write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  }
  // The bytes go to disk before the rename, so a crash does not leave the final name on
  // half-written data.
  if (done && ::fsync(out) != 0) done = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  // Closed on every path, but a close error counts only when nothing failed earlier, so the first
  // cause is reported.
  if (::close(out) != 0 && done) done = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  ::close(in);
  if (done && ::rename(temporary.c_str(), to.c_str()) != 0) done = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  if (!done) ::unlink(temporary.c_str());
  return done;
}

// The folder and its missing parents; an existing folder is fine, a link at
// the folder itself is not taken for one.
Result<void> make_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  if (ec) return ruvo_cfg::fail(os_failure(ec.value(), folder.parent_path()));
  // The last folder is made by mkdir alone: a link there gives EEXIST, and kind_of then tells it
  // from a real folder.
  if (::mkdir(folder.c_str(), 0755) == 0) return {};
  const int code = errno;
  if (code == EEXIST && kind_of(folder) == Kind::Folder) return {};
  return ruvo_cfg::fail(os_failure(code == EEXIST ? ENOTDIR : code, folder));
}

}  // namespace

// Follows `rel` below `base`, taking an existing entry that differs only in ASCII case where the
// exact name is missing. If base holds "Vehicles" but no bus folder in it, "vehicles/bus/a.cfg"
// becomes "Vehicles/bus/a.cfg".
fs::path case_path(const fs::path& base, std::string_view rel) {
  fs::path at = base;
  bool below_existing = true;
  std::size_t start = 0;
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    const std::string_view part = rel.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    fs::path next = at / std::string(part);
    if (below_existing && kind_of(next) == Kind::Missing) {
      std::optional<fs::path> found;
      std::error_code ec;
      for (fs::directory_iterator it(at, ec), stop; !ec && it != stop; it.increment(ec)) {
        if (ruvo_cfg::equals_ascii_nocase(it->path().filename().native(), part)) {
          found = it->path();
          break;
        }
      }
      if (found) {
        next = std::move(*found);
      } else {
        below_existing = false;  // nothing below a part that does not exist
      }
    }
    at = std::move(next);
  }
  return at;
}

// Answers how many existing files were replaced. A folder moved whole counts 0, as nothing was
// there before.
Result<std::uint64_t> move_into(const fs::path& source, const fs::path& destination) {
  if (kind_of(destination) == Kind::Missing) {
    std::error_code ec;
    if (destination.has_parent_path()) fs::create_directories(destination.parent_path(), ec);
    if (ec) return ruvo_cfg::fail(os_failure(ec.value(), destination.parent_path()));
    // A failed rename, for instance across file systems, is no error yet: the merge below tries
    // again entry by entry.
    if (::rename(source.c_str(), destination.c_str()) == 0) return 0;
  }
  if (auto made = make_folder(destination); !made) return ruvo_cfg::fail(made.error());

  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return ruvo_cfg::fail(os_failure(ec.value(), source));
  std::uint64_t replaced = 0;
  for (fs::directory_iterator stop; it != stop; it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    const fs::path target = case_path(destination, entry.filename().native());
    const Kind entry_kind = kind_of(entry);
    if (entry_kind == Kind::Link) continue;  // a link is never placed
    const Kind target_kind = kind_of(target);
    if (entry_kind == Kind::Folder) {
      // A file or link standing where a folder must go is removed first. Unlinking a link leaves
      // its target alone, and the mod's files then land in a real folder.
      if (target_kind == Kind::Link || target_kind == Kind::Other) {
        if (::unlink(target.c_str()) != 0) return ruvo_cfg::fail(os_failure(errno, target));
      }
      auto moved = move_into(entry, target);
      if (!moved) return ruvo_cfg::fail(moved.error());
      replaced += *moved;
      continue;
    }
    if (target_kind == Kind::Folder) {
      return ruvo_cfg::fail(trf("{name} is a folder; the mod's file of that name was not installed over it",
                                {{"name", detail::path_text(target)}}));
    }
    const bool existed = target_kind != Kind::Missing;
    // Rename replaces a link at the target rather than writing through it. After the fallback copy
    // the source file is still in its old place.
    if (::rename(entry.c_str(), target.c_str()) != 0) {
      auto copied = copy_replacing(entry, target);
      if (!copied) return ruvo_cfg::fail(copied.error().context(fmt::format("copying to {}", detail::path_text(target))));
    }
    if (existed) ++replaced;
  }
  if (ec) return ruvo_cfg::fail(os_failure(ec.value(), source));
  return replaced;
}

}  // namespace ruvo_launcher_lib::install
