// The AI-lists editor's vehicle picker: every bus and AI vehicle file below
// "Vehicles" across the content roots except rail vehicles, scanned one
// vehicle folder per task on the data-parallel pool and kept for the process;
// and the paint names of one vehicle file.
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/path_text.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/parallel.hpp"
#include "ruvo_launcher_lib/catalog/paints.hpp"
#include "ruvo_launcher_lib/catalog/vehicle_folder.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_vehicle/vehicle.hpp"

namespace ruvo_launcher_lib::ai_lists {

namespace {

// The last list built, copied out and replaced under its lock only, never
// held during a scan: two scans may run at once and the later one wins.
struct KeptVehicles {
  std::mutex lock;
  std::optional<std::vector<AiVehicle>> list;
};

KeptVehicles& kept_vehicles() {
  static KeptVehicles kept;
  return kept;
}

bool is_vehicle_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  return ruvo_cfg::equals_ascii_nocase(ext, ".bus") || ruvo_cfg::equals_ascii_nocase(ext, ".rvh");
}

std::string unicode_lower_of(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string vehicle_kind(const ruvo_vehicle::Vehicle& v) {
  if (v.vehicle_type && *v.vehicle_type == 3) return "aircraft";
  return v.has_friendly_name ? "bus" : "ai";
}

std::string shown_name(const ruvo_vehicle::Vehicle& v, const fs::path& real) {
  std::string source = fmt::format("{} {}", ruvo_cfg::trim(v.manufacturer), ruvo_cfg::trim(v.type_name));
  if (ruvo_cfg::trim(source).empty()) source = detail::path_text(real.stem());
  return display_bus_name(source);
}

// One vehicle folder's vehicles: of equal paths (ASCII case aside) the first
// root's file.
std::vector<AiVehicle> folder_vehicles(const MergedFolder& folder) {
  std::vector<std::pair<std::string, fs::path>> pairs;
  for (const fs::path& dir : folder.paths) walk_vehicles(dir, "", kVehicleDepth, pairs);
  const std::string folder_name = detail::lossy_utf8(folder.name);
  std::unordered_set<std::string> seen;
  std::vector<AiVehicle> out;
  for (const auto& [relative, real] : pairs) {
    if (!seen.insert(ruvo_cfg::ascii_lower(relative)).second) continue;
    auto vehicle = ruvo_vehicle::Vehicle::load(real);
    if (!vehicle || vehicle->rail_mode()) continue;
    out.push_back(AiVehicle{fmt::format("Vehicles\\{}\\{}", folder_name, relative), shown_name(*vehicle, real),
                            folder_name, vehicle_kind(*vehicle)});
  }
  return out;
}

}  // namespace

void walk_vehicles(const fs::path& folder, const std::string& prefix, std::size_t depth,
                   std::vector<std::pair<std::string, fs::path>>& pairs) {
  auto entries = ruvo_cfg::vfs::list_dir(folder);
  if (!entries) return;
  std::sort(entries->begin(), entries->end(), [](const ruvo_cfg::vfs::DirEntry& a, const ruvo_cfg::vfs::DirEntry& b) {
    return a.name != b.name ? a.name < b.name : !a.is_dir && b.is_dir;
  });
  for (const ruvo_cfg::vfs::DirEntry& e : *entries) {
    const std::string name = detail::lossy_utf8(e.name);
    std::string relative = prefix.empty() ? name : fmt::format("{}\\{}", prefix, name);
    if (e.is_dir) {
      // The budget also ends a loop of links among the folders.
      if (depth != 0 && !e.name.starts_with('.')) walk_vehicles(folder / e.name, relative, depth - 1, pairs);
    } else if (is_vehicle_name(e.name)) {
      pairs.emplace_back(std::move(relative), folder / e.name);
    }
  }
}

ruvo_cfg::Result<std::vector<AiVehicle>> vehicles(bool refresh) {
  KeptVehicles& kept = kept_vehicles();
  if (!refresh) {
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (kept.list) return *kept.list;
  }
  if (auto game = root(); !game) return ruvo_cfg::fail(game.error());
  const std::vector<MergedFolder> folders = merged_folders("Vehicles");

  parallel::Pool pool;
  auto per_folder = pool.map<std::vector<AiVehicle>>(
      folders.size(), [&](std::size_t i) { return folder_vehicles(folders[i]); },
      [&](std::size_t i, const std::string& why) {
        ruvo_cfg::log::warn("ruvo_launcher_lib::ai_lists",
                            fmt::format("AI vehicles: Vehicles/{} could not be read ({}) - not listed",
                                        detail::lossy_utf8(folders[i].name), why));
      });
  std::vector<std::pair<std::string, AiVehicle>> keyed;
  for (auto& list : per_folder) {
    if (!list) continue;
    for (AiVehicle& v : *list) {
      std::string key = unicode_lower_of(v.name);
      keyed.emplace_back(std::move(key), std::move(v));
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.file < b.second.file;
  });
  std::vector<AiVehicle> out;
  out.reserve(keyed.size());
  for (auto& [key, v] : keyed) out.push_back(std::move(v));

  const std::lock_guard<std::mutex> hold(kept.lock);
  kept.list = out;
  return out;
}

ruvo_cfg::Result<std::vector<std::string>> paints(std::string_view file) {
  std::string game_path(file);
  std::replace(game_path.begin(), game_path.end(), '\\', '/');
  // Only a path inside the content roots: an absolute one or one that climbs
  // would read a vehicle file anywhere on the machine.
  bool climbs = false;
  for (std::string_view rest = game_path; !rest.empty();) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    climbs = climbs || rest.substr(0, end) == "..";
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (game_path.starts_with('/') || climbs) {
    return ruvo_cfg::fail(fmt::format("{}: not a game path", file), ruvo_cfg::ErrorKind::InvalidInput);
  }
  auto resolved = resolve_content(game_path);
  if (!resolved) return ruvo_cfg::fail(resolved.error());
  auto vehicle = ruvo_vehicle::Vehicle::load(*resolved);
  // The file as the caller named it, then why: the resolved path would name it a second time.
  if (!vehicle) return ruvo_cfg::fail(fmt::format("{}: {}", file, ruvo_cfg::CfgFile::reason(vehicle.error())));
  return paint_schemes(*vehicle).paint_names;
}

void forget_vehicles_for_tests() {
  KeptVehicles& kept = kept_vehicles();
  const std::lock_guard<std::mutex> hold(kept.lock);
  kept.list.reset();
}

}  // namespace ruvo_launcher_lib::ai_lists
