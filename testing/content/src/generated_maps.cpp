// A seeded generator of many map folders, for listings at scale.
#include <random>

#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

std::string four_digits(std::size_t i) {
  std::string n = num(static_cast<std::int64_t>(i));
  if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
  return n;
}

// Picks the indices that leave the remainder `offset % n`: n = 4 with offset 2 gives 2, 6, 10. An
// n of 0 picks nothing and returns before either modulo.
bool every(std::size_t n, std::size_t i, std::size_t offset) { return n != 0 && i % n == offset % n; }

}  // namespace

GeneratedMaps generate_maps(const fs::path& root, const MapGeneration& g) {
  static constexpr const char* kModes[] = {"bus", "tram", "railway", "metro", "trolleybus"};
  GeneratedMaps out;
  bool objects_written = false;
  std::vector<fs::path> object_files;
  for (std::size_t i = 0; i < g.maps; ++i) {
    std::mt19937 rnd(g.seed * 7919U + static_cast<unsigned>(i));
    const std::string number = four_digits(i);
    // The three offsets differ so that the variants tend to fall on different maps: with every
    // setting at 5, objects go to maps 4 and 9, Windows-1252 to 2 and 7, descriptions to 1 and 6.
    const bool from_objects = every(g.object_every, i, g.object_every - 1);
    const bool windows1252 = every(g.windows1252_every, i, g.windows1252_every / 2);
    const bool described = every(g.description_every, i, 1);

    MapFolder map;
    map.folder = "Map " + number;
    map.encoding = windows1252 ? Encoding::Windows1252 : Encoding::Utf8;
    map.global.name = windows1252 ? "Stra\u00DFenbahn-M\u00FChle " + number : "Map " + number;
    map.global.friendly_name = "Town " + number;
    map.global.description = {"A generated map, number " + number + ".", "Second line."};
    // The first year is 1980 to 1999 and the second 2000 to 2029, so the span never runs
    // backwards.
    map.global.years = std::pair<std::int32_t, std::int32_t>(1980 + static_cast<std::int32_t>(rnd() % 20),
                                                             2000 + static_cast<std::int32_t>(rnd() % 30));
    for (const char* mode : kModes) {
      if (rnd() % 3 == 0) map.global.transport.emplace_back(mode);
    }
    // Maps built from objects leave the entry points out of global.cfg; a stop object in some of
    // their tiles stands for them instead.
    if (!from_objects) {
      map.global.entry_points = {{0, 100, 0, "Depot"}, {1, 101, 1, "Main Street"}, {2, 102, 2, "Depot"}};
    }
    // Finds the smallest square that holds the wanted tiles: 10 tiles give side 4, and the loop
    // below keeps the first 10 of its 16. Widening before the multiplication keeps the product out
    // of 32-bit arithmetic.
    std::int32_t side = 1;
    while (static_cast<std::size_t>(side) * static_cast<std::size_t>(side) < g.tiles) ++side;
    for (const TileRef& t : square_of_tiles(side)) {
      if (map.global.tiles.size() < g.tiles) map.global.tiles.push_back(t);
    }
    map.global.pad_to = g.global_bytes;
    if (from_objects) {
      for (std::size_t t = 0; t < map.global.tiles.size(); ++t) {
        // Adding i * 64 + t keeps the tile seeds of different maps apart as long as a map has at
        // most 64 tiles. Tiles 0, 4, 8 and so on receive the stop object.
        map.tiles[map.global.tiles[t].file] =
            town_tile(g.tile_bytes, g.seed * 104729U + static_cast<unsigned>(i * 64 + t), t % 4 == 0);
      }
    }
    map.ailists = std::vector<AiGroupSpec>{
        {"Traffic", std::nullopt, false, {"Vehicles\\Cars\\car.bus\t2", "Vehicles\\Cars\\van.bus"}, {}},
        {"Depot", "Hofs\\Map_" + number + ".hof", true, {"Vehicles\\Bus\\bus.bus"}, {"1\tB-KV 1\tred"}},
    };
    if (described) {
      DscSpec dsc;
      dsc.names = {windows1252 ? "Gem\u00FCtliche Stadt " + number : "Pleasant Town " + number};
      dsc.description = {"A description of map " + number + ".", "", "More of it."};
      dsc.encoding = windows1252 ? Encoding::Windows1252 : Encoding::Utf8;
      map.descriptions["ENG"] = dsc;
    }
    const fs::path folder = write_map(root, map);
    out.folders.push_back(folder);
    out.files_read.push_back(folder / "global.cfg");
    out.files_read.push_back(folder / "ailists.cfg");
    if (described) out.files_read.push_back(dsc_path(folder / "global.cfg", "ENG"));
    if (from_objects) {
      for (const TileRef& t : map.global.tiles) out.files_read.push_back(folder / t.file);
      // The scenery objects lie under the root and are shared by the maps, so the first map that
      // needs them writes them and later ones skip this. Their paths are kept aside and join
      // `files_read` once, after the last map.
      if (!objects_written) {
        object_files = write_town_objects(root);
        objects_written = true;
      }
    }
  }
  out.files_read.insert(out.files_read.end(), object_files.begin(), object_files.end());
  return out;
}

}  // namespace ruvo_testing::content
