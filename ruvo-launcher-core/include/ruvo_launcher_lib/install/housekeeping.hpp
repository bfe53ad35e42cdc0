// Keeping the content folder in step with what the player does in Mods and
// with installs that were interrupted: the start-up clean-up, the items
// deleted from Mods/installed and the add-ons whose buses have arrived.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The add-on folders in Mods/waiting whose buses (the entries of their
// Vehicles folder, at least one) are all installed, in listing order.
std::vector<fs::path> waiting_ready(const fs::path& content_dir, const std::optional<fs::path>& game_dir);

}  // namespace ruvo_launcher_lib::install
