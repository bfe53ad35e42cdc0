/*
 * Lists the maps of all content roots. list_maps goes through the merged map folders, takes for
 * each the first path that holds a global.cfg, and asks the index for its record, with read_map as
 * the way to make one. read_map joins global.cfg, the description for the language and the AI
 * lists into one MapInfo, and hands back the further files the record depends on. The small
 * helpers above it each turn one raw value into the form the record holds.
 */
#include "ruvo_launcher_lib/catalog/maps.hpp"

#include <climits>
#include <iterator>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "catalog/listing.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/transport.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/catalog/dsc.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_map/ailists.hpp"
#include "ruvo_map/global.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;
using ruvo_map::global::GlobalCfg;

// Repeated names are numbered in order: A, B, A become "A (1)", B, "A (2)".
std::vector<EntryInfo> entry_infos(const std::vector<ruvo_map::global::EntryPoint>& points) {
  // Two passes are needed: whether a name gets a number depends on the whole list, so the first
  // pass trims and counts and the second renames. The number stored in each entry is its position
  // in the given points, so none may be dropped or reordered here.
  std::vector<EntryInfo> out;
  out.reserve(points.size());
  std::unordered_map<std::string, int> total;
  for (const auto& e : points) {
    out.push_back({static_cast<std::int32_t>(out.size()), std::string(ruvo_cfg::trim(e.name))});
    ++total[out.back().name];
  }
  std::unordered_map<std::string, int> seen;
  for (EntryInfo& e : out) {
    // Both maps are keyed by the bare name, so they must be asked before e.name is rewritten
    // below.
    if (total[e.name] < 2) continue;
    const int n = ++seen[e.name];
    e.name = fmt::format("{} ({})", e.name, n);
  }
  return out;
}

// The HOF of the first depot group that names one, else of the first group
// that names one; empty without, or when the AI lists cannot be read.
std::string map_hof(const fs::path& folder) {
  const auto lists = ruvo_map::ailists::AiLists::load(folder / "ailists.cfg");
  if (!lists) return {};
  // An empty HOF name counts as none, so the search goes on to the next group.
  const auto names_hof = [](const ruvo_map::ailists::AiGroup& g) { return g.hof && !g.hof->empty(); };
  for (const auto& g : lists->groups) {
    if (g.depot && names_hof(g)) return *g.hof;
  }
  for (const auto& g : lists->groups) {
    if (names_hof(g)) return *g.hof;
  }
  return {};
}

// An open end is the far end of the 32-bit range.
std::optional<std::pair<std::int32_t, std::int32_t>> year_span_of(std::pair<std::int32_t, std::int32_t> years) {
  const auto [a, b] = years;
  if (a <= 0 && b <= 0) return std::nullopt;
  // An end that is zero, negative or before the start counts as open: (1990, 0) and (1990, 1980)
  // both give 1990 to INT32_MAX, while (0, 1985) gives INT32_MIN to 1985.
  const std::int32_t first = a > 0 ? a : INT32_MIN;
  const std::int32_t last = b > 0 && b >= first ? b : INT32_MAX;
  return std::pair(first, last);
}

std::vector<std::string> transport_names(std::uint8_t bits) {
  // The position in this table is the bit number, so the order must not change: bits 17 (binary
  // 10001) give "bus" and "trolleybus". Bits above the fifth are ignored.
  static constexpr const char* kNames[] = {"bus", "tram", "railway", "metro", "trolleybus"};
  std::vector<std::string> out;
  for (unsigned i = 0; i < 5; ++i) {
    if ((bits >> i) & 1U) out.emplace_back(kNames[i]);
  }
  return out;
}

// The files whose changes mean the map must be read again (tiles aside).
std::vector<fs::path> map_stamp_files(const fs::path& folder, std::string_view language) {
  std::vector<fs::path> files{folder, folder / "global.cfg", folder / "ailists.cfg"};
  for (fs::path& c : dsc_candidates(folder / "global.cfg", language)) files.push_back(std::move(c));
  return files;
}

}  // namespace

std::pair<std::optional<MapInfo>, std::vector<fs::path>> read_map(const fs::path& folder,
                                                                  std::string_view folder_name,
                                                                  std::string_view language) {
  // Asks for the content folder on each call; list_maps passes the one from its listing to the
  // longer overload instead.
  return read_map(folder, folder_name, language, content_dir());
}

