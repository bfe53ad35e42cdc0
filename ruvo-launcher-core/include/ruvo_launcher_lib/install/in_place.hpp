// A mod looked at before it is installed, and zip archives used as they are:
// an archive whose folders already sit where the game looks for them is put
// into the content folder's Archives folder (linked, moved out of the Mods
// inbox, or copied) and mounted, instead of being unpacked.
#pragma once

#include <filesystem>
#include <optional>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/job.hpp"
#include "ruvo_launcher_lib/install/plan.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::install {

// What installing the folder or archive at `path` would take, and which mode
// suits it. Writes nothing. Fails for an archive that cannot be read.
ruvo_cfg::Result<SourceInfo> inspect(const std::filesystem::path& content,
                                     const std::optional<std::filesystem::path>& root,
                                     const std::filesystem::path& path);

// Success when every planned item of the zip archive already lies where the
// game would look for it (below the archive's content prefix, any letter
// case); otherwise the error says which items do not.
ruvo_cfg::Result<void> in_place_layout(const std::filesystem::path& archive, const Plan& plan);

// Puts the zip archive into content/Archives under its own name, mounts it and
// records it; the job's progress then holds the result. An archive of that
// name that another mod's record holds is never replaced.
ruvo_cfg::Result<void> place_archive(Job& job, const std::filesystem::path& content,
                                     const std::filesystem::path& archive, const Plan& plan);

}  // namespace ruvo_launcher_lib::install
