// One folder of the game's Vehicles folder as the bus picker's records: every
// vehicle file the folder offers, with names, paints, HOF choices, fleet
// numbers, transport modes, variables, description and the packs it lacks.
// The folder may exist in several content roots; the first root wins. Called
// from the vehicle scan's workers, one folder per call; keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_launcher_lib/catalog/paints.hpp"

namespace ruvo_launcher_lib {

namespace vehicle_folder {

// Subfolders entered below a folder directory.
inline constexpr std::size_t kDepth = 8;
// Entries taken per vehicle folder, over all its directories.
inline constexpr std::size_t kMaxEntries = 100'000;

// What one folder's walk has seen: the entries taken so far, whether the
// limit cut it short, and the folders it listed.
struct WalkBudget {
  std::size_t entries = 0;
  bool cut = false;
  std::vector<std::filesystem::path> listed;
  // Device and inode of the folders on the way down to the one being walked.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> on_path;
};

// Appends (relative name, path) of the files below `directory`, in name order
// with a subfolder's files where it sorts; enters subfolders `depth` levels
// down, never one whose name begins with "." and never one already on its own
// path (device and inode), so links back up cost nothing.
void walk(const std::filesystem::path& directory, const std::string& prefix, std::size_t depth,
          std::vector<std::pair<std::string, std::filesystem::path>>& out, WalkBudget& budget);

}  // namespace vehicle_folder

// The records of the folder and what they were built from beyond what the
// scan's stamp of the folder covers (its directories, their direct subfolders
// and the entries of both): every other file read and folder listed, sorted.
// `content` is the launcher's content folder, which decides `installed`; the
// first form asks `content_dir`. Never fails: what cannot be read is logged
// or skipped.
std::pair<std::vector<VehicleInfo>, std::vector<std::filesystem::path>> read_vehicle_folder(
    std::string_view folder_name, std::span<const std::filesystem::path> folder_dirs, std::string_view language);
std::pair<std::vector<VehicleInfo>, std::vector<std::filesystem::path>> read_vehicle_folder(
    std::string_view folder_name, std::span<const std::filesystem::path> folder_dirs, std::string_view language,
    const std::optional<std::filesystem::path>& content);

// The variables the paints set, onboard computers first, then by name.
std::vector<VehicleVariable> vehicle_variables(const decltype(PaintSchemes::paint_settings)& paint_settings);

// Whether a variable's name speaks of an onboard computer (ticket printer,
// IBIS and the like), which the page offers for picking.
bool is_onboard_computer(std::string_view name);

// A vehicle file name as shown: "_" as blanks, runs of white space as one.
std::string display_bus_name(std::string_view text);

}  // namespace ruvo_launcher_lib
