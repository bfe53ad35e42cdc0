// Which HOF files the maps of the content folder could share, and the cache
// that keeps the Mods page's repeated status requests from scanning again.
#include "ruvo_launcher_lib/install/hof_sync.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "install/hof_sync_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_launcher_lib/content/stamp.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/placing.hpp"
#include "ruvo_map/ailists.hpp"
#include "ruvo_vehicle/hof.hpp"
#include "ruvo_vehicle/hof_depot.hpp"

namespace ruvo_launcher_lib::hof_sync {

namespace {

// An AI list larger than this is refused with its warning instead of being
// read into memory whole at every scan; real ones are a few hundred KiB.
constexpr std::uint64_t kMaxAiListsBytes = std::uint64_t{64} << 20;

namespace last_scan {
// One finished scan and the stamp it belongs to. The warnings are kept with their text and values
// apart, so each request words them in the language set at that time.
struct Scan {
  std::string stamp;
  std::vector<MapHofOffer> offers;
  std::vector<Warning> warnings;
};
// Guards SCAN and is held for a whole scan, so requests arriving together wait and share one
// result.
std::mutex SCAN_LOCK;
std::optional<Scan> SCAN;
}  // namespace last_scan

// Links are resolved before comparing, so a content folder that links to the game counts as the
// same. A path that cannot be resolved is compared as given.
bool same_real_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec_a;
  std::error_code ec_b;
  fs::path ca = fs::canonical(a, ec_a);
  fs::path cb = fs::canonical(b, ec_b);
  if (ec_a) ca = a;
  if (ec_b) cb = b;
  return ruvo_cfg::paths_equal(ca, cb);
}

// For the log: the text is filled in without tr(), so log lines stay untranslated whatever
// language the page shows.
std::string fill_english(const Warning& w) {
  std::vector<Hole> holes;
  for (const auto& [name, value] : w.values) holes.emplace_back(name, value);
  return fill(w.text, holes);
}

std::vector<std::string> worded_all(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  out.reserve(warnings.size());
  for (const Warning& w : warnings) out.push_back(worded(w));
  return out;
}

// The source of a HOF name: a file in the map's own folders, else anywhere.
std::optional<fs::path> map_depot_source(const fs::path& folder, std::string_view name) {
  for (const fs::path& dir : ruvo_cfg::mirrored_dirs(folder)) {
    for (const fs::path& file : ruvo_cfg::vfs::read_dir_paths(dir)) {
      // The first match wins, in the order the folders are listed; depots elsewhere are asked only
      // when the map has none of its own.
      if (is_hof(file) && hof_is_called(file, name)) return file;
    }
  }
  if (auto found = ruvo_vehicle::hof::depot_anywhere(name)) return found->path;
  return std::nullopt;
}

// The map's place to read: in the content folder, not in an original
// installation that lies inside it, holding global.cfg.
std::optional<fs::path> map_place_to_read(const MergedFolder& map, const fs::path& content,
                                   const std::optional<fs::path>& game) {
  const bool game_inside = game && detail::starts_with_components(*game, content);
  for (const fs::path& place : map.paths) {
    if (!detail::starts_with_components(place, content)) continue;
    // With the content in /d/c and the game in /d/c/game, a map in /d/c/game/maps lies under both
    // and is passed over.
    if (game_inside && detail::starts_with_components(place, *game)) continue;
    if (ruvo_cfg::vfs::is_file(place / "global.cfg")) return place;
  }
  return std::nullopt;
}

std::vector<std::string> hof_names(const ruvo_map::ailists::AiLists& lists) {
  std::vector<std::string> names;
  for (const auto& group : lists.groups) {
    if (!group.hof) continue;
    std::string name = depot_name(*group.hof);
    if (!name.empty()) names.push_back(std::move(name));
  }
  // Sorting without regard to case puts equal names side by side, as unique needs. Being stable,
  // it keeps the spelling met first: Nord, Sued, NORD becomes Nord, Sued.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return ruvo_cfg::ascii_lower(a) < ruvo_cfg::ascii_lower(b); });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& a, const std::string& b) {
                            return ruvo_cfg::equals_ascii_nocase(a, b);
                          }),
              names.end());
  return names;
}

