// The exchange record and what is done with it: undone after a failed step,
// and, at the next start after a kill, finished or undone from the folder's
// state alone.
#include "updater/exchange.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "ruvo_cfg/log.hpp"
#include "ruvo_platform/recovery.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_platform/updater/install.hpp"
#include "updater/install_lock.hpp"

namespace ruvo_platform::updater {

namespace exchange {

namespace {

namespace fs = std::filesystem;

// Turns the plan of an exchange into a text record and back, and uses it to finish or undo the
// moves on disk. How far an exchange came is told by comparing the device and inode at each path
// with those in the plan, not by progress notes. At a start, recover_exchange takes the install
// lock, recover_exchange_in parses the record, complete() picks the direction and settle() carries
// it out. The record is removed last, so a recovery that is itself killed can be taken up again.
constexpr std::string_view kHeading = "kelvara exchange 1";

bool at(const fs::path& path, const Id& id) { return id_at(path) == id; }

bool present(const fs::path& path) { return id_at(path).has_value(); }

// The result is dropped, since undo and finish carry on past a failed step. rename replaces a
// plain file at `to` but fails on a folder that is not empty, so callers clear the way first where
// one may stand.
void move(const fs::path& from, const fs::path& to) { (void)::rename(from.c_str(), to.c_str()); }

// The length 5 is spelled out because the set holds a zero byte, at which a plain C string would
// end. Tab and line breaks are refused because they separate the fields and lines of the record.
bool plain(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0\t\n\r", 5)) == std::string_view::npos;
}

std::string id_text(const Id& id) { return fmt::format("{}:{}", id.dev, id.ino); }

// Both halves must be numbers to their last character: "2049:131" is read, "2049:" and "2049:13x"
// are not.
std::optional<Id> id_of(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  Id id;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  const auto a = std::from_chars(text.data(), text.data() + colon, dev);
  const auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), ino);
  if (a.ec != std::errc() || a.ptr != text.data() + colon || b.ec != std::errc() || b.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  id.dev = static_cast<dev_t>(dev);
  id.ino = static_cast<ino_t>(ino);
  return id;
}

// Empty fields are kept: "list" followed by a tab gives two fields, the second empty. plan_of
// tells the kinds of line apart by this count.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

// One new item back to the version before.
void restore(const fs::path& dir, const Item& item) {
  const fs::path target = dir / item.target;
  const fs::path staged = dir / kStaging / item.name;
  if (!item.old) {
    // Nothing stood there before: an aside copy of an earlier update is not
    // brought back in its place.
    if (at(target, item.fresh)) remove_any(target);
    return;
  }
  // Already back, or never moved. This also lets an undo that was cut short run again.
  if (at(target, *item.old)) return;
  // Swapped back in one step when it can be, so the target stays present.
  for (const fs::path& from : {staged, item.aside.empty() ? fs::path() : dir / item.aside}) {
    // Until finish moves it aside, the replaced item may still be in staging, so that is looked at
    // first; the identity decides, not the name.
    if (from.empty() || !at(from, *item.old)) continue;
    // After the swap `from` holds what stood at the target, which is then deleted.
    if (present(target) && swap_places(from, target) == 0) {
      remove_any(from);
    } else {
      // The target is missing or the swap failed. It is cleared first, as a rename cannot replace
      // a filled folder.
      remove_any(target);
      move(from, target);
    }
    return;
  }
}

}  // namespace

std::optional<Id> id_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Id{st.st_dev, st.st_ino};
}

int swap_places(const fs::path& a, const fs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  // -1 is kept apart from real errors so that a caller can fall back to plain renames; restore
  // does so on any result but 0.
  return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? -1 : errno;
}

// One line for each item, fields parted by tabs. An item that replaces nothing ends in an empty
// field, so a "new" line has six fields either way, as plan_of expects.
std::string text_of(const Plan& plan) {
  std::string out = fmt::format("{}\nlist\t{}\n", kHeading, plan.list_aside);
  for (const Item& i : plan.items) {
    out += fmt::format("new\t{}\t{}\t{}\t{}\t{}\n", i.name, i.target, i.aside, id_text(i.fresh),
                       i.old ? id_text(*i.old) : std::string());
  }
  for (const Stale& s : plan.stale) out += fmt::format("stale\t{}\t{}\n", s.name, id_text(s.id));
  return out;
}

// To be asked before text_of, which writes names unescaped: a tab in a name would shift the fields
// and plan_of would refuse the record.
bool recordable(const Plan& plan) {
  const auto ok = [](const std::string& name) { return name.empty() || plain(name); };
  for (const Item& i : plan.items) {
    if (!plain(i.name) || !plain(i.target) || !ok(i.aside)) return false;
  }
  for (const Stale& s : plan.stale) {
    if (!plain(s.name)) return false;
  }
  return ok(plan.list_aside);
}

