// Copies into the shared HOFs folder: a map's files on request, and files the
// player picked.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/path_text.hpp"
#include "install/hof_sync_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/content_lock.hpp"
#include "ruvo_launcher_lib/install/hof_sync.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"

namespace ruvo_launcher_lib::hof_sync {

namespace {

using ruvo_cfg::Error;

// Held while the hook runs, so a hook must not set another hook or call copy_to_shared: it would
// wait for itself.
std::mutex share_hook_lock;
std::function<void(const fs::path&)> share_before_rename;
// Together with the process id it gives each copy its own temporary name, also when two threads
// copy the same file.
std::atomic<std::uint64_t> share_temp_counter{0};

Error not_writable() { return Error(tr("the writable content folder is the original RUVO folder; HOF files were not copied")); }

Error share_errno(int code) { return Error(std::strerror(code)); }

// The nearest existing part of `folder`, made canonical, lies in the content folder.
bool inside_content(const fs::path& content, const fs::path& folder) {
  std::error_code ec;
  const fs::path real_content = fs::canonical(content, ec);
  if (ec) return false;
  // The folder may not exist yet, so the climb goes up to the first part that does; that part
  // decides where a new folder would really land.
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    // lstat also finds a dangling link. canonical then fails and the answer is no, where stat
    // would have climbed past the link.
    if (::lstat(at.c_str(), &st) == 0) {
      const fs::path real = fs::canonical(at, ec);
      return !ec && ruvo_launcher_lib::detail::starts_with_components(real, real_content);
    }
    if (at == at.parent_path()) break;
  }
  return false;
}

// A file name that stays one entry of the shared folder.
bool shared_file_name_ok(std::string_view name) {
  // With the separator, NUL and the two dot names refused, joining the name to the folder cannot
  // lead out of it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Moves the temporary file to `target` unless something is there: renameat2
// without replacing, or a hard link where the file system lacks it. True when
// it went into place; false when a file of that name was there.
ruvo_cfg::Result<bool> place_without_replacing(const fs::path& temp, const fs::path& target) {
  // The kernel checks and moves in one step, so a file that appears at the last moment is not
  // overwritten.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Kept at once, because the calls that follow may change errno.
  int code = errno;
  // These codes can mean that the kernel or the file system does not know the flag. link() also
  // refuses an existing target, so the promise not to replace holds on this way too.
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    if (::link(temp.c_str(), target.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    // From here the failure of the link is the one that counts, including EEXIST for a name
    // already taken.
    code = errno;
  }
  ::unlink(temp.c_str());
  if (code == EEXIST) return false;
  return ruvo_cfg::fail(share_errno(code));
}

// The bytes of a regular file on disk; a pipe, a folder or a dangling link
// fails at once, without waiting.
ruvo_cfg::Result<std::string> read_picked_file(const fs::path& path) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once; for a regular file it
  // changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ruvo_cfg::fail(share_errno(errno));
  struct stat st {};
  // Asked of the open descriptor, so the answer is about the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ruvo_cfg::fail(Error("not a regular file"));
  }
  if (static_cast<std::uint64_t>(st.st_size) > ruvo_cfg::vfs::kMaxFileSize) {
    ::close(fd);
    return ruvo_cfg::fail(Error("too large"));
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may overwrite errno, so the code of the read is saved first.
      const int code = errno;
      ::close(fd);
      return ruvo_cfg::fail(share_errno(code));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The file may grow after the size was taken, so the limit is applied again to what really
    // arrived.
    if (bytes.size() > ruvo_cfg::vfs::kMaxFileSize) {
      ::close(fd);
      return ruvo_cfg::fail(Error("too large"));
    }
  }
  ::close(fd);
  return bytes;
}

std::string failures_text(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, "; ")); }

// The owner of a map's copies: its folder in the content folder, or the
// archive it lies in.
std::string owner_of(const fs::path& folder, const fs::path& content) {
  std::string owner = hof_sync::relative(folder, content);
  const std::size_t first = owner.find('/');
  // A map in "Archives/pack.zip/maps/Nord" is owned by "Archives/pack.zip": the text is cut at the
  // second slash. One in "maps/Nord" keeps its whole path.
  if (first != std::string::npos && ruvo_cfg::equals_ascii_nocase(std::string_view(owner).substr(0, first), "Archives")) {
    const std::size_t second = owner.find('/', first + 1);
    if (second != std::string::npos) owner.resize(second);
  }
  return owner;
}

}  // namespace

