// The vehicle scan: every vehicle the merged Vehicles folder offers, read on a
// data-parallel pool in chunks of 32 folders with progress after each chunk,
// each folder kept in the content index and read again only when its stamp or
// one of its texture folders changed. The shared depot HOFs are added to every
// vehicle. Runs on the caller's thread, which waits for each chunk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

// Folders read per chunk; progress and the periodic save come between chunks.
inline constexpr std::size_t kVehicleChunk = 32;

// Called with (done, total) counts of folders after each chunk.
using VehicleProgress = std::function<void(std::size_t done, std::size_t total)>;

// The records folder by folder in the order of the lower-cased folder names;
// the error of `root` when there is no usable game folder.
ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles_progress(const VehicleProgress& progress);
// The same without progress (the command-line mode's).
ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles();
// The same on `workers` threads (0: the system's count held to 2..8); for
// tests, which compare one worker with eight.
ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles_on(unsigned workers, const VehicleProgress& progress);

// The names of the HOF files in every root's "HOFs" folder, trimmed; of file
// names met twice (ASCII case ignored) only the first root's.
std::vector<std::string> shared_depot_names();

}  // namespace ruvo_launcher_lib
