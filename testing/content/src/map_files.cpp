// Writers of a map folder's files: global.cfg, tiles, scenery objects, AI
// lists, Chrono scenarios, holidays, time zone and description files.
#include <charconv>
#include <random>

#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

// Positions as the game writes them: single-precision values.
void put(std::string& out, double v) {
  // Narrowing to float before printing gives the shortest text that reads back as the same float,
  // so 12.3 comes out as "12.3" and not with the digits of a double. to_chars ignores the locale
  // and adds no terminator, hence the append up to `r.ptr`.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  out.append(buf, r.ptr).append("\r\n");
}

// Callers pass std::int64_t explicitly because a plain int would be ambiguous between this
// overload and the one for double.
void put(std::string& out, std::int64_t v) { out.append(num(v)).append("\r\n"); }

void line(std::string& out, std::string_view text) { out.append(text).append("\r\n"); }

}  // namespace

// Writes twelve values in a fixed order with no keys between them, so a value added, dropped or
// moved shifts the meaning of the rest.
std::string entry_point_lines(const EntryPoint& e) {
  return crlf({num(std::int64_t{e.index}), num(e.object), num(std::int64_t{e.extra}), num(e.x), num(e.y), num(e.z),
               num(e.rotation[0]), num(e.rotation[1]), num(e.rotation[2]), num(e.rotation[3]),
               num(std::int64_t{e.tile}), e.name});
}

// A section whose field is empty or unset is left out entirely, tag included. The raw text in
// `more` comes after the structured sections and before the padding.
std::string global_text(const GlobalSpec& g) {
  std::string s;
  if (!g.name.empty()) s += crlf({"[name]", g.name});
  if (!g.friendly_name.empty()) s += crlf({"[friendlyname]", g.friendly_name});
  if (!g.description.empty()) s += crlf({"[description]"}) + crlf(g.description) + crlf({"[end]"});
  if (g.world_coordinates) s += crlf({"[worldcoordinates]"});
  if (g.years) s += crlf({"[years]", num(std::int64_t{g.years->first}), num(std::int64_t{g.years->second})});
  for (const std::string& mode : g.transport) s += crlf({"[" + mode + "_transport]"});
  if (!g.entry_points.empty()) {
    s += crlf({"[entrypoints]", num(static_cast<std::int64_t>(g.entry_points.size()))});
    for (const EntryPoint& e : g.entry_points) s += entry_point_lines(e);
  }
  for (const TileRef& t : g.tiles) s += crlf({"[map]", num(std::int64_t{t.x}), num(std::int64_t{t.y}), t.file});
  s += g.more;
  // Adds whole ground texture blocks until the text reaches `pad_to`, so it may overshoot by part
  // of a block; 0 adds none. The size is measured before the caller encodes the text. The names
  // repeat after 97 blocks.
  for (std::size_t i = 0; s.size() < g.pad_to; ++i) {
    const std::string n = num(static_cast<std::int64_t>(i % 97));
    s += crlf({"[groundtex]", "texture\\ground_" + n + ".dds", "texture\\ground_" + n + "_detail.dds", "1", "1",
               "0.5"});
  }
  return s;
}

// Goes row by row with x changing fastest: n = 2 gives tile_0_0, tile_1_0, tile_0_1, tile_1_1.
// Callers that cut the list short keep the first rows. Zero or less gives an empty list.
std::vector<TileRef> square_of_tiles(std::int32_t n) {
  std::vector<TileRef> out;
  for (std::int32_t y = 0; y < n; ++y) {
    for (std::int32_t x = 0; x < n; ++x) {
      out.push_back({x, y, "tile_" + num(std::int64_t{x}) + "_" + num(std::int64_t{y}) + ".map"});
    }
  }
  return out;
}

// The block ends with a label count of 0 or 1, the label if there is one, and an empty line.
std::string object_block(const TileObject& o) {
  std::string s = crlf({"[object]", "0", o.file, num(o.id), num(o.x), num(o.y), "0", num(o.rotation), "0", "0"});
  if (o.label.empty()) return s + crlf({"0", ""});
  return s + crlf({"1", o.label, ""});
}

// The same arguments give the same tile with a given standard library; the engine's sequence is
// fixed by the standard, but the distribution's mapping is not.
std::string town_tile(std::size_t bytes, unsigned seed, bool entry_point_object) {
  std::mt19937 rnd(seed);
  std::uniform_real_distribution<double> pos(-150.0, 150.0);
  std::string s;
  s.reserve(bytes + 1024);
  line(s, "[version]");
  put(s, std::int64_t{0});
  line(s, "[terrain]");
  bool stop_placed = !entry_point_object;
  // Ids cycle through the kinds: 1 object, 2 spline, 3 attachment, 4 and 5 objects. The second
  // condition keeps the loop going past the wanted size until a requested stop is placed, so even
  // `bytes` = 0 yields one.
  for (std::int64_t id = 1; s.size() < bytes || !stop_placed; ++id) {
    switch (id % 4) {
      case 0:
      case 1: {
        line(s, "[object]");
        line(s, "0");
        // The stop replaces the first tree after the halfway mark, so a reader has to get through
        // much of the tile before meeting it. Setting `stop_placed` here limits it to one per
        // tile.
        const bool here = !stop_placed && s.size() > bytes / 2;
        stop_placed = stop_placed || here;
        // The 12 must match the number of tree files written by `write_town_objects`, or tiles
        // would name trees that do not exist.
        line(s, here ? std::string(kStopObject) : "Sceneryobjects\\Trees\\tree_" + num(static_cast<std::int64_t>(rnd() % 12)) + ".sco");
        put(s, id);
        for (int k = 0; k < 6; ++k) put(s, pos(rnd));
        put(s, std::int64_t{1});
        line(s, "label");
        break;
      }
      case 2:
        line(s, "[spline]");
        line(s, "0");
        line(s, "Splines\\Roads\\road_2lanes.sli");
        put(s, id);
        // Splines have every fourth id, so these are the previous and next ones: spline 6 names 2
        // and 10.
        put(s, id - 4);
        put(s, id + 4);
        for (int k = 0; k < 13; ++k) put(s, pos(rnd));
        line(s, "");
        break;
      default:
        line(s, "[splineAttachement]");
        line(s, "0");
        line(s, "Sceneryobjects\\Posts\\post.sco");
        put(s, id);
        put(s, std::int64_t{3});
        for (int k = 0; k < 8; ++k) put(s, pos(rnd));
        put(s, std::int64_t{0});
        put(s, std::int64_t{0});
        break;
    }
  }
  return s;
}

