// The mount table: archives shown as folders at the paths of their zip files.
//
// A mounted archive is identified by its path and by the file it was opened
// from (device, inode, size, modification time). Every look-up that a mount
// claims checks that identity with one stat of the zip file and reopens the
// archive when another file has taken its place, so a replaced archive is never
// answered from the index of the old one. That is one stat per path test,
// listing or member read inside a mount, and nothing for any other path; a
// time-based check would answer stale data for a while, and change
// notification needs a watcher thread and does not work on every file system.
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <shared_mutex>

#include "ruvo_cfg/zip.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg::vfs {

namespace {

// What a mount answers with; replaced whole, never changed.
struct MountState {
  std::shared_ptr<const ZipArchive> archive;
  std::shared_ptr<const Error> error;  // why the archive cannot be opened, when `archive` is null
  std::optional<FileStamp> stamp;      // of the file this state was made from; none while it is missing
};

struct Slot {
  fs::path path;
  std::mutex reopening;                     // one reopen per mount at a time; taken before the table's lock
  std::shared_ptr<const MountState> state;  // guarded by the table's lock
};

// Taken exclusively only to append a mount or to swap in a reopened state.
struct MountTable {
  std::shared_mutex lock;
  std::vector<std::shared_ptr<Slot>> slots;
};

MountTable& table() {
  static MountTable MOUNTS;
  return MOUNTS;
}

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.native() == b.native()) return true;
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (i->native() != j->native()) return false;
  }
  return i == a.end() && j == b.end();
}

// The rest of `path` after `mount`, when `path` lies at or below it.
std::optional<std::vector<fs::path>> rest_below(const fs::path& mount, const fs::path& path) {
  auto j = path.begin();
  for (auto i = mount.begin(); i != mount.end(); ++i, ++j) {
    if (j == path.end() || i->native() != j->native()) return std::nullopt;
  }
  return std::vector<fs::path>(j, path.end());
}

// The entry key of the names below the mount point, as Windows would read them.
std::string entry_key(const std::vector<fs::path>& rest) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& raw = rest[i].native();
    if (raw == "/" || raw == ".") continue;
    if (raw == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    std::string name = detail::shown(rest[i]);
    if (i + 1 < rest.size()) {
      if (!name.empty() && name.back() == '.') name.pop_back();
    } else {
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    }
    if (!name.empty()) kept.push_back(detail::lower(name));
  }
  std::string key;
  for (const std::string& k : kept) {
    if (!key.empty()) key.push_back('/');
    key += k;
  }
  return key;
}

struct Claim {
  std::shared_ptr<Slot> slot;
  std::shared_ptr<const MountState> state;
  std::vector<fs::path> rest;
};

std::optional<Claim> claim(const fs::path& path) {
  MountTable& t = table();
  std::shared_lock lock(t.lock);
  for (const auto& slot : t.slots) {
    if (auto rest = rest_below(slot->path, path)) return Claim{slot, slot->state, std::move(*rest)};
  }
  return std::nullopt;
}

std::shared_ptr<Slot> find_slot(const fs::path& path) {
  for (const auto& slot : table().slots) {
    if (same_path(slot->path, path)) return slot;
  }
  return nullptr;
}

std::shared_ptr<const MountState> state_of(const std::shared_ptr<const ZipArchive>& archive) {
  auto s = std::make_shared<MountState>();
  s->archive = archive;
  s->stamp = archive->stamp();
  return s;
}

// The slot's state, reopened first when its zip file is no longer the one it was made from.
std::shared_ptr<const MountState> fresh(Slot& slot, std::shared_ptr<const MountState> seen) {
  struct stat st {};
  std::optional<FileStamp> now;
  int stat_errno = 0;
  if (::stat(slot.path.c_str(), &st) == 0) {
    now = detail::stamp_of(st);
  } else {
    stat_errno = errno;
  }
  if (now == seen->stamp) return seen;

  std::lock_guard reopening(slot.reopening);
  {
    std::shared_lock lock(table().lock);
    // Another thread reopened it while this one waited.
    if (slot.state != seen) return slot.state;
  }
  std::shared_ptr<const MountState> next;
  if (!now) {
    auto s = std::make_shared<MountState>();
    s->error = std::make_shared<const Error>(os_error(stat_errno).context(detail::shown(slot.path)));
    next = std::move(s);
  } else if (auto opened = ZipArchive::open(slot.path)) {
    next = state_of(*opened);
  } else {
    auto s = std::make_shared<MountState>();
    s->error = std::make_shared<const Error>(std::move(opened.error()));
    s->stamp = now;
    next = std::move(s);
  }
  std::unique_lock lock(table().lock);
  slot.state = next;
  return next;
}

}  // namespace

Result<fs::path> mount_zip(const fs::path& path) {
  std::shared_ptr<Slot> slot;
  std::shared_ptr<const MountState> state;
  {
    std::shared_lock lock(table().lock);
    slot = find_slot(path);
    if (slot) state = slot->state;
  }
  if (slot) {
    state = fresh(*slot, state);
    if (state->archive) return slot->path;
    return fail(*state->error);
  }

  auto opened = ZipArchive::open(path);
  if (!opened) return fail(std::move(opened.error()));
  std::unique_lock lock(table().lock);
  // Two threads may have opened the same new path at once; the first one mounts it.
  if (auto raced = find_slot(path)) return raced->path;
  auto added = std::make_shared<Slot>();
  added->path = path;
  added->state = state_of(*opened);
  table().slots.push_back(added);
  return added->path;
}

std::vector<std::shared_ptr<const ZipArchive>> mounts() {
  std::vector<std::shared_ptr<const ZipArchive>> out;
  std::shared_lock lock(table().lock);
  out.reserve(table().slots.size());
  for (const auto& slot : table().slots) {
    if (slot->state->archive) out.push_back(slot->state->archive);
  }
  return out;
}

std::optional<Located> locate(const fs::path& path) {
  auto c = claim(path);
  if (!c) return std::nullopt;
  auto state = fresh(*c->slot, std::move(c->state));
  return Located{state->archive, state->error, c->slot->path, entry_key(c->rest)};
}

std::optional<fs::path> archive_of(const fs::path& path) {
  auto c = claim(path);
  if (!c) return std::nullopt;
  return c->slot->path;
}

void reset_mounts() {
  std::unique_lock lock(table().lock);
  table().slots.clear();
}

}  // namespace ruvo_cfg::vfs
