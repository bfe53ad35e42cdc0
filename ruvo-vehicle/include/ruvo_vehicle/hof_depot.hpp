// Which HOF files a folder offers, and which one a depot name designates, in
// one folder or anywhere in the maps and vehicles. A HOF file is a folder
// entry whose extension is "hof" in any letter case; file names compare
// exactly and sort by their bytes.
//
// The shared list and the depot search are cached until the next announced
// content change (ruvo_cfg::content_changed); a HOF file added without that
// announcement stays unseen, and a depot name keeps its answer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_vehicle/hof.hpp"

namespace ruvo_vehicle::hof {

// The HOF files of the game folder "HOFs" across the content roots, one per
// file name, sorted. Shared, read-only.
using SharedHofs = std::shared_ptr<const std::vector<std::filesystem::path>>;
SharedHofs shared_hofs();

// The HOF files of the folder, in every content root that has it (the front
// root's copy of a name wins), sorted by file name; then the shared files
// whose name the folder does not have.
std::vector<std::filesystem::path> depot_files(const std::filesystem::path& folder);

// The HOF among the folder's files that the depot name designates: by file
// name (without extension, trimmed, ASCII letters without regard to case),
// else by display name. None for a blank name or when nothing fits.
std::optional<Hof> depot_in(const std::filesystem::path& folder, std::string_view depot_name);

// The same across every folder of "maps" and then of "Vehicles", each sorted
// by name; the first HOF found.
std::optional<Hof> depot_anywhere(std::string_view depot_name);

}  // namespace ruvo_vehicle::hof