std::pair<std::optional<MapInfo>, std::vector<fs::path>> read_map(const fs::path& folder,
                                                                  std::string_view folder_name,
                                                                  std::string_view language,
                                                                  const std::optional<fs::path>& content) {
  const fs::path global_file = folder / "global.cfg";
  auto loaded = GlobalCfg::load(global_file);
  if (!loaded) {
    ruvo_cfg::log::warn("ruvo_launcher_lib::catalog",
                        fmt::format("maps: {} cannot be read ({}) - not listed", detail::path_text(global_file),
                                    ruvo_cfg::CfgFile::reason(loaded.error())));
    // The empty record travels back through index::cached to list_maps, which then leaves the map
    // out.
    return {std::nullopt, {}};
  }
  GlobalCfg& g = *loaded;
  std::vector<fs::path> deps;
  if (g.entry_points.empty()) {
    // The entry points then come from the tiles and from the object files
    // they place: a change to any of them means a new record.
    ruvo_map::global::ObjectScan scan = g.scan_object_entry_points();
    const fs::path holder = global_file.parent_path();
    deps.reserve(g.tiles.size() + scan.object_files.size());
    // Tile files are resolved against the map's folder, while the object files come from the scan
    // and are taken over as they are.
    for (const auto& tile : g.tiles) deps.push_back(ruvo_cfg::resolve_path(holder, tile.file));
    std::move(scan.object_files.begin(), scan.object_files.end(), std::back_inserter(deps));
  }
  const std::optional<Dsc> dsc = find_dsc(global_file, language);

  MapInfo m;
  m.name = std::string(ruvo_cfg::trim(g.name));
  // The name falls back to the folder's name and so is empty only if that is; the friendly name
  // and the description have no such last resort and may stay empty.
  if (m.name.empty()) m.name = std::string(folder_name);
  m.friendly = dsc && !dsc->names.empty() ? dsc->names.front() : std::string(ruvo_cfg::trim(g.friendly_name));
  // This is a game path built from the folder name, not the place on disk, so it reads the same
  // whichever root the map was found in.
  m.file = fmt::format("maps/{}/global.cfg", folder_name);
  m.description =
      dsc && !dsc->description.empty() ? dsc->description : std::string(ruvo_cfg::trim(g.description));
  m.entry_points = entry_infos(g.entry_points);
  m.hof = map_hof(folder);
  m.installed = content && detail::starts_with_components(folder, *content);
  m.year_span = year_span_of(g.years);
  m.transport = transport_names(g.transport);
  return {std::move(m), std::move(deps)};
}

ruvo_cfg::Result<std::vector<MapInfo>> list_maps() {
  // Without a game root the whole listing fails; a single map that cannot be read is merely left
  // out.
  if (auto game = root(); !game) return ruvo_cfg::fail(game.error());
  const detail::Listing listing = detail::Listing::now();
  std::vector<MapInfo> maps;
  std::vector<std::string> used;
  for (const MergedFolder& entry : merged_folders(listing.roots, "maps")) {
    const fs::path* folder = nullptr;
    for (const fs::path& candidate : entry.paths) {
      // The order of entry.paths decides: the first folder with a global.cfg supplies the map, and
      // earlier ones that only hold other files for it are passed over.
      if (ruvo_cfg::vfs::is_file(candidate / "global.cfg")) {
        folder = &candidate;
        break;
      }
    }
    if (folder == nullptr) continue;
    // The language is part of the key because names and descriptions depend on it, and the full
    // path keeps maps of equal name in different places apart.
    std::string key = fmt::format("map|{}|{}", listing.language, detail::path_text(*folder));
    const std::vector<fs::path> stamp_files = map_stamp_files(*folder, listing.language);
    auto map = index::cached<std::optional<MapInfo>>(key, index::files_stamp(stamp_files), [&] {
      return read_map(*folder, entry.name, listing.language, listing.content);
    });
    // The key is kept even when the record is empty, so an unreadable map counts among the keys of
    // this run as well. It is moved away here, so this must follow the lookup.
    used.push_back(std::move(key));
    if (map) maps.push_back(std::move(*map));
  }
  index::save("map|", used);
  if (maps.empty()) log_empty("maps", "global.cfg");
  return maps;
}

}  // namespace ruvo_launcher_lib
