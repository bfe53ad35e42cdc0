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

// Adds a record for each install note the registry lacks; true when it added
// one. Saves nothing.
bool import_notes(const std::filesystem::path& content, Registry& registry);

// Whether the id may name a folder below Mods/disabled: one plain name (not
// empty, "." or "..", no "/", "\" or NUL).
bool plain_component(std::string_view name);

}  // namespace ruvo_launcher_lib::mods::detail