// Answers the new file's path relative to the content folder, an empty optional when the name was
// already taken, or an error. The bytes go to a temporary file first, so a half-written HOF never
// stands under its final name. It takes no ContentLock itself; both callers in this file hold one.
ruvo_cfg::Result<std::optional<std::string>> copy_to_shared(const fs::path& content, std::string_view name,
                                                            std::string_view bytes) {
  const fs::path shared = content_case_path(content, "HOFs");
  // Checked before any folder is made, so that a HOFs link leading elsewhere does not get files
  // written behind it.
  if (!inside_content(content, shared)) {
    return ruvo_cfg::fail(Error(tr("the shared HOFs folder is outside the writable content folder")));
  }
  if (!shared_file_name_ok(name)) return ruvo_cfg::fail(Error(fmt::format("{} is not a file name", name)));
  std::error_code ec;
  fs::create_directories(shared, ec);
  if (ec) return ruvo_cfg::fail(Error(ec.message()));
  const fs::path target = content_case_path(content, fmt::format("HOFs/{}", name));
  struct stat st {};
  // An early way out before anything is written; lstat counts a dangling link as taken too. A file
  // that turns up after this is caught by place_without_replacing.
  if (::lstat(target.c_str(), &st) == 0) return std::optional<std::string>();

  // It lies beside the target because neither a rename nor a hard link can cross file systems. For
  // Nord.hof, process 4321 and a counter of 0 it is ".Nord.hof.4321-0.tmp".
  const fs::path temp = target.parent_path() /
                        fmt::format(".{}.{}-{}.tmp", name, ::getpid(), share_temp_counter.fetch_add(1));
  // O_EXCL fails on a leftover of the same name instead of writing into it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ruvo_cfg::fail(share_errno(errno));
  auto written = ruvo_cfg::write_all(fd, bytes);
  // Some file systems report a failed write only at close, so its result counts as part of the
  // writing.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // Read before unlink can change it. It matters only when close failed; a failed write brings
    // its own error.
    const int code = errno;
    ::unlink(temp.c_str());
    if (!written) return ruvo_cfg::fail(std::move(written.error()));
    return ruvo_cfg::fail(share_errno(code));
  }
  {
    // Runs with the temporary file complete and the target still unplaced, the moment at which a
    // test can put a rival file there.
    std::lock_guard hold(share_hook_lock);
    if (share_before_rename) share_before_rename(temp);
  }
  // No clean-up is needed after this call: the temporary file has either become the target or been
  // removed.
  auto placed = place_without_replacing(temp, target);
  if (!placed) return ruvo_cfg::fail(std::move(placed.error()));
  if (!*placed) return std::optional<std::string>();
  return std::optional<std::string>(hof_sync::relative(target, content));
}

