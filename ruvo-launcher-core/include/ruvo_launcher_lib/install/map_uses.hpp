// Which scenery-object and spline folders of a mod the maps that stay behind
// still use. A map names an object by a line ending in ".sco" or ".sli"; an
// object folder reaches into another by a line that climbs out with "..". The
// maps' and folders' text files are read as lines only, never parsed, and
// never written.
//
// Every scan of a folder is kept in one process-wide cache, keyed by the
// folder and the extensions and checked against a stamp of the files' paths,
// sizes and times, so a repeated plan over unchanged content reads no text
// file. What cannot be read is kept, never freed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/vfs.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::map_uses {

namespace fs = std::filesystem;

// What the caller tells `plan` about one mod.
struct Scope {
  std::vector<fs::path> own_maps;              // the mod's map folders, where they lie now
  std::vector<fs::path> other_maps;            // every other map folder, each once
  std::vector<std::string> other_mod_paths;    // the recorded paths of every other mod
  std::vector<std::string> mod_paths;          // the mod's own recorded paths
  bool incomplete = false;                     // not all content could be examined: keep everything
  bool relevant = false;                       // false: the plan is empty at once
};

// The recorded paths that must stay and, when `deep`, the unrecorded content
// folders only this mod's maps use. `roots` are the content roots in search
// order. `bytes` stays 0. Never fails.
Plan plan(const fs::path& content, const std::vector<fs::path>& roots, const Scope& scope, bool deep);

// Empties the scan cache.
void forget();

// The units a line names (none or several).
using Recogniser = std::function<std::vector<std::string>(std::string_view line)>;

// The sorted distinct units the recogniser finds in the lines of the text
// files below the folder with one of the extensions (ASCII case ignored);
// none when the folder cannot be walked whole (a folder that cannot be
// listed, or one more than 16 levels down) or a file cannot be read.
std::optional<std::vector<std::string>> scan(const fs::path& folder, const std::vector<std::string_view>& extensions,
                                             const Recogniser& recogniser);

// Appends the files below the folder whose extension is one of `extensions`
// (walked through the layered file access, `depth` levels down already);
// false when the walk was not complete.
bool text_files(const fs::path& folder, const std::vector<std::string_view>& extensions, int depth,
                std::vector<fs::path>& out);

// The cache text of a path: canonical when it can be, "/" between names, no
// trailing "/". `same`: equal cache texts.
std::string key(const fs::path& path);
bool same(const fs::path& a, const fs::path& b);

// The unit a map's line names: none or one.
std::vector<std::string> uses(std::string_view line);
// "sceneryobjects/{folder}" or "splines/{folder}" of a path text, lower case.
std::optional<std::string> unit_of(std::string_view path);
// The lower-case parts of a line holding "..", without empty and ".." parts.
std::vector<std::string> up_links(std::string_view line);
// The folder name of a unit: the text after its first "/".
std::string_view name_of(std::string_view unit);

// Folder access that never fails: an existing folder that cannot be listed
// sets `failed`; one that does not exist leaves it alone.
std::vector<ruvo_cfg::vfs::DirEntry> listing(const fs::path& folder, bool& failed);
std::vector<fs::path> subdirs(const fs::path& folder, bool& failed);
// The entry of the folder whose name equals `name` in full Unicode lower case,
// spelled as on disk.
std::optional<fs::path> child(const fs::path& folder, std::string_view name, bool& failed);
// The folder of the unit below the root, when it is a folder.
std::optional<fs::path> find_unit(const fs::path& root, std::string_view unit, bool& failed);

// Full Unicode lower case of UTF-8 text (invalid bytes replaced).
std::string lower(std::string_view text);

}  // namespace ruvo_launcher_lib::map_uses
