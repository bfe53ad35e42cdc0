/*
 * Parses a map's global file into one GlobalCfg. A single reader moves through the text, and each
 * keyword is offered to three handlers in turn; the first that knows it takes the values and ends
 * the search. Keywords that none of them knows are kept with the reader's position. Tile
 * references also pass through an index that lives for one parse and holds back duplicates. Entry
 * points can be added from tile objects afterwards, as a separate step.
 */
#include "ruvo_map/global.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/transport.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_map::global {

namespace {

using ruvo_cfg::CfgReader;

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::pair<float, float> two_numbers(CfgReader& r) {
  const float a = r.f32();
  const float b = r.f32();
  return {a, b};
}

// A count from the file can be anything; it never asks for more entries than
// there are lines left, and the loop stops once the lines run out.
void read_entry_points(CfgReader& r, std::vector<EntryPoint>& out) {
  std::size_t count = r.usize();
  const std::size_t lines = r.file->lines.size();
  // An entry has twelve values, so this cap is loose and the at_end test usually ends an
  // overstated count. With one value per line, a count of 1000 and 24 lines left, the cap is 24
  // but the loop stops after two entries. The test comes only before an entry, so one cut short by
  // the end of the file is still added.
  count = std::min(count, r.pos < lines ? lines - r.pos : 0);
  for (std::size_t i = 0; i < count && !r.at_end(); ++i) {
    EntryPoint e;
    e.index = r.i32();
    e.object_id = ruvo_cfg::number::parse_i64(r.raw_line());
    e.extra = r.i32();
    e.x = r.f64();
    e.y = r.f64();
    e.z = r.f64();
    for (double& q : e.rotation) q = r.f64();
    e.tile = r.i32();
    e.name = r.str();
    out.push_back(std::move(e));
  }
}

// The tile references kept so far, by position and by file name, so that a
// map of a million "map" entries is read in one pass.
class TileRefIndex {
 public:
  // Keeps the reference unless one kept before has this position or this file name.
  bool keep_if_new(std::int32_t x, std::int32_t y, const std::string& file) {
    // Packs x into the upper and y into the lower half. The casts to unsigned keep a negative y
    // from spreading its sign bits over x: x = 1, y = -1 gives 0x00000001FFFFFFFF.
    const std::uint64_t place = (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
    if (positions_.contains(place)) return false;
    std::string name = ruvo_cfg::ascii_lower(file);
    // The insert both tests and records the name. The position is recorded only after it succeeds,
    // so a reference refused for its name does not block that position for a later one.
    if (!files_.insert(std::move(name)).second) return false;
    positions_.insert(place);
    return true;
  }

 private:
  std::unordered_set<std::uint64_t> positions_;
  std::unordered_set<std::string> files_;
};

void read_tile_ref(CfgReader& r, GlobalCfg& g, TileRefIndex& seen) {
  const std::int32_t x = r.i32();
  const std::int32_t y = r.i32();
  std::string file = r.str();
  // Every entry is recorded here, duplicates too, and before the test, because a kept reference
  // stores its place in this full list. If the second of three entries is a duplicate, the third
  // is kept with index 2 although it is only the second in tiles.
  g.tile_positions.emplace_back(x, y);
  if (!seen.keep_if_new(x, y, file)) return;
  g.tiles.push_back(MapTileRef{std::move(file), g.tile_positions.size() - 1, x, y});
}

// The names, flags and transport modes, tested first.
bool read_header(const std::string& k, CfgReader& r, GlobalCfg& g) {
  if (k == "lht") g.lht = true;
  else if (k == "name") g.name = r.str();
  else if (k == "version") g.version = r.i32();
  else if (k == "realrail") g.real_rail = true;
  else if (k == "nextidcode") g.next_id_code = ruvo_cfg::number::parse_i64(r.raw_line());
  else if (k == "description") g.description = joined_lines(r.until("[end]"));
  else if (k == "friendlyname") g.friendly_name = r.str();
  else if (k == "dynhelperactive") g.dyn_helper_active = true;
  else if (k == "worldcoordinates") g.world_coordinates = true;
  else if (const auto mode = ruvo_cfg::TransportMode::from_keyword(k)) {
    // Each mode sets its own bit, so several keywords add up: modes 0 and 2 give 1 | 4 = 5.
    g.transport = static_cast<std::uint8_t>(g.transport | (1U << mode->value));
  } else return false;
  return true;
}

// Single values: a repeated keyword takes the last one.
bool read_value(const std::string& k, CfgReader& r, GlobalCfg& g) {
  if (k == "moneysystem") g.money_system = r.str();
  else if (k == "ticketpack") g.ticket_pack = r.str();
  else if (k == "repair_time_min") g.repair_time_min = r.f32();
  else if (k == "years") {
    const std::int32_t from = r.i32();
    g.years = {from, r.i32()};
  } else if (k == "standarddepot") g.standard_depot = r.str();
  else if (k == "realyearoffset") g.real_year_offset = r.i32();
  else return false;
  return true;
}

// Lists: some keywords append, others replace the whole list.
bool read_list(const std::string& k, CfgReader& r, GlobalCfg& g, TileRefIndex& seen) {
  if (k == "backgroundimage") {
    g.background_images.clear();
    // Takes five entries whatever follows, as the block has no count of its own.
    for (int i = 0; i < 5; ++i) g.background_images.push_back(r.str());
  } else if (k == "mapcam") {
    g.map_cam.clear();
    for (int i = 0; i < 8; ++i) g.map_cam.push_back(r.f64());
  } else if (k == "groundtex") {
    GroundTex t;
    t.texture_a = r.str();
    t.texture_b = r.str();
    for (float& n : t.numbers) n = r.f32();
    g.ground_textures.push_back(std::move(t));
  } else if (k == "addseason") {
    Season s;
    for (std::int32_t& v : s.values) v = r.i32();
    g.seasons.push_back(s);
  } else if (k == "trafficdensity_road") g.traffic_density_road.push_back(two_numbers(r));
  else if (k == "trafficdensity_passenger") g.traffic_density_passenger.push_back(two_numbers(r));
  else if (k == "entrypoints") read_entry_points(r, g.entry_points);
  else if (k == "splineobjtypes") g.spline_obj_types = r.rest_of_block();
  else if (k == "scenobjlist") g.scen_obj_list = r.rest_of_block();
  else if (k == "map") read_tile_ref(r, g, seen);
  else return false;
  return true;
}

}  // namespace

ruvo_cfg::Result<GlobalCfg> GlobalCfg::load(const std::filesystem::path& path) {
  auto file = ruvo_cfg::CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

GlobalCfg GlobalCfg::parse(const ruvo_cfg::CfgFile& file) {
  GlobalCfg g;
  // The path is kept because scan_object_entry_points resolves the tile files against its parent
  // folder.
  g.path = file.path;
  CfgReader r(file, ruvo_cfg::KeywordMode::Plain, false);
  TileRefIndex seen;
  while (const auto keyword = r.next_keyword()) {
    const std::string& k = *keyword;
    // A handler must not touch the reader before it has matched the keyword, since the next one
    // continues from the same position.
    if (read_header(k, r, g) || read_value(k, r, g) || read_list(k, r, g, seen)) continue;
    g.other_keywords.emplace_back(k, r.pos);
  }
  return g;
}

// Needs the tiles and the listed entry points to be parsed already. New ones are numbered on from
// the largest index, and an object whose tile and id are already listed is skipped, so a repeated
// call adds no doubles.
std::size_t GlobalCfg::add_object_entry_points() { return scan_object_entry_points().added; }

}  // namespace ruvo_map::global
