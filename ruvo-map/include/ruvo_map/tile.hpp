// Map tiles (tile_X_Y.map): the scenery objects, splines, attachments and
// chrono changes placed on one square of a map, read so that the objects that
// serve as entry points can be found; and the world grid that stretches the
// tiles of a map with world coordinates onto their real ground size.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_map/global.hpp"

namespace ruvo_map::tile {

struct MapRule {
  std::string text;
  double value = 0;
  double value_2 = 0;
  std::int32_t number = 0;
  bool kill = false;  // from "kill_rule"
};

// One "object" or "attachObj" entry. `x` and `y` are horizontal, `z` the height.
struct MapObject {
  std::optional<std::int64_t> parent;  // attached objects only: the object it hangs on
  std::optional<std::int64_t> var_parent;
  std::string file;
  std::vector<std::string> labels;
  std::int32_t label_count = 0;  // as written, also when negative or large
  std::vector<MapRule> rules;
  std::int64_t id = 0;
  double x = 0, y = 0, z = 0;
  double rotation = 0;  // degrees about the vertical axis
  double angle_2 = 0, angle_3 = 0;
  std::uint64_t attach_value = 0;
};

struct MapSpline {
  std::string file;
  std::int64_t id = 0;
  std::int64_t prev_id = 0, next_id = 0;
  bool linked_to_previous = false;
  std::array<double, 8> numbers{};
  std::optional<double> h;
  bool is_h = false;
  std::array<double, 2> more{};
  std::array<double, 3> tail{};
  std::optional<double> tail_positive;
  bool mirror = false;
  bool terrain_align = false;
  std::optional<double> terrain_align_2;
  std::vector<MapRule> rules;
};

struct SplineAttachment {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> repeat;  // the repeater form
  std::optional<std::int64_t> var_parent;
  std::string file;
  std::int64_t id = 0;
  std::int32_t number = 0;
  std::array<double, 8> numbers{};
  bool flag = false;
  bool terrain_align = false;
  std::vector<std::string> labels;
  std::vector<MapRule> rules;
};

struct ChronoChange {
  std::int64_t id = 0;
  bool is_spline = false;
  bool deleted = false;
  std::optional<std::string> typ;
  std::optional<std::vector<std::string>> relabel;
  std::vector<MapRule> rules;
};

struct Tile {
  std::filesystem::path path;
  std::vector<MapObject> objects;
  std::vector<MapObject> attached_objects;
  std::vector<MapSpline> splines;
  std::vector<SplineAttachment> spline_attachments;
  std::vector<ChronoChange> chrono_changes;
  std::vector<std::pair<std::string, std::size_t>> other_keywords;
  std::int32_t version = 0;  // 0: no "version" line, read as the newest layout
  bool terrain = false;
  bool water = false;
  bool variable_terrain = false;
  bool variable_terrain_lightmap = false;

  // Never fails: every entry consumes its lines so the next keyword is read in step.
  static Tile parse(const ruvo_cfg::CfgFile& file);

  // Stretches horizontal positions and lengths by sx (x) and sz (the other axis).
  void scale_onto_grid(double sx, double sz);
};

// A label count (as written) and at most 4096 lines, trailing blank ones dropped.
std::pair<std::int32_t, std::vector<std::string>> read_labels(ruvo_cfg::CfgReader& r);

// (x, y) of a name like "tile_-3_7.map", or none.
std::optional<std::pair<std::int32_t, std::int32_t>> tile_index_of(std::string_view name);

// The tile size one map's tiles are scaled onto. Each map gets its own value
// from configure_grid, so maps read on several threads at once never mix.
struct Grid {
  double tile_size = 300.0;  // metres
  bool world_coords = false;
};

// The grid of this map. The switch RUVO_OLD_WORLD_GRID is looked up at every call
// and counts as set whatever its value, the empty text included.
Grid configure_grid(const global::GlobalCfg& map);

// The ground width of the middle tile row of a map in metres; 371.9 for no rows.
double world_tile_size(std::span<const std::int32_t> rows);

// The factors (sx, sz) that bring a tile of this row onto the grid; (1, 1) off it.
std::pair<double, double> world_tile_scale(const Grid& grid, std::int32_t row);

}  // namespace ruvo_map::tile
