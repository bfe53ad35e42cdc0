// The map-usage analysis's reading side: recognising references in lines,
// walking folders through the layered file access, and the scan cache.
#include <sys/stat.h>

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/content/stamp.hpp"
#include "ruvo_launcher_lib/install/map_uses.hpp"

namespace ruvo_launcher_lib::map_uses {

namespace {

// Walks stop here: a 17th level makes the scan fail, so a folder nested
// deeper than any real map keeps the mod rather than hiding references.
constexpr int kMaxWalkDepth = 16;

// `units` is whatever the recogniser returned, sorted and without duplicates, because `scan`
// collects it in a set.
struct ScanEntry {
  std::string key;
  std::uint64_t stamp = 0;
  std::vector<std::string> units;
};

// Guards `SEEN`. It is held for a lookup or a store, not while files are read, so two threads may
// scan the same folder at once and the later store wins.
std::mutex SEEN_LOCK;
std::vector<ScanEntry> SEEN;

bool ascii_only(std::string_view text) {
  // The cast matters where `char` is signed: a byte such as 0xC3 would be negative and pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ends_with_nocase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && ruvo_cfg::equals_ascii_nocase(text.substr(text.size() - ending.size()), ending);
}

bool has_extension(std::string_view name, const std::vector<std::string_view>& extensions) {
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a name, not an extension, so ".cfg" has none, while "a.b.sco" has "sco".
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view e) { return ruvo_cfg::equals_ascii_nocase(ext, e); });
}

// The stamp of the files: each path, its size as the layered access sees it
// and its time on the file system, each with a mark for "none".
std::uint64_t files_fingerprint(const std::vector<fs::path>& files) {
  index::StampHasher h;
  for (const fs::path& f : files) {
    h.write_path(f);
    if (const auto size = ruvo_cfg::vfs::file_size(f)) {
      h.write_u32(1);
      h.write_u64(*size);
    } else {
      h.write_u32(0);
    }
    struct stat st {};
    // This asks the file system directly. A file that only the layered access can see fails here
    // and is stamped by path, size and the "none" mark.
    if (::stat(f.c_str(), &st) == 0) {
      h.write_u32(1);
      h.write_i64(static_cast<std::int64_t>(st.st_mtim.tv_sec));
      h.write_i64(static_cast<std::int64_t>(st.st_mtim.tv_nsec));
    } else {
      h.write_u32(0);
    }
  }
  return h.finish();
}

std::optional<std::vector<std::string>> cached_units(const std::string& cache_key, std::uint64_t stamp) {
  const std::lock_guard hold(SEEN_LOCK);
  for (const ScanEntry& s : SEEN) {
    // A differing stamp is a miss; the outdated entry stays until `store_units` replaces it.
    if (s.key == cache_key && s.stamp == stamp) return s.units;
  }
  return std::nullopt;
}

void store_units(std::string cache_key, std::uint64_t stamp, const std::vector<std::string>& units) {
  const std::lock_guard hold(SEEN_LOCK);
  // Keeps one entry per key, so a folder that changes often does not make the table grow.
  std::erase_if(SEEN, [&](const ScanEntry& s) { return s.key == cache_key; });
  SEEN.push_back(ScanEntry{std::move(cache_key), stamp, units});
}

// Split at any of the separators, views into `text`.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is emitted too. Empty pieces are kept:
  // "a//b" gives "a", "" and "b", and the callers drop the empty one.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

