/*
 * Adds up the removable files of a cache folder and deletes the oldest until the total fits a byte
 * budget. A scan records each candidate with the size and time it had then; trimming sorts that
 * list and examines each file again before deleting it. In a store, pinned blobs and files with
 * other extensions enter neither the total nor the candidates, so they do not count against the
 * budget. Symbolic links met by the scan are neither counted nor followed.
 */
#include "ruvo_cfg/cache_budget.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "text/utf.hpp"

namespace ruvo_cfg::cache_budget {

namespace {

// A temporary file younger than this may still be written by a download.
constexpr std::int64_t kSettleSeconds = 600;
// The pins file is a list of 69-byte lines; anything far larger is not one.
constexpr std::size_t kMaxPinsBytes = 64u << 20;

constexpr std::array<std::string_view, 5> kStoreExtensions = {"blob", "part", "piece", "zpiece", "partpiece"};

// Describes a link itself and not its target, so a link fails the S_ISREG and S_ISDIR tests of the
// callers.
std::optional<struct stat> lstat_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

FileTime modified_of(const struct stat& st) { return FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

// The extension as UTF-8 text; none without one or when it is not valid UTF-8.
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string ext = path.extension().native();
  // A name ending in a dot has the extension ".", which is one character long and counts as none;
  // "a.blob" goes on and gives "blob".
  if (ext.size() < 2) return std::nullopt;
  std::string text = ext.substr(1);
  if (!utf::is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool is_store_file(const fs::path& path) {
  const auto ext = extension_of(path);
  return ext && std::find(kStoreExtensions.begin(), kStoreExtensions.end(), *ext) != kStoreExtensions.end();
}

// Whether at least 600 whole seconds have passed since the time; a time in
// the future has not passed.
bool settled(const FileTime& modified) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto then = std::chrono::seconds(modified.seconds) + std::chrono::nanoseconds(modified.nanoseconds);
  return now >= then && now - then >= std::chrono::seconds(kSettleSeconds);
}

// The test subtracts from the maximum because a + b would already have wrapped round by the time
// it could be compared.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The names of a folder's entries, in the order the system gives them; none
// when it cannot be opened.
std::optional<std::vector<std::string>> entry_names(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // Tested after each block instead of by the file's size, so a file that grows during the read
    // is stopped too.
    if (text.size() > kMaxPinsBytes) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

// A pin is 64 hexadecimal digits in either case followed by ".blob", which makes 64 + 5 = 69
// bytes.
bool valid_pin(std::string_view line) {
  if (line.size() != 69 || !line.ends_with(".blob")) return false;
  return std::all_of(line.begin(), line.begin() + 64, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// When `invalid` is set, `names` is empty, but that does not mean that nothing is pinned: callers
// must test the flag first.
struct Pins {
  bool invalid = false;
  std::unordered_set<std::string> names;
};

Pins invalid_pins() { return Pins{true, {}}; }

// The blobs a multiplayer server still needs. A store that belongs to a
// server but whose pins cannot be read is protected whole.
Pins read_pins(const fs::path& store) {
  const fs::path vehicles = store / "vehicles";
  const auto st = lstat_of(vehicles);
  if (!st) return {};
  if (!S_ISDIR(st->st_mode)) return invalid_pins();
  const auto names = entry_names(vehicles);
  if (!names) return invalid_pins();
  const bool has_json = std::any_of(names->begin(), names->end(), [](const std::string& name) {
    const auto ext = extension_of(fs::path(name));
    return ext && *ext == "json";
  });
  // Without a .json file here the store counts as no server's, and the empty result leaves all its
  // store files open to trimming.
  if (!has_json) return {};

  const fs::path pins_file = vehicles / "cache-pins";
  const auto pins_st = lstat_of(pins_file);
  // From here on the store belongs to a server, so a missing pins file protects everything just as
  // a broken one does.
  if (!pins_st || !S_ISREG(pins_st->st_mode)) return invalid_pins();
  const auto text = read_small_file(pins_file);
  if (!text || !utf::is_valid_utf8(*text)) return invalid_pins();

  Pins pins;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Only a line closed by a newline sheds its carriage return; one at the very end of the text
    // stays and makes the pin invalid.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // One bad line, a blank one included, rejects the whole list, since a partial list would
    // expose blobs that are still needed. The newline after the last pin leaves `rest` empty and
    // adds no blank line.
    if (!valid_pin(line)) return invalid_pins();
    pins.names.emplace(line);
  }
  return pins;
}

}  // namespace

bool temporary(const fs::path& path, Kind kind) {
  const auto ext = extension_of(path);
  if (!ext) return false;
  // "tmp" is temporary only in a local cache, and the three piece extensions only in a store.
  if (kind == Kind::LocalCache) return *ext == "part" || *ext == "tmp";
  return *ext == "part" || *ext == "piece" || *ext == "zpiece" || *ext == "partpiece";
}

CacheUsage scan(const fs::path& folder, Kind kind) {
  CacheUsage usage;
  const auto top = lstat_of(folder);
  if (!top || !S_ISDIR(top->st_mode)) return usage;

  Pins pins;
  if (kind == Kind::Store) {
    pins = read_pins(folder);
    usage.server_store = pins.invalid || !pins.names.empty();
  }

  std::vector<fs::path> to_visit{folder};
  while (!to_visit.empty()) {
    const fs::path dir = std::move(to_visit.back());
    to_visit.pop_back();
    const auto names = entry_names(dir);
    if (!names) continue;
    for (const std::string& name : *names) {
      fs::path path = dir / name;
      const auto st = lstat_of(path);
      if (!st) continue;
      if (S_ISDIR(st->st_mode)) {
        // Only a local cache is walked in depth; a store's files are taken from its top folder
        // alone.
        if (kind == Kind::LocalCache) to_visit.push_back(std::move(path));
        continue;
      }
      if (!S_ISREG(st->st_mode)) continue;
      // Pins are bare file names, so they are compared with `name` and not with the path. Invalid
      // pins skip every file, which leaves the total at 0 and gives trimming nothing to delete.
      if (kind == Kind::Store && (!is_store_file(path) || pins.invalid || pins.names.contains(name))) continue;
      const auto size = static_cast<std::uint64_t>(st->st_size);
      const FileTime modified = modified_of(*st);
      // A temporary file that has not settled still adds to the total, so trimming removes other
      // files to make up for it.
      const bool removable = !temporary(path, kind) || settled(modified);
      usage.bytes = add_saturating(usage.bytes, size);
      usage.candidates.push_back(Candidate{std::move(path), modified, size, removable});
    }
  }
  return usage;
}

CacheUsage trim(const fs::path& folder, Kind kind, std::uint64_t budget) {
  return trim_scanned(scan(folder, kind), kind, budget);
}

// The result carries no candidates, whether or not files were deleted: `bytes` is what remains and
// `reclaimed` what was removed.
CacheUsage trim_scanned(CacheUsage usage, Kind kind, std::uint64_t budget) {
  std::vector<Candidate> candidates = std::move(usage.candidates);
  usage.candidates.clear();
  if (usage.bytes <= budget) return usage;

  std::erase_if(candidates, [](const Candidate& c) { return !c.removable; });
  // Files with equal times keep the order in which the scan found them.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
  for (const Candidate& candidate : candidates) {
    // With files of 4, 3 and 3 bytes, oldest first, and a budget of 5, the total goes from 10 to 6
    // to 3 and the newest file stays.
    if (usage.bytes <= budget) break;
    // The engine may have rewritten the file since the scan: only the very
    // file that was measured is removed.
    const auto st = lstat_of(candidate.path);
    if (!st || !S_ISREG(st->st_mode)) continue;
    if (static_cast<std::uint64_t>(st->st_size) != candidate.size || modified_of(*st) != candidate.modified) continue;
    // The clock may have been set back since the scan, which makes a settled time recent again.
    if (temporary(candidate.path, kind) && !settled(candidate.modified)) continue;
    // A file that cannot be deleted stays in the total, so the loop goes on to newer ones.
    if (::unlink(candidate.path.c_str()) != 0) continue;
    // The total is unsigned and comes from the caller; the minimum keeps it from wrapping below
    // zero.
    usage.bytes -= std::min(usage.bytes, candidate.size);
    usage.reclaimed = add_saturating(usage.reclaimed, candidate.size);
  }
  return usage;
}

}  // namespace ruvo_cfg::cache_budget
