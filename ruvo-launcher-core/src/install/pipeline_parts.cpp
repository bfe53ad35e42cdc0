/*
 * Supplies the file-level steps of an install job: metered writing and copying into staging, the
 * lock held while content changes, and the handling of the inbox item afterwards. A copy runs
 * through copy_counted into write_new_file, which makes the target and hands back a sink, while
 * one WriteMeter gathers the byte count over the files of the job. Once files are placed, a
 * finishing note goes into staging before the source is unlinked or put away. If the run dies
 * after that, finish_interrupted reads the note and completes the put-away and the records.
 */
#include "install/pipeline_parts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/path_text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install::pipeline_parts {

namespace fs = std::filesystem;
using ruvo_cfg::Result;

namespace {

// Any failure other than ENOENT counts as existing, so a name that cannot be examined is never
// taken for a free one.
bool exists_unfollowed(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// "Bus (2).zip" for a file, "Bus (2)" for a folder: the first such name free.
fs::path free_name_beside(const fs::path& taken, bool is_folder) {
  const std::string stem = is_folder ? taken.filename().native() : taken.stem().native();
  const std::string ext = is_folder ? std::string() : taken.extension().native();
  for (std::uint64_t n = 2;; ++n) {
    fs::path candidate = taken.parent_path() / fmt::format("{} ({}){}", stem, n, ext);
    if (!exists_unfollowed(candidate)) return candidate;
  }
}

}  // namespace

// Progress is added on each call, but cancelling and disk space are looked at only once more than
// kCheckEvery bytes have gathered. The remainder carries over between files, so many small files
// still lead to a check.
Result<void> WriteMeter::wrote(std::uint64_t bytes) {
  job_.bytes_done.fetch_add(bytes);
  since_check_ += bytes;
  if (since_check_ <= kCheckEvery) return {};
  since_check_ = 0;
  if (job_.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
  return check_space(content_);
}

// `fill` produces the content and pushes it block by block through the sink it is given. When it
// fails, what was written so far stays at `to`.
Result<void> write_new_file(const fs::path& to, const std::function<Result<void>(const BlockSink&)>& fill) {
  const auto writing = [&](int code) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(code).context(fmt::format("writing {}", ruvo_launcher_lib::detail::path_text(to))));
  };
  // Whatever is at the place goes first, a link as a link: the new file is
  // always made here, never through something else.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(errno).context(fmt::format("replacing {}", ruvo_launcher_lib::detail::path_text(to))));
  }
  // O_EXCL makes the open fail if something appeared at the place after the unlink, rather than
  // writing into it.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return writing(errno);
  Result<void> done = fill([&](std::string_view block) -> Result<void> {
    auto put = ruvo_cfg::write_all(fd, block);
    if (!put) return ruvo_cfg::fail(put.error().context(fmt::format("writing {}", ruvo_launcher_lib::detail::path_text(to))));
    return {};
  });
  // A close can report a write error that came late, so it counts as failure too. It is reported
  // only if `fill` succeeded; otherwise the earlier error is the one returned.
  if (::close(fd) != 0 && done) return writing(errno);
  return done;
}