std::string lower(std::string_view text) {
  if (ascii_only(text)) return ruvo_cfg::ascii_lower(text);
  // Malformed UTF-8 is repaired before the conversion, so file names with broken bytes still get a
  // comparable form.
  const std::string valid = ruvo_launcher_lib::detail::lossy_utf8(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
  // The root locale keeps the result independent of the user's language; Turkish rules, for one,
  // would turn "I" into a dotless i and break the comparisons.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Reduces a path to its category and the folder below it: "Sceneryobjects\Trees\oak.sco" gives
// "sceneryobjects/trees". Anything deeper is ignored. A leading ".." is not skipped, so such a
// path has no unit unless the caller strips it, as `uses` does.
std::optional<std::string> unit_of(std::string_view path) {
  std::string text(ruvo_cfg::trim(path));
  std::replace(text.begin(), text.end(), '\\', '/');
  // `parts` holds views into this string, so it must live until the result is formatted.
  const std::string lowered = lower(text);
  std::vector<std::string_view> parts;
  for (std::string_view part : split_any(lowered, "/")) {
    if (!part.empty() && part != ".") parts.push_back(part);
    if (parts.size() == 2) break;
  }
  if (parts.size() < 2 || (parts[0] != "sceneryobjects" && parts[0] != "splines")) return std::nullopt;
  return fmt::format("{}/{}", parts[0], parts[1]);
}

// Recognises a line that is nothing but a path to a .sco or .sli file and gives at most one unit.
// Leading dots and slashes go first, so "..\Splines\Road\a.sli" gives "splines/road".
std::vector<std::string> uses(std::string_view line) {
  std::string_view rest = ruvo_cfg::trim(line);
  while (!rest.empty() && (rest.front() == '.' || rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  if (rest.size() < 9 || !(ends_with_nocase(rest, ".sco") || ends_with_nocase(rest, ".sli"))) return {};
  auto unit = unit_of(rest);
  if (!unit) return {};
  return {std::move(*unit)};
}

// Yields more than folder names on purpose: "..\Trees\oak.o3d" gives "trees" and "oak.o3d". Pieces
// that name no candidate folder are ignored by `keep_linked`.
std::vector<std::string> up_links(std::string_view line) {
  if (line.find("..") == std::string_view::npos) return {};
  const std::string lowered = lower(line);
  std::vector<std::string> out;
  for (std::string_view part : split_any(lowered, "/\\")) {
    part = ruvo_cfg::trim(part);
    if (!part.empty() && part != "..") out.emplace_back(part);
  }
  return out;
}

// The result is a view into `unit`, which must outlive it; without a slash it is empty.
std::string_view name_of(std::string_view unit) {
  const std::size_t slash = unit.find('/');
  return slash == std::string_view::npos ? std::string_view() : unit.substr(slash + 1);
}

// Identity of a folder for comparisons: links are resolved when the path exists, otherwise the
// path is taken as given. Trailing slashes go, so "Maps/" and "Maps" are one key. Case is left
// alone.
std::string key(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  std::string text = ruvo_launcher_lib::detail::path_text(ec ? path : resolved);
  std::replace(text.begin(), text.end(), '\\', '/');
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool same(const fs::path& a, const fs::path& b) { return key(a) == key(b); }

// On false, `out` still holds the files that were found, but the list has gaps and must not be
// taken as the whole folder.
bool text_files(const fs::path& folder, const std::vector<std::string_view>& extensions, int depth,
                std::vector<fs::path>& out) {
  const auto entries = ruvo_cfg::vfs::list_dir(folder);
  if (!entries) return false;
  bool complete = true;
  for (const ruvo_cfg::vfs::DirEntry& e : *entries) {
    if (e.is_dir) {
      if (depth >= kMaxWalkDepth) {
        complete = false;
      } else if (!text_files(folder / e.name, extensions, depth + 1, out)) {
        complete = false;
      }
    } else if (has_extension(e.name, extensions)) {
      out.push_back(folder / e.name);
    }
  }
  return complete;
}

std::optional<std::vector<std::string>> scan(const fs::path& folder, const std::vector<std::string_view>& extensions,
                                             const Recogniser& recogniser) {
  std::vector<fs::path> files;
  if (!text_files(folder, extensions, 0, files)) return std::nullopt;
  // Sorted so that the stamp depends on the files and not on the order in which the folder was
  // listed.
  std::sort(files.begin(), files.end());
  std::string joined;
  for (std::string_view e : extensions) {
    if (!joined.empty()) joined += ',';
    joined += e;
  }
  // Looks like "map,cfg,txt|<folder>". The recogniser is not part of the key, so two recognisers
  // must not share one extension list, or one would be given the other's results.
  std::string cache_key = fmt::format("{}|{}", joined, key(folder));
  const std::uint64_t stamp = files_fingerprint(files);
  // The walk and the stamp are done on every call; a hit saves only reading the texts.
  if (auto known = cached_units(cache_key, stamp)) return known;

  // One file at a time, so memory follows the largest file, not the folder.
  std::set<std::string> found;
  for (const fs::path& f : files) {
    auto text = ruvo_cfg::vfs::read_text(f);
    // Nothing is stored for a scan that failed, so the next call tries again.
    if (!text) return std::nullopt;
    const ruvo_cfg::Lines lines = ruvo_cfg::split_lines(std::move(*text));
    for (std::string_view line : lines) {
      for (std::string& unit : recogniser(line)) found.insert(std::move(unit));
    }
  }
  std::vector<std::string> units(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  store_units(std::move(cache_key), stamp, units);
  return units;
}

void forget() {
  const std::lock_guard hold(SEEN_LOCK);
  SEEN.clear();
}

// Tells "not there" from "there but unreadable": an absent folder is simply empty, while one that
// exists and cannot be listed sets `failed`. The flag is never cleared, so callers can gather
// several calls in one.
std::vector<ruvo_cfg::vfs::DirEntry> listing(const fs::path& folder, bool& failed) {
  auto entries = ruvo_cfg::vfs::list_dir(folder);
  if (entries) return std::move(*entries);
  struct stat st {};
  // `lstat` does not follow links, so a link whose target is gone also counts as a failure rather
  // than as absent.
  if (ruvo_cfg::vfs::exists(folder) || ::lstat(folder.c_str(), &st) == 0) failed = true;
  return {};
}

std::vector<fs::path> subdirs(const fs::path& folder, bool& failed) {
  std::vector<fs::path> out;
  for (const ruvo_cfg::vfs::DirEntry& e : listing(folder, failed)) {
    if (e.is_dir) out.push_back(folder / e.name);
  }
  return out;
}

// Finds an entry whatever its case and returns its real spelling. Of several entries differing
// only in case, the first one listed is taken.
std::optional<fs::path> child(const fs::path& folder, std::string_view name, bool& failed) {
  const std::string wanted = lower(name);
  for (const ruvo_cfg::vfs::DirEntry& e : listing(folder, failed)) {
    if (lower(e.name) == wanted) return folder / e.name;
  }
  return std::nullopt;
}

// No result with `failed` unset means the unit is not there; with `failed` set, it could not be
// looked for properly. A plain file of the right name is no unit.
std::optional<fs::path> find_unit(const fs::path& root, std::string_view unit, bool& failed) {
  const std::size_t slash = unit.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto category = child(root, unit.substr(0, slash), failed);
  if (!category) return std::nullopt;
  auto folder = child(*category, unit.substr(slash + 1), failed);
  if (!folder || !ruvo_cfg::vfs::is_dir(*folder)) return std::nullopt;
  return folder;
}

}  // namespace ruvo_launcher_lib::map_uses
