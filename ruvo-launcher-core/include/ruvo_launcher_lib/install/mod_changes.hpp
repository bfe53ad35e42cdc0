// Switching mods off and on and removing them. Switching off moves a mod's
// files into content/Mods/disabled/<id> and takes its zip archives off the
// content roots; switching on moves them back and mounts them again; removing
// deletes them with the mod's inbox copy and install note and drops the
// record. Neither takes away a scenery-object or spline folder another map
// still uses (map_uses).
//
// A switch or removal holds the install lock (taken without waiting) and then
// the registry's lock for its whole work, the order the install worker uses:
// while an install job is unfinished or working it refuses, and a job queued
// meanwhile waits. The preview takes neither.
//
// Every recorded path is checked as a plain content-relative path before
// anything moves, nothing is deleted through a symbolic link (a link is
// removed as a link), and a mod's id and name are joined to a path only when
// each is one plain name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib {

// The commands: the content folder of the configuration, then the operation
// below; "no game binary configured, so no content folder" without one.
ruvo_cfg::Result<std::string> mod_set_enabled(std::string_view id, bool on);
ruvo_cfg::Result<map_uses::Plan> mod_remove_preview(std::string_view id);
ruvo_cfg::Result<std::string> mod_remove(std::string_view id);

}  // namespace ruvo_launcher_lib

namespace ruvo_launcher_lib::mods {

namespace fs = std::filesystem;

// Switches the mod off or on; answers its name.
ruvo_cfg::Result<std::string> set_enabled(const fs::path& content, std::string_view id, bool on);

// Removes the mod; answers its name.
ruvo_cfg::Result<std::string> remove(const fs::path& content, std::string_view id);

// What removing the mod would keep and free; changes nothing.
ruvo_cfg::Result<map_uses::Plan> remove_preview(const fs::path& content, std::string_view id);

// The index of the mod's record: an id of the registry, or a found entry
// ("found:{rel}", "found-loose:{top}") appended as a new record (the caller
// saves).
ruvo_cfg::Result<std::size_t> take(const fs::path& content, Registry& registry, std::string_view id);

// The plan of the record at `index` against these content roots, its `bytes`
// measured.
map_uses::Plan plan_in(const fs::path& content, const Registry& registry, std::size_t index,
                       const std::vector<fs::path>& roots, bool deep);

// Renames `from` to `to`, making the folders above `to`; nothing when `from`
// is not there; "{path} is in the way" when `to` is.
ruvo_cfg::Result<void> move_path(const fs::path& from, const fs::path& to);

// Takes the roots at or below each archive path of `paths` off the content roots.
void unmount(const fs::path& content, const std::vector<std::string>& paths);

// Tests only: called during a removal with "moved" after each place is moved
// aside, "saved" once the registry no longer holds the mod, and "deleted"
// after each place moved aside is deleted (a test kills the process there).
void set_removal_hook_for_tests(std::function<void(std::string_view step)> hook);

namespace remove_in {

// Whether an entry is at the path, a dangling link included.
bool here(const fs::path& path);

// For the paths in order, the pair (first/path, second/path) of the first
// path whose entry under `first` is `here`.
std::optional<std::pair<fs::path, fs::path>> first_pair(const std::vector<std::string>& paths, const fs::path& first,
                                                        const fs::path& second);

}  // namespace remove_in

}  // namespace ruvo_launcher_lib::mods