// One line that does not fit refuses the whole record, since acting on half a plan could delete or
// misplace items.
std::optional<Plan> plan_of(std::string_view text) {
  Plan plan;
  bool headed = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!headed) {
      if (line != kHeading) return std::nullopt;
      headed = true;
      continue;
    }
    const auto f = fields_of(line);
    const auto may_be_empty = [](std::string_view name) { return name.empty() || plain(name); };
    if (f.size() == 2 && f[0] == "list" && may_be_empty(f[1])) {
      plan.list_aside = std::string(f[1]);
    } else if (f.size() == 6 && f[0] == "new" && plain(f[1]) && plain(f[2]) && may_be_empty(f[3])) {
      Item item{std::string(f[1]), std::string(f[2]), std::string(f[3]), {}, std::nullopt};
      const auto fresh = id_of(f[4]);
      if (!fresh) return std::nullopt;
      item.fresh = *fresh;
      if (!f[5].empty()) {
        item.old = id_of(f[5]);
        // A replaced item needs an aside name: with an empty one, finish would move it onto the
        // install folder's own path.
        if (!item.old || item.aside.empty()) return std::nullopt;
      }
      plan.items.push_back(std::move(item));
    } else if (f.size() == 3 && f[0] == "stale" && plain(f[1])) {
      const auto id = id_of(f[2]);
      if (!id) return std::nullopt;
      plan.stale.push_back({std::string(f[1]), *id});
    } else {
      return std::nullopt;
    }
  }
  if (!headed) return std::nullopt;
  return plan;
}

// Only the new items count; stale ones and the list are left to finish. With two of three items in
// place the answer is false, and recovery undoes all three.
bool complete(const fs::path& dir, const Plan& plan) {
  for (const Item& i : plan.items) {
    if (!at(dir / i.target, i.fresh)) return false;
  }
  return true;
}

void undo(const fs::path& dir, const Plan& plan) {
  for (auto s = plan.stale.rbegin(); s != plan.stale.rend(); ++s) {
    const fs::path path = dir / s->name;
    if (!present(path) && at(old_of(path), s->id)) move(old_of(path), path);
  }
  for (auto i = plan.items.rbegin(); i != plan.items.rend(); ++i) restore(dir, *i);
  // Only after the restores, because staging may hold the sole copy of a replaced item.
  remove_any(dir / kStaging);
  if (!plan.list_aside.empty() && !present(dir / kList)) move(dir / plan.list_aside, dir / kList);
  std::error_code ec;
  fs::remove(dir / kPrevious, ec);
}

void finish(const fs::path& dir, const Plan& plan) {
  for (const Item& i : plan.items) {
    const fs::path staged = dir / kStaging / i.name;
    // An item already moved aside no longer matches in staging and is skipped, so finish can be
    // repeated.
    if (i.old && at(staged, *i.old)) move(staged, dir / i.aside);
  }
  for (const Stale& s : plan.stale) {
    const fs::path path = dir / s.name;
    // This check must come before the removal below: on a second run the item already stands at
    // its aside name and would be deleted there.
    if (!at(path, s.id)) continue;
    remove_any(old_of(path));
    move(path, old_of(path));
  }
  std::string names;
  for (const Item& i : plan.items) names += i.name + "\n";
  (void)recovery::write_atomic(dir / kList, names);
  remove_any(dir / kStaging);
}

void settle(const fs::path& dir, const Plan& plan, bool forward) {
  if (forward) {
    finish(dir, plan);
  } else {
    undo(dir, plan);
  }
  std::error_code ec;
  // Last of all: as long as the record exists, the next start settles the exchange again. The
  // fsync on the folder then makes the removal last through a power loss.
  fs::remove(dir / kRecord, ec);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace exchange

// None means there was no record; otherwise the note says what was done. The caller must hold the
// install lock.
std::optional<std::string> recover_exchange_in(const std::filesystem::path& install_dir) {
  namespace fs = std::filesystem;
  const fs::path record = install_dir / exchange::kRecord;
  std::ifstream in(record, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const auto plan = exchange::plan_of(text.str());
  std::string note;
  // Without a plan nothing can be told about the folder, so neither it nor the record is touched.
  if (!plan) {
    note = fmt::format("update: the record of an interrupted update, {}, cannot be read; {} is left as it is",
                       record.string(), install_dir.string());
  } else {
    const bool forward = exchange::complete(install_dir, *plan);
    exchange::settle(install_dir, *plan, forward);
    note = fmt::format("update: an update of {} was interrupted; it was {}", install_dir.string(),
                       forward ? "finished" : "undone, the version before is in place");
  }
  ruvo_cfg::log::info("update", note);
  return note;
}

void recover_exchange() {
  if (!services::data_dir()) return;
  auto place = install_place();
  if (!place) return;
  std::error_code ec;
  // A cheap look before the lock, so an ordinary start does not take it. recover_exchange_in opens
  // the record again under the lock, in case another launcher has settled it meanwhile.
  if (!std::filesystem::exists(std::filesystem::symlink_status(place->install_dir / exchange::kRecord, ec))) return;
  // An install under way in another launcher holds the lock: its exchange is not interrupted.
  install_detail::InstallLock lock(download_dir() / "install.lock");
  if (!lock.held()) return;
  (void)recover_exchange_in(place->install_dir);
}

}  // namespace ruvo_platform::updater
