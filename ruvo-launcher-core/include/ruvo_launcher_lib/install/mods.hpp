// The mods registry: the launcher's list of the mods it knows in its content
// folder, kept in content/Mods/.mods.json. The registry never trusts itself
// alone: `list` also looks at the disk, drops records whose files are gone,
// imports install notes it lacks and shows unclaimed content as found entries.
//
// Every load-change-save holds one lock across threads and launcher processes
// (a mutex, then flock on Mods/.mods.json.lock), so a window and a command-line
// install never lose each other's record. A registry file that exists but does
// not read is renamed aside (".mods.json.unreadable-{unix seconds}") and logged
// before anything is saved over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::mods {

namespace fs = std::filesystem;

enum class Kind { Bus, Map, Archive, Other };

// "bus", "map", "archive", "other".
std::string_view kind_word(Kind kind);

struct Mod {
  std::string id;
  std::string name;
  std::vector<std::string> paths;  // content-relative, "/" between names
  bool enabled = true;
  std::uint64_t installed = 0;     // Unix seconds of the last install; 0 when unknown
  std::uint64_t bytes = 0;         // measured by `list`; 0 in the file
  Kind kind = Kind::Other;         // worked out by `list`; "other" in the file
  bool noted = false;              // a record of the registry, not only found on disk
};

struct Registry {
  std::vector<Mod> mods;  // in the order they were added
};

// The record as the page and the file see it: the eight keys in their order.
nlohmann::ordered_json to_json(const Mod& mod);

fs::path registry_file(const fs::path& content);
fs::path disabled_dir(const fs::path& content, std::string_view id);

// The registry; empty when the file is missing or does not read (then it is
// kept aside first, see above). Never fails.
Registry load(const fs::path& content);

// Writes the registry through a temporary file and a rename.
ruvo_cfg::Result<void> save(const fs::path& content, const Registry& registry);

// A fresh id for a mod called `name`: letters, digits, blanks and "-_.()"
// kept, everything else "_", trimmed of blanks and dots ("mod" when nothing is
// left), then "{base} (2)", "{base} (3)" ... past the ids taken in any ASCII
// letter case.
std::string new_id(const std::vector<Mod>& mods, std::string_view name);

// Records an install of `name` with the paths it placed: merged into the
// record of that name (ASCII case ignored), else a new one. A failed save is
// logged and answered.
ruvo_cfg::Result<void> record(const fs::path& content, std::string_view name, const std::vector<std::string>& paths);

// Adds files copied for a map or an archive (`owner`, "maps/..." or
// "Archives/...") to the mod that owns it, a new one when none does. A failed
// save is logged.
void attach(const fs::path& content, std::string_view owner, const std::vector<std::string>& files);

// Adds a record for every install note the registry lacks whose paths still
// exist; saves when it added one.
void import_records(const fs::path& content, Registry& registry);

// The registry merged with what is on the disk: records (measured), then the
// loose files of each top folder, then unclaimed folders and archives. The
// launcher's own files (`own_files`) and folders without a file are never
// found entries; a switched-on record of nothing but the launcher's own files
// leaves the registry.
std::vector<Mod> list(const fs::path& content);

// The unclaimed regular files directly in content/`top`, without names
// beginning with "." and without the launcher's own, sorted by their
// ASCII-lower-cased bytes.
std::vector<std::string> loose_files(const fs::path& content, std::string_view top,
                                     const std::function<bool(std::string_view)>& is_claimed);

Kind kind_of(const std::vector<std::string>& paths);

// The bytes under a file or folder, links never followed.
std::uint64_t size_of(const fs::path& path);

// Whether an install job has not ended.
bool installing();

}  // namespace ruvo_launcher_lib::mods
