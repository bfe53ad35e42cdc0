// The engine's plugins as the launcher sees them: found in the plugins folders
// of the content folder and of the game folder, switched off through
// `plugins-off.txt` in the data folder (which the engine obeys), shown with
// what the engine last reported in `plugins-status.json`, and given the
// values of their settings in their data folders. The launcher never loads or
// runs a plugin itself.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::plugins {

namespace fs = std::filesystem;

inline constexpr std::string_view kOffFile = "plugins-off.txt";
inline constexpr std::string_view kStatusFile = "plugins-status.json";
inline constexpr std::string_view kSchemaFile = "settings.schema.json";
inline constexpr std::string_view kValuesFile = "settings.json";
inline constexpr std::string_view kOffHeader =
    "# Plugins switched off in the launcher (one path under plugins a line); the game leaves them out.";

// Below a plugins folder the search for rpl files goes at most this many
// folders deep, so that links to folders can never make it endless.
inline constexpr int kMaxRplDepth = 32;

// One plugin found on disk.
struct Found {
  // As listed and as written into the off list (there as its key).
  std::string name;
  // The second name: the stem of a lua or rop plugin's file or folder; an rpl
  // plugin's name.
  std::string alias;
  // The plugin's file, or its folder for a lua folder plugin.
  fs::path path;
  // Where its settings live; none for rpl plugins. Nothing checks it exists.
  std::optional<fs::path> data;
  // "rpl", "lua" or "rop".
  std::string kind;
};

// The text trimmed of white space at both ends, ASCII letters lowered: every
// comparison of plugin names is made on keys.
std::string key(std::string_view text);

// The plugins folders: the one of the content folder, then the one of the game
// folder, each only when it exists and never the same path twice.
std::vector<fs::path> dirs();

// The first entry of the folder, in listing order, whose name equals `name`
// with ASCII letter case ignored; none when there is none or the folder
// cannot be listed.
std::optional<fs::path> child(const fs::path& folder, std::string_view name);
// The same, but only when that entry is a folder (links followed).
std::optional<fs::path> child_dir(const fs::path& folder, std::string_view name);

// An rpl file's name: its path relative to `base`, "/" between the parts.
std::string rpl_name(const fs::path& base, const fs::path& file);

// Appends the rpl plugins in `folder` and below to `list`, named relative to
// `base`: depth first, a folder's subfolders before its own files. Links to
// folders are followed, but never into a folder that is one of its own
// ancestors, and never deeper than kMaxRplDepth below `base`.
void find_rpls(const fs::path& base, const fs::path& folder, std::vector<Found>& list);

// The plugins of one plugins folder: its rpl plugins, then its lua and rop plugins.
std::vector<Found> find(const fs::path& folder);

// The plugins of all the folders in order; an rpl plugin that an earlier
// folder has with the same file name and DLL is left out, one whose name is
// taken gets "@" and its DLL appended, and the first plugin of a name and kind wins.
std::vector<Found> find_all(const std::vector<fs::path>& folders);

// The switched-off keys of `data_folder`'s off list in file order; empty when
// the file is missing or cannot be read.
std::vector<std::string> off_list(const fs::path& data_folder);

// The parsed JSON of a file; none when it cannot be read, is not JSON, nests
// too deep or is larger than reading it for a page is worth.
std::optional<nlohmann::json> read_json(const fs::path& path);

// The status record of the plugins page (object keys in byte order).
nlohmann::json status();
nlohmann::json status_in(const fs::path& data_folder, const std::vector<fs::path>& folders);

// Switches the plugin `name` off or on by rewriting the off list whole.
// Refused: "no plugin name" for an empty name or one with a line break.
ruvo_cfg::Result<void> set_enabled(std::string_view name, bool on);
ruvo_cfg::Result<void> set_enabled_in(const fs::path& data_folder, const std::vector<fs::path>& folders,
                                      std::string_view name, bool on);

// Stores the submitted values that fit the plugin's settings schema in its
// `settings.json`; what does not fit is dropped without a word. Refused: "no
// plugin {}", "{} has no settings", and a plugin whose data folder lies in
// `original` (the original installation, never written).
ruvo_cfg::Result<void> save_settings(std::string_view name, const nlohmann::json& values);
ruvo_cfg::Result<void> save_settings_in(const std::vector<fs::path>& folders, std::string_view name,
                                        const nlohmann::json& values, const std::optional<fs::path>& original);

}  // namespace ruvo_launcher_lib::plugins
