// MINIMAL STAND-IN for the content-installation services the core calls (the
// start-up clean-up, the poll's housekeeping, the command-line mode's mods,
// install and modinfo), until the installation subsystem provides the real
// ones (it then replaces src/install_seam.cpp).
//
// The stand-in installs nothing. `start` records the request and answers a
// job that has already ended as failed, saying so; the job table lists those
// jobs, so whoever asked sees that nothing was installed. `inbox_entries`
// really lists the Mods inbox: what the poll watches does not depend on
// whether an installer exists.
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

// Whether an unfinished job installs this path (compared component by component).
bool is_busy(const fs::path& path);

// Queues an install job and answers its progress as it stands.
std::shared_ptr<const Progress> start(const fs::path& content_dir, const std::optional<fs::path>& game_dir,
                                      const fs::path& source, InstallMode mode, bool from_inbox);

// Every job known to the process, the highest id first.
std::vector<Progress> jobs();

// The add-on folders in Mods/waiting whose bus is now installed. The stand-in
// knows no buses, so none is ready.
std::vector<fs::path> waiting_ready(const fs::path& content_dir, const std::optional<fs::path>& game_dir);

// Installs the inbox and the ready waiting add-ons one job after another and
// answers their final progress records; empty without a content folder.
std::vector<Progress> install_inbox_blocking();

// The Mods page's status record, or an error.
ruvo_cfg::Result<nlohmann::ordered_json> mods_status();

// Installs from `source` and waits for the job to end: its final progress
// record (state "failed" with the reason in `message` when it failed), or an
// error when there is no content folder.
ruvo_cfg::Result<Progress> install_mod_blocking(const fs::path& source, std::string_view mode,
                                                std::optional<std::uint64_t> cancel_after_ms);

// The description of a mod source, or an error.
ruvo_cfg::Result<nlohmann::ordered_json> inspect_mod(const fs::path& source);

// Tests only: forget every job.
void reset_for_tests();

}  // namespace ruvo_launcher_lib::install