std::string scenery_object_text(bool entry_point) {
  return entry_point ? crlf({"[mesh]", "stop.o3d", "", "[entrypoint]"}) : crlf({"[mesh]", "tree.o3d"});
}

// Returns the stop first and then the twelve trees, 13 paths in all, so the caller can list them
// as files read.
std::vector<fs::path> write_town_objects(const fs::path& root) {
  std::vector<fs::path> written{root / "Sceneryobjects" / "Stops" / "stop.sco"};
  write_bytes(written.back(), scenery_object_text(true));
  for (std::int64_t i = 0; i < 12; ++i) {
    written.push_back(root / "Sceneryobjects" / "Trees" / ("tree_" + num(i) + ".sco"));
    write_bytes(written.back(), scenery_object_text(false));
  }
  return written;
}

// A plain group lists its vehicles up to a single end tag and ignores `fleet`. A depot group opens
// a block per vehicle, each with the whole fleet list and its own end tag. A missing HOF still
// takes up an empty line, which keeps the following lines in position.
std::string ai_group_text(const AiGroupSpec& g) {
  if (!g.depot) {
    std::string s = crlf({"[aigroup_2]", g.name, g.hof.value_or("")});
    for (const std::string& v : g.vehicles) s += crlf({v});
    return s + crlf({"[end]"});
  }
  std::string s = crlf({"[aigroup_depot]", g.name, g.hof.value_or("")});
  for (const std::string& v : g.vehicles) {
    s += crlf({"[aigroup_depot_typgroup_2]", v});
    s += crlf(g.fleet);
    s += crlf({"[end]"});
  }
  return s;
}

std::string ailists_text(const std::vector<AiGroupSpec>& groups) {
  std::string s;
  for (const AiGroupSpec& g : groups) s += ai_group_text(g);
  return s;
}

std::string chrono_text(const ChronoSpec& c) {
  std::string s;
  if (!c.start.empty()) s += crlf({"[startdate]", c.start});
  if (!c.end.empty()) s += crlf({"[enddate]", c.end});
  if (!c.deactivate_lines.empty()) {
    s += crlf({"[deactivate_lines]", num(static_cast<std::int64_t>(c.deactivate_lines.size()))});
    s += crlf(c.deactivate_lines);
  }
  return s;
}

std::string holidays_text(const std::vector<Holiday>& days, const std::vector<HolidayPeriod>& periods) {
  std::string s;
  for (const Holiday& d : days) s += crlf({"[holiday]", d.day, d.name});
  for (const HolidayPeriod& p : periods) s += crlf({"[holidays]", p.from, p.to, p.name});
  return s;
}

std::string timezone_text(std::string_view zone, const std::vector<std::string>& location) {
  std::string s = crlf({"[timezone]", zone});
  if (!location.empty()) s += crlf({"[location]"}) + crlf(location);
  return s;
}

// The description is set off by an empty line and, unlike the one in global.cfg, has no end tag.
// Encoding comes last, over the whole text.
std::string dsc_bytes(const DscSpec& d) {
  std::string text = crlf({d.header});
  text += crlf(d.names);
  if (!d.description.empty()) text += crlf({"", "[description]"}) + crlf(d.description);
  return encoded(text, d.encoding);
}

// For global.cfg and "ENG" this gives global_ENG.dsc in the same folder. The map generator uses it
// too, so its list of read files agrees with what is written.
fs::path dsc_path(const fs::path& content_file, std::string_view language) {
  return content_file.parent_path() / (content_file.stem().string() + "_" + std::string(language) + ".dsc");
}

// Only global.cfg and the description files go through an encoding; tiles, AI lists and the rest
// are written as given. Unset optional parts produce no file, and files already in the folder are
// not removed.
fs::path write_map(const fs::path& root, const MapFolder& map) {
  const fs::path folder = root / "maps" / map.folder;
  fs::create_directories(folder);
  write_bytes(folder / "global.cfg", encoded(global_text(map.global), map.encoding));
  for (const auto& [name, text] : map.tiles) write_bytes(folder / name, text);
  if (map.ailists) write_bytes(folder / "ailists.cfg", ailists_text(*map.ailists));
  for (const auto& [language, dsc] : map.descriptions) write_bytes(dsc_path(folder / "global.cfg", language), dsc_bytes(dsc));
  if (map.holidays) write_bytes(folder / "Holidays.txt", *map.holidays);
  if (map.timezone) write_bytes(folder / "timezone.txt", *map.timezone);
  for (const auto& [scenario, chrono] : map.chrono) {
    write_bytes(folder / "Chrono" / scenario / "Chrono.cfg", chrono_text(chrono));
  }
  return folder;
}

}  // namespace ruvo_testing::content