// Answers how many files were copied, 0 when the map has nothing to share. One failed file does
// not stop the others, but it turns the whole answer into an error whose text carries the count.
ruvo_cfg::Result<std::uint64_t> share_map_hofs(std::string_view map) {
  const std::optional<Writable> writable = writable_content();
  if (!writable) return ruvo_cfg::fail(not_writable());
  if (install::any_active()) return ruvo_cfg::fail(Error(tr("a mod is being installed; share the HOF files once it is done")));
  // The copies join the map's mod: no other launcher may remove it meanwhile.
  const install::ContentLock changing(writable->content, install::command_wait());
  if (!changing.held()) return ruvo_cfg::fail(install::content_busy());
  std::vector<Warning> dropped;
  // Scanned anew under the lock instead of taken from the offers cached for the page, so the
  // copies follow the folder as it is now. The warnings are not used here.
  const std::vector<MapHofs> maps = scan(writable->content, writable->game, dropped);
  const auto it = std::find_if(maps.begin(), maps.end(),
                               [&](const MapHofs& m) { return ruvo_cfg::equals_ascii_nocase(m.map, map); });
  if (it == maps.end()) return 0;

  std::vector<std::string> copied;
  std::vector<std::string> failures;
  for (const fs::path& file : it->files) {
    const std::string name = file_name(file);
    auto bytes = ruvo_cfg::vfs::read(file);
    // A read error is put into the type of the copy's result, so that the branches below handle
    // both failures alike.
    auto done = bytes ? copy_to_shared(writable->content, name, *bytes)
                      : ruvo_cfg::Result<std::optional<std::string>>(tl::unexpected(bytes.error()));
    if (!done) {
      failures.push_back(trf("couldn't share {name} with every bus: {e}", {{"name", name}, {"e", done.error().message}}));
    } else if (!*done) {
      // The scan leaves out names that a shared HOF already answers to, so a file in the way here
      // goes by another depot name.
      failures.push_back(trf("HOFs/{name} already holds another depot", {{"name", name}}));
    } else {
      copied.push_back(**done);
    }
  }
  if (!copied.empty()) {
    // Only the files really copied are passed on; one that was there before does not become part
    // of this map's mod.
    mods::attach(writable->content, owner_of(it->folder, writable->content), copied);
    log_line(fmt::format("maps: shared {} HOF file(s) of {} with every bus in {}", copied.size(), map,
                         ruvo_launcher_lib::detail::path_text(content_case_path(writable->content, "HOFs"))));
    ruvo_cfg::content_changed();
  }
  // The cached offers may still list what was just copied. They are dropped after failures too,
  // since some files may have gone through.
  cache::forget_scan();
  if (failures.empty()) return copied.size();
  return ruvo_cfg::fail(
      Error(trf("{map}: shared {count}; {failures}", {{"map", map}, {"count", copied.size()}, {"failures", failures_text(failures)}})));
}

// Each file is judged on its own, and one refused does not hold back the rest. The answer is the
// number copied; with any failure it is an error that also tells the copied and skipped counts.
ruvo_cfg::Result<std::uint64_t> add_shared_hofs(const std::vector<fs::path>& files) {
  const std::optional<Writable> writable = writable_content();
  if (!writable) return ruvo_cfg::fail(not_writable());
  if (files.empty()) return ruvo_cfg::fail(Error(tr("no HOF files were selected")));
  const install::ContentLock changing(writable->content, install::command_wait());
  if (!changing.held()) return ruvo_cfg::fail(install::content_busy());
  std::uint64_t copied = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> failures;
  for (const fs::path& path : files) {
    const std::string name = file_name(path);
    // A path ending in a slash has an empty last part, and one such as "maps/.." ends in a dot
    // name.
    if (name.empty() || name == "." || name == "..") {
      failures.push_back(trf("{file} has no file name", {{"file", ruvo_launcher_lib::detail::path_text(path)}}));
      continue;
    }
    if (!is_hof(path)) {
      failures.push_back(trf("{file_name} is not a .hof file", {{"file_name", name}}));
      continue;
    }
    // The player may pick any path, so this reader is used, which refuses pipes and folders
    // without blocking.
    auto bytes = read_picked_file(path);
    auto done = bytes ? copy_to_shared(writable->content, name, *bytes)
                      : ruvo_cfg::Result<std::optional<std::string>>(tl::unexpected(bytes.error()));
    if (!done) {
      failures.push_back(trf("couldn't add {file_name}: {e}", {{"file_name", name}, {"e", done.error().message}}));
    } else if (*done) {
      ++copied;
    } else {
      // A name already taken is no failure here: if nothing else went wrong, the answer is simply
      // a smaller count.
      ++skipped;
    }
  }
  if (copied > 0) ruvo_cfg::content_changed();
  if (failures.empty()) return copied;
  return ruvo_cfg::fail(Error(trf("files added: {copied}, already there: {skipped}; {failures}",
                                  {{"copied", copied}, {"skipped", skipped}, {"failures", failures_text(failures)}})));
}

void set_before_rename_hook_for_tests(std::function<void(const fs::path&)> hook) {
  // Waits for a hook that is running, so the old one is no longer in use when this returns.
  std::lock_guard hold(share_hook_lock);
  share_before_rename = std::move(hook);
}

}  // namespace ruvo_launcher_lib::hof_sync
