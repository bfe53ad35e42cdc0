// MINIMAL STAND-IN for the content-installation service the core's start-up
// clean-up calls, until the installation subsystem provides the real one (it
// then replaces src/install_seam.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo_launcher_lib::install {

// Removes what earlier install runs left behind in the data folder and the
// content folder (none when there is none) and answers one note per removal.
// Never fails. The stand-in removes nothing and answers no notes.
std::vector<std::string> cleanup_stale(const std::filesystem::path& data_dir,
                                       const std::optional<std::filesystem::path>& content_dir);

}  // namespace ruvo_launcher_lib::install
