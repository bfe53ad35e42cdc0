// Sharing maps' HOF files with every bus. The AI groups of a map may name a HOF
// file that only the map's own folder holds; a copy in the content folder's
// shared "HOFs" folder is offered with every bus. `offers` lists, per map
// installed in the content folder, the files that no shared HOFs folder of any
// content root holds yet; `share_map_hofs` copies one map's files and records
// them with the map's mod; `add_shared_hofs` copies files the player picked.
//
// Nothing is written into the original installation, and nothing at all when
// the content folder is the original installation itself. A shared file is
// never replaced: each copy is written to a temporary file in the shared
// folder and renamed to its name only when no file of that name is there, so a
// launcher killed mid-copy leaves no cut file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::hof_sync {

namespace fs = std::filesystem;

// One map's offer as the Mods page shows it.
struct MapHofOffer {
  std::string map;                 // the map's folder name
  std::vector<std::string> files;  // file names, in the order of the HOF names they serve
};
// {"map", "files"}, in this order.
nlohmann::ordered_json to_json(const MapHofOffer& offer);

// One map's scan result.
struct MapHofs {
  std::string map;
  fs::path folder;              // the map folder whose AI lists were read
  std::vector<fs::path> files;  // the source files, one per missing HOF name
};

// A warning: an English template and its named values, worded at the edge.
struct Warning {
  std::string text;
  std::vector<std::pair<std::string, std::string>> values;
  auto operator<=>(const Warning&) const = default;
};

inline constexpr std::string_view kUnreadableAiLists = "{folder}: couldn't read ailists.cfg: {e}";
inline constexpr std::string_view kMissingHof = "{folder}: the HOF file '{name}.hof' it needs isn't installed.";

struct Offers {
  std::vector<MapHofOffer> offers;
  std::vector<std::string> warnings;  // in the player's language
};

// The offers of the maps, from the cache while its stamp holds or while an
// install is unfinished. Never fails.
Offers offers();

// Copies the HOF files the map (folder name, ASCII case ignored) lacks into
// the shared folder: the number copied (0 for an unknown map), or an error
// that also gives the number copied.
ruvo_cfg::Result<std::uint64_t> share_map_hofs(std::string_view map);

// Copies picked HOF files into the shared folder: the number copied, or an
// error naming each file that failed.
ruvo_cfg::Result<std::uint64_t> add_shared_hofs(const std::vector<fs::path>& files);

// Writes one file into the shared HOFs folder: its path relative to the
// content folder, none when a file of that name is there already.
ruvo_cfg::Result<std::optional<std::string>> copy_to_shared(const fs::path& content, std::string_view file_name,
                                                            std::string_view bytes);

// The maps with something to offer, in map order; warnings are appended.
std::vector<MapHofs> scan(const fs::path& content, const std::optional<fs::path>& game,
                          std::vector<Warning>& warnings);

// The content folder and the original installation, when both are known and
// they are not the same folder.
struct Writable {
  fs::path content;
  fs::path game;
};
std::optional<Writable> writable_content();

// The stamp the cache is kept under: the content stamp of the roots, "-" and
// the stamp of every root's HOFs folder in hexadecimal.
std::string sync_stamp();

// Helpers.
std::string depot_name(std::string_view hof);  // Vehicles/Citybus/Town.HOF -> Town
bool hof_is_called(const fs::path& file, std::string_view name);
bool is_hof(const fs::path& file);
fs::path content_case_path(const fs::path& content, std::string_view rel);
std::string relative(const fs::path& path, const fs::path& base);
std::string file_name(const fs::path& path);
std::string worded(const Warning& warning);

// Tests only: forget the cached scan; run `hook` with the temporary file
// written and not yet renamed (none: no hook).
void forget_scan_for_tests();
void set_before_rename_hook_for_tests(std::function<void(const fs::path&)> hook);

}  // namespace ruvo_launcher_lib::hof_sync
