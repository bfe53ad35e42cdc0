// Any bytes as one of the map files: the first byte picks the reader (tile,
// global file, AI lists with every group written and read back, Chrono.cfg,
// holidays, time zone, season word). Nothing crashes, counts stay within the
// lines there are, and what is written reads back as what was written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/ailists.hpp"
#include "ruvo_map/calendar.hpp"
#include "ruvo_map/chrono.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_map/tile.hpp"
#include "ruvo_weather/season_phase.hpp"

namespace {

using ruvo_cfg::CfgFile;

// A false condition aborts the process, which libFuzzer reports as a crash along with the input
// that caused it. Unlike assert, this stays active in builds that define NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Objects and attached objects sit in separate lists, told apart by whether a parent is set. The
// scaling runs last and its result is not checked; it only has to finish.
void tile(const CfgFile& file) {
  ruvo_map::tile::Tile t = ruvo_map::tile::Tile::parse(file);
  for (const auto& o : t.objects) check(o.labels.size() <= 4096 && !o.parent);
  for (const auto& o : t.attached_objects) check(o.parent.has_value());
  for (const auto& c : t.chrono_changes) check(!c.relabel || c.relabel->size() <= 256);
  t.scale_onto_grid(2.0, 0.5);
  if (!file.lines.empty()) {
    // The file's first line doubles as a candidate tile index. When it yields a pair, the second
    // number goes in as the tile row, just as global() passes t.y.
    if (const auto xy = ruvo_map::tile::tile_index_of(file.lines[0])) {
      const auto [sx, sz] = ruvo_map::tile::world_tile_scale({371.9, true}, xy->second);
      check(std::isfinite(sx) && std::isfinite(sz));
    }
  }
}

void global(const CfgFile& file) {
  const auto g = ruvo_map::global::GlobalCfg::parse(file);
  // A tile finds its position through its index, so every index must lie inside tile_positions.
  // There may be more positions than tiles, but not fewer.
  check(g.tiles.size() <= g.tile_positions.size());
  for (const auto& t : g.tiles) check(t.index < g.tile_positions.size());
  // An entry point needs at least one line of its own, so a huge count written in the file cannot
  // inflate the list.
  check(g.entry_points.size() <= file.lines.size());
  const auto grid = ruvo_map::tile::configure_grid(g);
  // A size of zero or below would break the scales computed from this grid in the loop that
  // follows.
  check(std::isfinite(grid.tile_size) && grid.tile_size > 0);
  for (const auto& t : g.tiles) {
    const auto [sx, sz] = ruvo_map::tile::world_tile_scale(grid, t.y);
    check(std::isfinite(sx) && std::isfinite(sz));
  }
}

void ai_lists(const CfgFile& file) {
  const auto lists = ruvo_map::ailists::AiLists::parse(file);
  // default_group is an index into groups. With no groups it must be 0, which then points at
  // nothing, so a reader has to test for an empty list first.
  check(lists.groups.empty() ? lists.default_group == 0 : lists.default_group < lists.groups.size());
  for (const auto& g : lists.groups) {
    const std::string text = g.to_cfg();
    // Every line ends in CR LF, and no text brings a line end of its own.
    check(text.ends_with("\r\n"));
    // Both directions are tested: a CR without a following LF fails, and so does an LF without a
    // CR before it. The bounds come first so that neither end of the text is overrun.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') check(i + 1 < text.size() && text[i + 1] == '\n');
      if (text[i] == '\n') check(i > 0 && text[i - 1] == '\r');
    }
    const auto back = ruvo_map::ailists::AiLists::parse(CfgFile::from_bytes("back.cfg", text));
    check(!back.groups.empty());
    check(back.groups[0].depot == g.depot);
    // The name is not expected back unchanged: tabs and line ends become spaces and trailing white
    // space goes, so "A\tB " returns as "A B". The depot, compared above, must return exactly.
    std::string name = g.name;
    for (char& c : name) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    check(back.groups[0].name == ruvo_cfg::trim_end(name));
  }
}

void chrono(const CfgFile& file) {
  (void)ruvo_map::ailists::parse_chrono_cfg(file);
  (void)ruvo_map::ailists::parse_unsched_vehgroups(file);
  for (std::string_view line : file.lines) {
    if (const auto code = ruvo_map::ailists::date_code(line)) {
      // The remainder of a negative number is negative in C++, so 10000 is added and the remainder
      // taken again: -5 gives 9995. For 20240131 the result is 131, whose last two digits, 31, are
      // the day; a code of zero or more may not have day 0.
      const std::int64_t month_day = ((*code % 10000) + 10000) % 10000;
      check(month_day % 100 >= 1 || *code < 0);
    }
  }
}

void time_zone(const CfgFile& file) {
  const auto z = ruvo_map::calendar::TimeZone::parse(file);
  // A zone without usable coordinates may answer nothing, but a pair that is given must be finite
  // in both parts.
  if (const auto ll = z.lat_lon()) check(std::isfinite(ll->first) && std::isfinite(ll->second));
}

void season(std::string_view text) {
  using ruvo_weather::season_phase::SeasonChoice;
  if (const auto c = SeasonChoice::parse(text)) {
    check(c->season < 4 && c->phase < 3);
    // The word written for a choice must parse to an equal choice, though it may differ from the
    // text first read.
    check(SeasonChoice::parse(c->word()) == c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this, data[0] would read past the input and size - 1 would wrap round to a huge
  // length.
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const CfgFile file = CfgFile::from_bytes("fuzz.cfg", bytes);
  // The remainder picks the reader, so 6 and 13 both reach season(), which takes the raw bytes
  // rather than the lines of the file.
  switch (data[0] % 7) {
    case 0: tile(file); break;
    case 1: global(file); break;
    case 2: ai_lists(file); break;
    case 3: chrono(file); break;
    case 4: (void)ruvo_map::calendar::Calendar::parse(file); break;
    case 5: time_zone(file); break;
    default: season(bytes); break;
  }
  return 0;
}
