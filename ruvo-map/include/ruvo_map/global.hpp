// A map's global file (global.cfg): its names, flags, years and transport
// modes, the places where a drive can begin and the list of its tile files.
// The catalog reads one per map folder; nothing here writes one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_map::global {

// A place where a drive can begin. `y` is the height, `z` the second horizontal axis.
struct EntryPoint {
  std::int32_t index = 0;      // the number the catalog shows and a duty names
  std::int64_t object_id = 0;  // the tile object it stands at
  std::int32_t extra = 0;
  double x = 0, y = 0, z = 0;
  std::array<double, 4> rotation{};  // quaternion x, y, z, w
  std::int32_t tile = 0;             // position of its "map" entry among all of them
  std::string name;
};

struct MapTileRef {
  std::string file;       // as written, e.g. tile_0_0.map
  std::size_t index = 0;  // position among all "map" entries, repeats included
  std::int32_t x = 0, y = 0;
};

struct GroundTex {
  std::string texture_a, texture_b;
  std::array<float, 3> numbers{};
};

struct Season {
  std::array<std::int32_t, 3> values{};
};

// What one search for entry-point objects did, for callers that watch its cost.
struct ObjectScan {
  std::size_t added = 0;         // entry points appended
  std::size_t tiles_read = 0;    // tile files read and split into lines
  std::size_t tiles_parsed = 0;  // of those, parsed after passing the quick test
  std::size_t object_files_read = 0;
  // The scenery-object files read, each once: what the entry points came from.
  std::vector<std::filesystem::path> object_files;
};

struct GlobalCfg {
  std::filesystem::path path;
  std::string name;
  std::string friendly_name;
  std::string description;
  std::int32_t version = 0;
  std::int64_t next_id_code = 0;
  bool lht = false;
  bool real_rail = false;
  bool dyn_helper_active = false;
  bool world_coordinates = false;
  std::uint8_t transport = 0;  // bus 1, tram 2, railway 4, metro 8, trolleybus 16
  std::vector<std::string> background_images;
  std::vector<double> map_cam;
  std::string money_system;
  std::string ticket_pack;
  float repair_time_min = 10.0F;
  std::pair<std::int32_t, std::int32_t> years{0, 0};
  std::vector<GroundTex> ground_textures;
  std::vector<Season> seasons;
  std::string standard_depot;
  std::int32_t real_year_offset = 0;
  std::vector<std::pair<float, float>> traffic_density_road;
  std::vector<std::pair<float, float>> traffic_density_passenger;
  std::vector<EntryPoint> entry_points;
  std::vector<std::string> spline_obj_types;
  std::vector<std::string> scen_obj_list;
  std::vector<MapTileRef> tiles;
  std::vector<std::pair<std::int32_t, std::int32_t>> tile_positions;
  // Keywords this reader does not handle: lower-cased name, index of the line after it.
  std::vector<std::pair<std::string, std::size_t>> other_keywords;

  // Fails only when the file cannot be read; the error names the path.
  static ruvo_cfg::Result<GlobalCfg> load(const std::filesystem::path& path);
  static GlobalCfg parse(const ruvo_cfg::CfgFile& file);

  // For a map that lists no entry points: turns the tile objects whose
  // scenery-object file has an "[entrypoint]" line into entry points, and
  // answers how many it appended. Tiles and object files that cannot be read
  // count as having none.
  std::size_t add_object_entry_points();
  // The same, answering what the search read and parsed.
  ObjectScan scan_object_entry_points();
};

}  // namespace ruvo_map::global
