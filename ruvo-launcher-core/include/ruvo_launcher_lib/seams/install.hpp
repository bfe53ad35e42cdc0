// The content-installation services the core calls (the start-up clean-up,
// the poll's housekeeping, the command-line mode's mods and modinfo), declared
// where their callers found them. The job table (install/jobs.hpp, included
// here for the callers of this header) is in src/install/jobs.cpp, the
// clean-up, the uninstalling of deleted items and the waiting add-ons in
// src/install/housekeeping.cpp, the inspection in src/install/start.cpp, and
// the inbox, the Mods page status and the inbox install in
// src/install/mods_page.cpp.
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

// Removes what earlier install runs left behind: the data folder's "unzip"
// and the staging folders of the content folder (none when there is none)
// whose job has ended or whose process is gone; keeps those of this process's
// active jobs, of jobs newer than its look at the job table and of other
// running launchers. Answers one note per removal. Never fails.
std::vector<std::string> cleanup_stale(const fs::path& data_dir, const std::optional<fs::path>& content_dir);

// The items whose entry under Mods/installed was deleted: what their install
// record lists is moved (never deleted) to Mods/uninstalled/<item>/<path>, a
// free name beside a path already there, and the record goes. Does nothing
// while a job is active or the install lock is taken, and holds that lock
// while it moves. Never fails.
std::vector<std::string> uninstall_removed(const fs::path& content_dir);

// The Mods inbox: the folders and zip, 7z and RAR archives directly in
// content/"Mods", without the installer's own folders, README.txt and names
// beginning with ".", sorted by path. Empty when Mods cannot be listed.
std::vector<fs::path> inbox_entries(const fs::path& content_dir);

// The add-on folders in Mods/waiting whose buses (the entries of their
// Vehicles folder, at least one) are all installed, in listing order.
std::vector<fs::path> waiting_ready(const fs::path& content_dir, const std::optional<fs::path>& game_dir);

// Installs the inbox and the ready waiting add-ons one job after another and
// answers their final progress records; empty without a content folder.
std::vector<Progress> install_inbox_blocking();

// The Mods page's status record: content folder, the 19 top folders' entry
// counts, the inbox and the waiting add-ons, the archives, free space, what
// the stale-staging clean-up removed in this call, the jobs, the HOF offers
// and their warnings, the installed mods. Fails only without a content folder.
ruvo_cfg::Result<nlohmann::ordered_json> mods_status();

// What installing the folder or archive would take (`install::inspect` with
// the configured content folder and original installation), or an error.
ruvo_cfg::Result<nlohmann::ordered_json> inspect_mod(const fs::path& source);

}  // namespace ruvo_launcher_lib::install
