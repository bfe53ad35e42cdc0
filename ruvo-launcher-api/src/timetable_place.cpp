/*
 * Decides where a map's timetable may be written and makes that folder ready. Place::of turns the
 * map text into the content folder, the map's folder and its path below the root; original() and
 * ours() then sort paths into the game's and the user's. A folder that is not the user's own, or
 * lies in an archive, is copied to the matching spot in the content folder through a staging
 * folder and one rename. The last functions gather the timetable folders found below a map.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <unicode/utf8.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_cfg/zip.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "timetable_files.hpp"

namespace ruvo_launcher_api::timetable {

// Callers such as save() take this; the functions below do not. Copies under one parent share a
// staging name, so two running at once would remove each other's files.
std::mutex WRITING;

namespace {

namespace lib = ruvo_launcher_lib;

// The map's folder below the game's root from the map text: plain names only.
std::optional<fs::path> relative_map_folder(std::string_view map) {
  std::string text(map);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const fs::path parent = fs::path(text).parent_path();
  fs::path rel;
  bool first = true;
  for (const fs::path& part : parent) {
    const std::string& name = part.native();
    const bool leading = first;
    first = false;
    // An absolute path, a leading "." or a ".." at any depth is refused, since the result is later
    // joined to the content folder and must stay below it.
    if (name == "/" || name == ".." || (leading && name == ".")) return std::nullopt;
    if (name.empty() || name == ".") continue;
    rel /= part;
  }
  if (rel.empty()) return std::nullopt;
  return rel;
}

// The path with links resolved; a path not there yet by its nearest ancestor
// that is, plus the missing names; the path as given when none resolves.
fs::path normalised(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (!ec) return resolved;
  // Not a directory counts as missing too: it arises when a path goes on below a plain file. Other
  // failures, such as denied access, leave the path as it was given.
  if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return path;
  std::vector<fs::path> missing;
  fs::path at = path;
  while (true) {
    // Ends the climb at the root, at a relative path with no parent, or at a trailing slash.
    if (!at.has_filename() || !at.has_parent_path() || at.parent_path() == at) return path;
    missing.push_back(at.filename());
    at = at.parent_path();
    resolved = fs::canonical(at, ec);
    if (!ec) break;
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return path;
  }
  // The names were gathered from the deepest up, so they are put back in reverse.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
  return resolved;
}

std::vector<std::string> parts_of(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path) parts.push_back(ruvo_cfg::path_text(part));
  return parts;
}

// Answers whether the folder lies in the map's Chrono tree and puts the part from there on into
// rest, in its own spelling: "/g/maps/X/chrono/Summer/TTData" under "/g/maps/X" gives
// "chrono/Summer/TTData". The map part must match exactly. Pass rest empty, as names are appended
// to it.
bool below_chrono(const fs::path& folder, const fs::path& map_dir, fs::path& rest) {
  auto f = folder.begin();
  for (auto m = map_dir.begin(); m != map_dir.end(); ++m, ++f) {
    if (f == folder.end() || *f != *m) return false;
  }
  if (f == folder.end() || !ruvo_cfg::equals_ascii_nocase(f->native(), "Chrono")) return false;
  for (; f != folder.end(); ++f) rest /= *f;
  return true;
}

// Fills a staging folder and renames it, so the target appears complete or not at all. Listing and
// reading go through the vfs, which lets the source lie in an archive. Sub-folders are left out.
Answer<void> copy_listed(const fs::path& folder, const fs::path& target) {
  const auto listed = ruvo_cfg::vfs::list_dir(folder);
  if (!listed) return tl::unexpected(lib::trf("{folder} cannot be read", {{"folder", path_text(folder)}}));
  // A sibling of the target, because a rename works within one file system.
  const fs::path staging = target.parent_path() / kStaging;
  std::error_code ec;
  // Left by a copy that did not finish; its files must not mix with the new ones.
  if (lib::entry_exists(staging)) {
    fs::remove_all(staging, ec);
    if (ec) return tl::unexpected(err(ec));
  }
  fs::create_directories(staging, ec);
  if (ec) return tl::unexpected(err(ec));
  for (const ruvo_cfg::vfs::DirEntry& entry : *listed) {
    // An archive's recorded name could climb out of the staging folder.
    if (entry.is_dir || entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find('/') != std::string::npos) {
      continue;
    }
    auto bytes = ruvo_cfg::vfs::read(folder / entry.name);
    if (!bytes) return tl::unexpected(err(bytes.error()));
    if (auto put = detail::put_file(staging / entry.name, *bytes); !put) return put;
  }
  // Written after the entries, so a file of the same name in the source cannot replace it, and
  // before the rename, so the copy is marked from the moment it appears.
  if (auto put = detail::put_file(staging / kCopyMarker, kCopyMarkerText); !put) return put;
  fs::rename(staging, target, ec);
  if (ec) return tl::unexpected(err(ec));
  return {};
}

// A scenario's Chrono.cfg beside its copied TTData, once.
Answer<void> copy_chrono_cfg(const Place& place, const fs::path& folder, const fs::path& target) {
  if (!folder.has_parent_path() || !target.has_parent_path()) return {};
  const fs::path to = target.parent_path();
  // The target sits straight in the map's own folder, so there is no scenario to bring a
  // Chrono.cfg for.
  if (detail::same_folder(to, place.own_dir())) return {};
  const fs::path source = folder.parent_path() / "Chrono.cfg";
  if (!ruvo_cfg::vfs::is_file(source) || lib::entry_exists(to / "Chrono.cfg")) return {};
  auto bytes = ruvo_cfg::vfs::read(source);
  if (!bytes) return {};
  if (auto put = detail::put_file(to / "Chrono.cfg", *bytes); !put) return put;
  // Follows the file itself, so a failed write leaves no marker.
  return detail::put_file(to / kChronoCfgMarker, "1");
}

}  // namespace

namespace detail {

Answer<void> put_file(const fs::path& path, std::string_view bytes) {
  // O_NOFOLLOW refuses a link as the last name, though links among the parent folders are still
  // followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return tl::unexpected(err(std::error_code(errno, std::generic_category())));
  auto written = ruvo_cfg::write_all(fd, bytes);
  // Closed before either failure is reported, so the descriptor does not leak. A failed close
  // counts as a failed write, since some file systems report a write error that late.
  const bool closed = ::close(fd) == 0;
  if (!written) return tl::unexpected(err(written.error()));
  if (!closed) return tl::unexpected(err(std::error_code(errno, std::generic_category())));
  return {};
}

bool same_folder(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || ruvo_cfg::paths_equal(a, b);
}

Answer<Writable> writable_folder(const Place& place, const fs::path& folder) {
  auto writable = ensure_writable_tt(place, folder);
  if (!writable) return writable;
  std::error_code ec;
  // Just the in-place case can lack its folder: a copy has been created by the time
  // ensure_writable_tt() returns.
  if (writable->in_place && !fs::is_directory(writable->folder, ec)) {
    fs::create_directories(writable->folder, ec);
    if (ec) return tl::unexpected(err(ec));
  }
  return writable;
}

std::string not_a_map_file(std::string_view map) { return lib::trf("{map} is not a map file", {{"map", map}}); }

std::string folder_name(const fs::path& map_dir) {
  return map_dir.has_filename() ? path_text(map_dir.filename()) : std::string();
}

}  // namespace detail

Answer<Place> Place::of(std::string_view map) {
  auto resolved = lib::resolve_content(map);
  if (!resolved) return tl::unexpected(err(resolved.error()));
  // The root is its own parent, so it cannot be a file inside a map folder.
  if (!resolved->has_parent_path() || resolved->parent_path() == *resolved) {
    return tl::unexpected(detail::not_a_map_file(map));
  }
  auto rel = relative_map_folder(map);
  if (!rel) return tl::unexpected(detail::not_a_map_file(map));
  // The original installation named as the content folder is read, never written.
  auto content = lib::content_dir();
  if (!content || lib::read_only_content(*content)) return tl::unexpected(lib::tr("no content folder"));
  Place place{*content, resolved->parent_path(), *rel, std::nullopt};
  if (auto game = lib::root()) {
    place.game_root = *game;
  } else if (const std::string_view configured = ruvo_cfg::trim(lib::load_config().root); !configured.empty()) {
    place.game_root = fs::path(std::string(configured));
  }
  return place;
}

// With the game in "/g" and the content folder in "/g/content", "/g/maps/X" is original while
// "/g/content/maps/X" is not. With no game root known, nothing counts as original.
bool Place::original(const fs::path& path) const {
  if (!game_root || !within(path, *game_root)) return false;
  if (within(content, *game_root)) return !within(path, content);
  return true;
}

fs::path Place::own_dir() const { return ruvo_cfg::walk::as_on_disk(content, map_rel.generic_string()); }

bool Place::ours(const fs::path& path) const { return within(path, content) && !original(path); }

// Compares whole names after resolving links, so "/a/bc" is not within "/a/b", and a link that
// leads into another folder counts as being there. A folder is within itself.
bool within(const fs::path& path, const fs::path& base) {
  const auto p = parts_of(normalised(path));
  const auto b = parts_of(normalised(base));
  if (b.size() > p.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] != p[i]) return false;
  }
  return true;
}

// Applies the Windows rules for names on this platform too: no control characters or reserved
// signs, no dot or space at the end, no device names.
bool file_name_ok(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto size = static_cast<std::int32_t>(name.size());
  for (std::int32_t at = 0; at < size;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, size, c);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // U8_NEXT answers a negative value for bad bytes
    // The range is tested before the cast: U+012F cut down to one byte would be 0x2F, a slash, and
    // refuse a good name.
    if (c < 0x80 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  // A device name counts whatever follows its first dot, so "nul.txt" and "aux .ttl" are both
  // refused.
  std::string stem(ruvo_cfg::trim_end(name.substr(0, name.find('.'))));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return false;
  // COM1 to COM9 and LPT1 to LPT9 are refused; "COM0" and "COM10" pass.
  return !(stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9');
}

// Answers the folder itself when it is the user's own and not in an archive, otherwise its
// counterpart in the content folder, made on demand. The flag tells the caller which of the two it
// got.
Answer<Writable> ensure_writable_tt(const Place& place, const fs::path& folder) {
  if (place.ours(folder) && !ruvo_cfg::vfs::archive_of(folder)) return Writable{folder, true};
  fs::path rest;
  // A scenario keeps its path below the map, so different scenarios get different copies; another
  // folder maps to the map's plain TTData.
  const std::string below = below_chrono(folder, place.map_dir, rest) ? rest.generic_string() : "TTData";
  const fs::path target = ruvo_cfg::walk::as_on_disk(place.content, place.map_rel.generic_string() + "/" + below);
  if (place.original(target)) return tl::unexpected(lib::tr("its copy would go into the RUVO 2 folder"));
  std::error_code ec;
  // An existing target is taken as it stands. Copying again would overwrite edits made there.
  if (!fs::is_directory(target, ec)) {
    if (ruvo_cfg::vfs::is_dir(folder)) {
      if (auto copied = copy_listed(folder, target); !copied) return tl::unexpected(std::move(copied.error()));
    } else {
      // With no source to copy, an empty folder is made and marked like a copy.
      fs::create_directories(target, ec);
      if (ec) return tl::unexpected(err(ec));
      if (auto put = detail::put_file(target / kCopyMarker, kCopyMarkerText); !put) {
        return tl::unexpected(std::move(put.error()));
      }
    }
  }
  auto cfg = copy_chrono_cfg(place, folder, target);
  // The listing cache must see the copy even when the command fails later.
  ruvo_cfg::content_changed();
  if (!cfg) return tl::unexpected(std::move(cfg.error()));
  return Writable{target, false};
}

namespace {

// The sub-folders of a folder, links to folders included; none when it cannot be listed.
std::vector<fs::directory_entry> sub_folders(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) out.push_back(*it);
  }
  return out;
}

void add_once(std::vector<fs::path>& out, const fs::path& p) {
  for (const fs::path& known : out) {
    if (known == p) return;
  }
  out.push_back(p);
}

bool named_ttdata(const fs::directory_entry& e) {
  return ruvo_cfg::equals_ascii_nocase(e.path().filename().native(), "TTData");
}

}  // namespace

// The editor keeps a scenario's letter case in its copies ("chrono/Summer",
// "ttdata"), so both names are found in any ASCII letter case: a copy that
// reset cannot find would stay for ever.
void collect_chrono_ttdata(const fs::path& folder, std::vector<fs::path>& out) {
  const auto subs = sub_folders(folder);
  // Two passes put the folders at this level ahead of deeper ones. A TTData folder is a result and
  // is not searched itself.
  for (const auto& e : subs) {
    if (named_ttdata(e)) add_once(out, e.path());
  }
  for (const auto& e : subs) {
    std::error_code kind;
    // A linked folder is not entered: a link back up would never end the walk.
    if (named_ttdata(e) || e.is_symlink(kind)) continue;
    collect_chrono_ttdata(e.path(), out);
  }
}

// Finds TTData straight in the map folder and at any depth inside the scenarios of Chrono, such as
// "chrono/Summer/TTData". Results are added to what out already holds, without repeats; a missing
// map folder adds nothing.
void collect_ttdata_dirs(const fs::path& map_folder, std::vector<fs::path>& out) {
  std::error_code ec;
  if (!fs::is_directory(map_folder, ec)) return;
  const auto subs = sub_folders(map_folder);
  for (const auto& e : subs) {
    if (named_ttdata(e)) add_once(out, e.path());
  }
  for (const auto& e : subs) {
    if (!ruvo_cfg::equals_ascii_nocase(e.path().filename().native(), "Chrono")) continue;
    for (const auto& scenario : sub_folders(e.path())) collect_chrono_ttdata(scenario.path(), out);
  }
}

}  // namespace ruvo_launcher_api::timetable
