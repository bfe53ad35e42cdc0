/*
 * Places tiles on a grid of equal squares although the ground width of a world tile changes with
 * its row. One tile size is chosen for the whole map, then each row gets factors that stretch its
 * tiles to that size, and these are applied to the contents of a parsed tile. Tile indices are
 * read from the file names.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/tile.hpp"
#include "strict_int.hpp"

namespace ruvo_map::tile {

namespace {

constexpr double kOldWorldTileSize = 371.9;
constexpr double kPlainTileSize = 300.0;

// Ground width in metres of the Web-Mercator tiles of zoom level 16 in this row
// (rows counted from the equator, northward positive). The row is 64-bit so
// that the row after the last 32-bit one is still a row.
double ground_width(std::int64_t row) {
  constexpr double two_pi = 6.283185307179586;
  constexpr double half_pi = 1.5707963267948966;
  constexpr double per_tile = 1.0 / 65536.0;
  // The inverse Mercator projection. Row 0 gives latitude 0 and so the full width, 40075016.69 /
  // 65536, about 611.5 m; rows further from the equator are narrower.
  const double lat = 2.0 * std::atan(std::exp(static_cast<double>(row) * two_pi * per_tile)) - half_pi;
  return std::cos(lat) * 40075016.69 * per_tile;
}

double row_pair_width(std::int64_t row) { return (ground_width(row) + ground_width(row + 1)) * 0.5; }

}  // namespace

// "Tile_-3_12.map" is lowered, loses "tile_" and all from the first dot on, and "-3_12" is split
// at its first underscore into -3 and 12. "tile_3_4_5" is refused, because "4_5" is no whole
// number.
std::optional<std::pair<std::int32_t, std::int32_t>> tile_index_of(std::string_view name) {
  const std::string lower = ruvo_cfg::ascii_lower(ruvo_cfg::trim(name));
  std::string_view rest = lower;
  if (!rest.starts_with("tile_")) return std::nullopt;
  rest.remove_prefix(5);
  rest = rest.substr(0, rest.find('.'));
  const std::size_t cut = rest.find('_');
  if (cut == std::string_view::npos || cut == 0) return std::nullopt;
  const auto x = detail::strict_int<std::int32_t>(rest.substr(0, cut), detail::Sign::plus_or_minus);
  const auto y = detail::strict_int<std::int32_t>(rest.substr(cut + 1), detail::Sign::plus_or_minus);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

double world_tile_size(std::span<const std::int32_t> rows) {
  if (rows.empty()) return kOldWorldTileSize;
  std::vector<std::int32_t> sorted(rows.begin(), rows.end());
  // The median keeps a few far-off rows from shifting the size. With an even count it is the upper
  // of the two middle rows: 1, 2, 3, 4 gives 3.
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return row_pair_width(*middle);
}

Grid configure_grid(const global::GlobalCfg& map) {
  if (ruvo_cfg::flags::is_set_now(ruvo_cfg::flags::RUVO_OLD_WORLD_GRID)) {
    // With world_coords false, world_tile_scale() returns 1 for both factors, so nothing is
    // stretched.
    return Grid{map.world_coordinates ? kOldWorldTileSize : kPlainTileSize, false};
  }
  if (!map.world_coordinates) return Grid{kPlainTileSize, false};
  std::vector<std::int32_t> rows;
  rows.reserve(map.tiles.size());
  for (const global::MapTileRef& t : map.tiles) rows.push_back(t.y);
  return Grid{world_tile_size(rows), true};
}

std::pair<double, double> world_tile_scale(const Grid& grid, std::int32_t row) {
  if (!grid.world_coords) return {1.0, 1.0};
  const std::int64_t r = row;
  // In the median row the first factor is exactly 1, as the tile size came from the same formula.
  return {grid.tile_size / row_pair_width(r), grid.tile_size / ground_width(r + 1)};
}

void Tile::scale_onto_grid(double sx, double sz) {
  // Leaves the numbers untouched to the last bit where there is nothing to scale. Otherwise each
  // further call would scale again.
  if (std::fabs(sx - 1.0) < 1e-12 && std::fabs(sz - 1.0) < 1e-12) return;
  for (auto* list : {&objects, &attached_objects}) {
    for (MapObject& o : *list) {
      o.x *= sx;
      o.y *= sz;
    }
  }
  // For values scaled by neither axis alone: 1.02 and 1.04 give 1.03.
  const double m = (sx + sz) * 0.5;
  for (MapSpline& s : splines) {
    s.numbers[0] *= sx;
    s.numbers[2] *= sz;
    s.numbers[4] *= m;
    s.numbers[5] *= m;
    if (s.tail_positive) *s.tail_positive *= m;
  }
  for (SplineAttachment& a : spline_attachments) {
    a.numbers[2] *= m;
    a.numbers[6] *= m;
    a.numbers[7] *= m;
  }
}

}  // namespace ruvo_map::tile
