/*
 * Builds the vehicle list from the Vehicles folders merged over the content roots, then gives each
 * vehicle the HOF names shared between all of them. Folders go through a worker pool in chunks:
 * inside a chunk each one is taken from the index cache or read anew, and once the chunk is back
 * its records are completed and appended in folder order. The cache key and the folder stamp
 * together decide whether old records still hold. A folder that fails is logged and left out,
 * while a missing game root fails the whole scan.
 */
#include "ruvo_launcher_lib/catalog/vehicle_scan.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "catalog/listing.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/walk.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/parallel.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/index.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_vehicle/hof.hpp"

namespace ruvo_launcher_lib {

namespace {

namespace fs = std::filesystem;

// The least time between two saves during a scan. It is checked only after a finished chunk, so a
// slow chunk stretches the gap.
constexpr auto kSaveEvery = std::chrono::seconds(10);

// The language and every directory go into the key, so the same folder read in another language or
// merged from other roots has its own entry. Language "en" with directories A and B gives
// "bus4|en|A|B". The prefix must stay the same as the one passed to index::save.
std::string vehicle_key(std::string_view language, const std::vector<fs::path>& dirs) {
  std::string key = fmt::format("bus4|{}", language);
  for (const fs::path& d : dirs) {
    key += '|';
    key += detail::path_text(d);
  }
  return key;
}

// The folder directories, then each one's subfolders sorted by path: what a
// folder's stamp covers, so a file added one level down is seen too.
std::vector<fs::path> stamp_list(const std::vector<fs::path>& dirs) {
  std::vector<fs::path> out = dirs;
  for (const fs::path& d : dirs) {
    const auto entries = ruvo_cfg::vfs::list_dir(d);
    // A directory that cannot be listed still stands in the result itself; only its subfolders are
    // lacking.
    if (!entries) continue;
    std::vector<fs::path> subs;
    for (const auto& e : *entries) {
      if (e.is_dir) subs.push_back(d / e.name);
    }
    // Sorted so that the order in which the file system lists entries cannot alter the stamp.
    std::sort(subs.begin(), subs.end());
    out.insert(out.end(), subs.begin(), subs.end());
  }
  return out;
}

// Adds each shared name a vehicle's own HOFs do not already hold (ASCII case ignored).
void add_shared(VehicleInfo& v, const std::vector<std::string>& shared) {
  std::unordered_set<std::string> have;
  for (const std::string& h : v.hofs) have.insert(ruvo_cfg::ascii_lower(h));
  for (const std::string& s : shared) {
    // The insert also remembers the added name, so two shared names that differ only in case add
    // one entry, in the first spelling.
    if (have.insert(ruvo_cfg::ascii_lower(s)).second) v.hofs.push_back(s);
  }
}

// A folder's records are kept until the folder changes, but a pack its
// models borrow from lies in a folder of its own: one installed since is no
// longer missing.
std::vector<VehicleInfo> without_arrived_packs(std::vector<VehicleInfo> records, const fs::path& folder) {
  for (VehicleInfo& v : records) {
    // A pack is looked for beside the vehicle's folder, under the same parent directory.
    std::erase_if(v.missing_packs, [&](const std::string& pack) {
      return !ruvo_cfg::missing_vehicle_pack(folder.parent_path() / pack / "part");
    });
  }
  return records;
}

}  // namespace

// Bases are walked in order and files by name within each folder, so the result is repeatable. Of
// files with the same name, ignoring case, only the first met counts: Depot.hof in a later base is
// passed over.
std::vector<std::string> shared_depot_names() {
  std::vector<std::string> names;
  std::unordered_set<std::string> met;
  for (const fs::path& root : bases()) {
    for (const fs::path& folder : ruvo_cfg::walk::spellings(root, "HOFs")) {
      auto entries = ruvo_cfg::vfs::list_dir(folder);
      if (!entries) continue;
      std::sort(entries->begin(), entries->end(),
                [](const ruvo_cfg::vfs::DirEntry& a, const ruvo_cfg::vfs::DirEntry& b) { return a.name < b.name; });
      for (const auto& e : *entries) {
        if (e.is_dir) continue;
        std::string lower = ruvo_cfg::ascii_lower(e.name);
        // The suffix is tested first, so other files never enter the set, and the string is moved
        // from only when it is no longer needed.
        if (!lower.ends_with(".hof") || !met.insert(std::move(lower)).second) continue;
        if (const auto name = ruvo_vehicle::hof::Hof::read_name(folder / e.name)) {
          names.emplace_back(ruvo_cfg::trim(*name));
        }
      }
    }
  }
  return names;
}

ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles_on(unsigned workers, const VehicleProgress& progress) {
  if (auto game = root(); !game) return ruvo_cfg::fail(game.error());
  const detail::Listing listing = detail::Listing::now();
  const std::vector<MergedFolder> folders = merged_folders(listing.roots, "Vehicles");
  const std::vector<std::string> shared = shared_depot_names();
  std::vector<std::string> keys;
  keys.reserve(folders.size());
  for (const MergedFolder& f : folders) keys.push_back(vehicle_key(listing.language, f.paths));

  parallel::Pool pool(workers);
  auto last_save = std::chrono::steady_clock::now();
  std::vector<VehicleInfo> result;
  const std::size_t total = folders.size();
  for (std::size_t start = 0; start < total; start += kVehicleChunk) {
    // The last chunk may be shorter: with a chunk size of 8, 20 folders would give the starts 0, 8
    // and 16 with 8, 8 and 4 folders.
    const std::size_t count = std::min(kVehicleChunk, total - start);
    auto chunk = pool.map<std::vector<VehicleInfo>>(
        count,
        [&](std::size_t i) {
          const MergedFolder& folder = folders[start + i];
          const std::vector<fs::path> stamped = stamp_list(folder.paths);
          // The pack check wraps the cached call instead of sitting inside it, because a pack
          // arriving in a neighbouring folder does not change this folder's stamp.
          return without_arrived_packs(
              index::cached<std::vector<VehicleInfo>>(keys[start + i], index::folder_stamp(stamped), [&] {
                return read_vehicle_folder(folder.name, folder.paths, listing.language, listing.content);
              }),
              folder.paths.front());
        },
        [&](std::size_t i, const std::string& why) {
          // Left out and not cached: the next scan tries the folder again.
          ruvo_cfg::log::error("ruvo_launcher_lib::catalog",
                               fmt::format("vehicles: Vehicles/{} could not be read ({}) - not listed",
                                           folders[start + i].name, why));
        });
    for (auto& records : chunk) {
      if (!records) continue;
      // Shared names are added after the cache lookup, so they are not part of what is cached, and
      // a changed HOFs folder shows without rereading vehicles.
      for (VehicleInfo& v : *records) add_shared(v, shared);
    }
    if (std::chrono::steady_clock::now() - last_save >= kSaveEvery) {
      index::save("bus4|", std::nullopt);
      last_save = std::chrono::steady_clock::now();
    }
    // Counts folders, not vehicles, and includes those that failed, so the last call reaches the
    // total.
    if (progress) progress(start + count, total);
    for (auto& records : chunk) {
      if (records) std::move(records->begin(), records->end(), std::back_inserter(result));
    }
  }
  // Only this last save passes the keys, which cover all folders of the scan, failed ones
  // included.
  index::save("bus4|", keys);
  if (result.empty()) log_empty("Vehicles", ".bus file");
  return result;
}

ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles_progress(const VehicleProgress& progress) {
  return list_vehicles_on(0, progress);
}

ruvo_cfg::Result<std::vector<VehicleInfo>> list_vehicles() { return list_vehicles_on(0, {}); }

}  // namespace ruvo_launcher_lib