ruvo_cfg::Result<ruvo_map::ailists::AiLists> load_ai_lists(const fs::path& file) {
  // Asked before loading, so an oversized list is never read. When the size cannot be told, the
  // loader decides.
  if (const auto size = ruvo_cfg::vfs::file_size(file); size && *size > kMaxAiListsBytes) {
    return ruvo_cfg::fail(fmt::format("the file is larger than {} MiB", kMaxAiListsBytes >> 20));
  }
  return ruvo_map::ailists::AiLists::load(file);
}

}  // namespace

nlohmann::ordered_json to_json(const MapHofOffer& offer) {
  return nlohmann::ordered_json{{"map", offer.map}, {"files", offer.files}};
}

// Reduces an AI list's entry to the bare depot name: " Depots\Nord.HOF " gives "Nord". Both kinds
// of slash count as separators. The result can be empty, as for "Depots/" or ".hof", and hof_names
// drops such entries.
std::string depot_name(std::string_view hof) {
  std::string_view name = ruvo_cfg::trim(hof);
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }
  if (name.size() >= 4 && ruvo_cfg::equals_ascii_nocase(name.substr(name.size() - 4), ".hof")) {
    name.remove_suffix(4);
  }
  return std::string(name);
}

// A file called just ".hof" does not count: a leading dot starts the name, not an extension.
bool is_hof(const fs::path& file) { return ruvo_cfg::equals_ascii_nocase(file.extension().native(), ".hof"); }

// A HOF answers to its file name or to the name written inside it; the file is opened only when
// the first does not match. Only the file's side is trimmed, so `name` should come trimmed, as
// depot_name gives it.
bool hof_is_called(const fs::path& file, std::string_view name) {
  const std::string stem = detail::path_text(file.stem());
  if (ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(stem), name)) return true;
  const ruvo_vehicle::hof::Name inside = ruvo_vehicle::hof::Hof::read_name(file);
  return inside && ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(*inside), name);
}

std::string file_name(const fs::path& path) { return detail::path_text(path.filename()); }

std::string relative(const fs::path& path, const fs::path& base) {
  fs::path rest = path.lexically_normal();
  // With base /c, /c/HOFs/Nord.hof becomes "HOFs/Nord.hof". A path outside the base keeps all its
  // parts and loses only the leading slash.
  if (detail::starts_with_components(path, base)) rest = rest.lexically_relative(base.lexically_normal());
  std::string out;
  for (const fs::path& part : rest) {
    // Drops the root, dots and the empty part a trailing slash leaves, so the text has no doubled
    // or leading separators.
    if (part.empty() || part == "." || part == "/") continue;
    if (!out.empty()) out += '/';
    out += detail::path_text(part);
  }
  return out;
}

fs::path content_case_path(const fs::path& content, std::string_view rel) { return install::case_path(content, rel); }

std::string worded(const Warning& warning) {
  std::vector<Hole> holes;
  for (const auto& [name, value] : warning.values) holes.emplace_back(name, value);
  return fill(tr(warning.text), holes);
}

std::optional<Writable> writable_content() {
  const std::optional<fs::path> content = content_dir();
  if (!content) return std::nullopt;
  auto game = root();
  if (!game) return std::nullopt;
  // When both are really one folder, a copy would go into the original game, so there counts as
  // nowhere to write.
  if (same_real_folder(*content, *game)) return std::nullopt;
  return Writable{*content, *game};
}

// Joins a stamp of the content roots with one of the shared HOFs folders, under every spelling
// found in every root. offers() scans again when this text changes.
std::string sync_stamp() {
  const std::vector<fs::path> roots = ruvo_cfg::content_roots();
  std::vector<fs::path> shared;
  shared.reserve(roots.size());
  for (const fs::path& root : roots) {
    for (fs::path& folder : ruvo_cfg::walk::spellings(root, "HOFs")) shared.push_back(std::move(folder));
  }
  return fmt::format("{}-{:x}", index::content_stamp(roots, std::nullopt), index::folder_stamp(shared));
}