Result<void> copy_counted(const fs::path& from, const fs::path& to, std::uint64_t listed, WriteMeter& meter,
                          std::string& buffer) {
  const auto reading = [&](ruvo_cfg::Error e) {
    return ruvo_cfg::fail(e.context(fmt::format("reading {}", ruvo_launcher_lib::detail::path_text(from))));
  };
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOFOLLOW makes it
  // fail on a link.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return reading(ruvo_cfg::os_error(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  // The listing saw a regular file; something else may stand there by now.
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file checked is the very file read below.
  if (::fstat(in, &st) != 0) return reading(ruvo_cfg::os_error(errno));
  if (!S_ISREG(st.st_mode)) return reading(ruvo_cfg::Error("it is not a plain file", ruvo_cfg::ErrorKind::InvalidData));
  std::uint64_t left = listed;
  return write_new_file(to, [&](const BlockSink& put) -> Result<void> {
    while (true) {
      // One byte past what is left tells a file that grew.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left + 1));
      // With 10 bytes listed, the first read asks for 11. Getting 10 leaves 0, the next read asks
      // for 1, and 0 bytes back ends the copy. Getting 11 means the file grew, and that block is
      // refused before it is written. `buffer` must not be empty, or the first read would look
      // like the end of the file.
      const ssize_t n = ::read(in, buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
      if (n == 0) return {};
      if (static_cast<std::uint64_t>(n) > left) {
        return reading(ruvo_cfg::Error(fmt::format("it grew past the {} bytes listed while it was copied", listed),
                                       ruvo_cfg::ErrorKind::InvalidData));
      }
      left -= static_cast<std::uint64_t>(n);
      if (auto wrote = put(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !wrote) return wrote;
      if (auto counted = meter.wrote(static_cast<std::uint64_t>(n)); !counted) return counted;
    }
  });
}

// A link is refused outright, even one leading back into the content folder. Links in the folders
// above the item are resolved, so an inbox that itself leads elsewhere gives false. So does an
// item that cannot be resolved.
bool own_entry(const fs::path& content, const fs::path& item) {
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  std::error_code ec_item;
  std::error_code ec_content;
  const fs::path real_item = fs::canonical(item, ec_item);
  const fs::path real_content = fs::canonical(content, ec_content);
  return !ec_item && !ec_content && ruvo_launcher_lib::detail::starts_with_components(real_item, real_content);
}

// The first try does not wait, so the waiting message is shown only when the lock is really taken.
// The caller keeps the returned lock until its changes are recorded.
Result<std::unique_ptr<ContentLock>> placing_lock(Job& job, const fs::path& content) {
  auto lock = std::make_unique<ContentLock>(content, std::chrono::milliseconds(0));
  if (lock->held()) return lock;
  job.state("moving", tr("waiting for another Kelvara launcher to finish changing the mods"));
  lock = std::make_unique<ContentLock>(content, placing_wait());
  if (lock->held()) return lock;
  return ruvo_cfg::fail(content_busy());
}

// With Bus.zip already in the installed folder, the old one becomes "Bus (2).zip" and the new one
// gets the plain name. A failure to create the folder is ignored because the rename then fails and
// gives false.
bool put_away(const fs::path& content, const fs::path& item) {
  const fs::path folder = content / "Mods" / "installed";
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // A path ending in a slash has an empty filename, so the name comes from its parent: "Mods/Bus/"
  // gives "Bus".
  const fs::path name = item.filename().empty() ? item.parent_path().filename() : item.filename();
  const fs::path place = folder / name;
  struct stat st {};
  if (::lstat(place.c_str(), &st) == 0) {
    // An older copy keeps its place among the installed items under a new name.
    if (::rename(place.c_str(), free_name_beside(place, S_ISDIR(st.st_mode)).c_str()) != 0) return false;
  }
  return ::rename(item.c_str(), place.c_str()) == 0;
}

namespace {

constexpr const char* kFinishingNote = "finish.json";

// An inbox item the note may name: an entry directly in Mods, or an add-on
// folder in Mods/waiting.
bool inbox_place(std::string_view rel) {
  if (!check_installed_rel(rel) || !ruvo_cfg::equals_ascii_nocase(rel.substr(0, 5), "Mods/")) return false;
  const std::string_view rest = rel.substr(5);
  if (rest.find('/') == std::string_view::npos) return true;
  // "Mods/waiting/Bus" passes, "Mods/installed/Bus.zip" and "Mods/waiting/Bus/maps" do not. The
  // prefix comparison must come first: it proves there are eight characters to skip, where substr
  // would otherwise throw.
  return ruvo_cfg::equals_ascii_nocase(rest.substr(0, 8), "waiting/") && rest.substr(8).find('/') == std::string_view::npos;
}

}  // namespace

// Must run before the first source file is unlinked, since the note is what lets a later clean-up
// finish. A source outside the inbox places gets no note, and a failed write does not stop the
// install.
void leave_finishing_note(const fs::path& staging, const fs::path& content, const fs::path& source,
                          const std::string& mod_name, const std::vector<std::string>& items) {
  const std::string rel = ruvo_launcher_lib::detail::path_text(source.lexically_normal().lexically_relative(content));
  if (!inbox_place(rel)) return;
  const nlohmann::json note{{"source", rel}, {"mod", mod_name}, {"items", items}};
  (void)write_replacing(staging / kFinishingNote, note.dump());
}

// Gives nothing when there is no usable note, else the line to report. The note's content is
// checked again before any path is built from it.
std::optional<std::string> finish_interrupted(const fs::path& staging, const fs::path& content) {
  auto text = read_if_present(staging / kFinishingNote);
  if (!text || !*text) return std::nullopt;
  std::string source;
  std::string mod_name;
  std::vector<std::string> items;
  // A parse error, a missing key and a value of the wrong type all throw below this one exception
  // type, so a half-written note is simply passed over.
  try {
    const nlohmann::json note = nlohmann::json::parse(**text);
    source = note.at("source").get<std::string>();
    mod_name = note.at("mod").get<std::string>();
    items = note.at("items").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // The name must come through safe_rel unchanged and be a single component, so "A/B" is refused.
  const auto clean_name = safe_rel(mod_name);
  if (!inbox_place(source) || !clean_name || *clean_name != mod_name || mod_name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  // An unacceptable item is dropped by itself; the rest of the note still counts.
  std::erase_if(items, [](const std::string& rel) { return !check_installed_rel(rel); });
  const fs::path item = content / source;
  const std::string item_name = ruvo_launcher_lib::detail::path_text(item.filename());
  // Still in the inbox (killed before it was put away), or put away already:
  // either way it is noted where the deleted-item watch looks for it.
  struct stat st {};
  const bool put = ::lstat(item.c_str(), &st) == 0
                       ? put_away(content, item)
                       : ::lstat((content / "Mods" / "installed" / item.filename()).c_str(), &st) == 0;
  if (put) note_installed(content, item_name, items);
  (void)mods::record(content, mod_name, items);
  return trf("finished the install of {name}, which was interrupted: {item} was put away in Mods/installed",
             {{"name", mod_name}, {"item", source}});
}

}  // namespace ruvo_launcher_lib::install::pipeline_parts
