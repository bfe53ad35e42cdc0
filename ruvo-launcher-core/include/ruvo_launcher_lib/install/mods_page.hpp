// The Mods page's one answer, the Mods inbox's entries and the command line's
// install of the whole inbox.
#pragma once

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

// The Mods inbox: the folders and zip, 7z and RAR archives directly in
// content/"Mods", without the installer's own folders, README.txt and names
// beginning with ".", sorted by path. Empty when Mods cannot be listed.
std::vector<fs::path> inbox_entries(const fs::path& content_dir);

// Installs the inbox and the ready waiting add-ons one job after another and
// answers their final progress records; empty without a content folder.
std::vector<Progress> install_inbox_blocking();

// The Mods page's status record: content folder, the 19 top folders' entry
// counts, the inbox and the waiting add-ons, the archives, free space, what
// the stale-staging clean-up removed in this call, the jobs, the HOF offers
// and their warnings, the installed mods. Fails only without a content folder.
ruvo_cfg::Result<nlohmann::ordered_json> mods_status();

}  // namespace ruvo_launcher_lib::install
