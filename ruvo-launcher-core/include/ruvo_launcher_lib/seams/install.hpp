// MINIMAL STAND-IN for the content-installation services the core calls (the
// start-up clean-up, the poll's housekeeping, the command-line mode's mods
// and modinfo), until the installation subsystem provides the real ones (it
// then replaces src/install_seam.cpp). The job table is real already
// (install/jobs.hpp, included here for the callers of this header).
//
// `inbox_entries` really lists the Mods inbox: what the poll watches does not
// depend on whether an installer exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/jobs.hpp"
#include "ruvo_launcher_lib/install/records.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

// Removes what earlier install runs left behind in the data folder and the
// content folder (none when there is none) and answers one note per removal.
// Never fails. The stand-in removes nothing and answers no notes.
std::vector<std::string> cleanup_stale(const fs::path& data_dir, const std::optional<fs::path>& content_dir);

// The names of the mods uninstalled because their source under Mods/installed
// was deleted. The stand-in uninstalls nothing.
std::vector<std::string> uninstall_removed(const fs::path& content_dir);

// The Mods inbox: the folders and zip, 7z and RAR archives directly in
// content/"Mods", without the installer's own folders, README.txt and names
// beginning with ".", sorted by path. Empty when Mods cannot be listed.
std::vector<fs::path> inbox_entries(const fs::path& content_dir);

// The add-on folders in Mods/waiting whose bus is now installed. The stand-in
// knows no buses, so none is ready.
std::vector<fs::path> waiting_ready(const fs::path& content_dir, const std::optional<fs::path>& game_dir);

// Installs the inbox and the ready waiting add-ons one job after another and
// answers their final progress records; empty without a content folder.
std::vector<Progress> install_inbox_blocking();

// The Mods page's status record, or an error.
ruvo_cfg::Result<nlohmann::ordered_json> mods_status();

// The description of a mod source, or an error.
ruvo_cfg::Result<nlohmann::ordered_json> inspect_mod(const fs::path& source);

}  // namespace ruvo_launcher_lib::install