// Lists the maps that have at least one HOF to share, with the source files. Warnings are added to
// the caller's list, which is not cleared first. `game` marks the installation whose maps are left
// out.
std::vector<MapHofs> scan(const fs::path& content, const std::optional<fs::path>& game,
                          std::vector<Warning>& warnings) {
  std::vector<fs::path> shared;
  for (const fs::path& file : ruvo_cfg::read_dir_merged("HOFs")) {
    if (is_hof(file)) shared.push_back(file);
  }
  std::vector<MapHofs> out;
  for (const MergedFolder& map : merged_folders("maps")) {
    const std::optional<fs::path> folder = map_place_to_read(map, content, game);
    if (!folder) continue;
    const fs::path lists_file = *folder / "ailists.cfg";
    if (!ruvo_cfg::vfs::is_file(lists_file)) continue;
    auto lists = load_ai_lists(lists_file);
    if (!lists) {
      // An unreadable list costs only its own map; the scan goes on with the next.
      warnings.push_back(Warning{std::string(kUnreadableAiLists), {{"folder", map.name}, {"e", lists.error().message}}});
      continue;
    }
    MapHofs found{map.name, *folder, {}};
    for (const std::string& name : hof_names(*lists)) {
      // Compared by file name or inner name, so a depot shared under another file name is not
      // offered again.
      const bool already = std::any_of(shared.begin(), shared.end(), [&](const fs::path& f) { return hof_is_called(f, name); });
      if (already) continue;
      const std::optional<fs::path> source = map_depot_source(*folder, name);
      if (source && !source->filename().empty()) {
        found.files.push_back(*source);
      } else {
        warnings.push_back(Warning{std::string(kMissingHof), {{"folder", map.name}, {"name", name}}});
      }
    }
    // A map whose depots are all shared or missing is left out, though its warnings remain.
    if (!found.files.empty()) out.push_back(std::move(found));
  }
  return out;
}

// Answers from the last scan while the stamp is unchanged, and scans anew otherwise. Without a
// writable content folder the answer is empty and the cache is not touched.
Offers offers() {
  const std::optional<Writable> writable = writable_content();
  if (!writable) return {};
  std::lock_guard hold(last_scan::SCAN_LOCK);
  auto cached = [] {
    if (!last_scan::SCAN) return Offers{};
    return Offers{last_scan::SCAN->offers, worded_all(last_scan::SCAN->warnings)};
  };
  // While a job runs, its half-placed files are not scanned: the last result is given, or an empty
  // one if there is none.
  if (install::any_active()) return cached();
  // Taken before the scan. A change made during it then leaves an older stamp in the cache, and
  // the next request scans again.
  std::string stamp = sync_stamp();
  if (last_scan::SCAN && last_scan::SCAN->stamp == stamp) return cached();

  // Listings cached before a change nobody announced must not hide it.
  ruvo_cfg::content_changed();
  std::vector<Warning> warnings;
  const std::vector<MapHofs> maps = scan(writable->content, writable->game, warnings);
  // unique removes only neighbours, so the warnings are sorted first.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  // Logged only after a new scan, so repeated status requests do not fill the log with the same
  // lines.
  for (const Warning& w : warnings) log_line(fmt::format("maps: HOF sync warning: {}", fill_english(w)));
  std::vector<MapHofOffer> list;
  for (const MapHofs& map : maps) {
    MapHofOffer offer{map.map, {}};
    // The page gets bare file names; share_map_hofs finds the paths again with a scan of its own.
    for (const fs::path& file : map.files) offer.files.push_back(file_name(file));
    list.push_back(std::move(offer));
  }
  last_scan::SCAN = last_scan::Scan{std::move(stamp), std::move(list), std::move(warnings)};
  return cached();
}

// Takes SCAN_LOCK, so it must not be called with that lock held. The next offers() scans again, or
// answers empty while a job is running.
void cache::forget_scan() {
  std::lock_guard hold(last_scan::SCAN_LOCK);
  last_scan::SCAN.reset();
}

void forget_scan_for_tests() { cache::forget_scan(); }

}  // namespace ruvo_launcher_lib::hof_sync
