// What the registry's modules share: the one lock over every
// load-change-save, and the loading that may refuse to go on. Internal to the
// launcher core.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"

namespace ruvo_launcher_lib::mods::detail {

// Held from before a load until after the save that follows it; the same
// thread may take it again inside.
class RegistryLock {
 public:
  explicit RegistryLock(const std::filesystem::path& content);

 private:
  ProcessLock lock_;
};

// The registry under a held lock; fails only when a file that does not read
// could not be kept aside, so that nothing saves over it.
ruvo_cfg::Result<Registry> load_locked(const std::filesystem::path& content);

// The lines of an install note, trimmed, empty ones dropped, only plain
// content-relative paths that still exist under the content folder.
std::vector<std::string> note_paths(const std::filesystem::path& content, const std::filesystem::path& note);

// Whether an inbox item or its install note called `item` (a name in
// Mods/installed, or a note's name without ".txt") belongs to the record
// called `name`: the same name, or a zip, 7z or RAR archive of that stem (an
// archive from the inbox is noted under its file name and recorded under its
// mod name). ASCII letter case is ignored.
bool item_of(std::string_view item, std::string_view name);

// The inbox copies and install notes of the record called `name`, as paths
// relative to the content folder ("Mods/installed/{item}",
// "Mods/.installed-records/{item}.txt"): every one that `item_of` gives to it
// and that no record of `others` holds under its exact name.
std::vector<std::string> inbox_leftovers(const std::filesystem::path& content, std::string_view name,
                                         const std::vector<Mod>& others);

// Adds a record for each install note the registry lacks; true when it added
// one. Saves nothing.
bool import_notes(const std::filesystem::path& content, Registry& registry);

// Whether the id may name a folder below Mods/disabled: one plain name (not
// empty, "." or "..", no "/", "\" or NUL).
bool plain_component(std::string_view name);

}  // namespace ruvo_launcher_lib::mods::detail
