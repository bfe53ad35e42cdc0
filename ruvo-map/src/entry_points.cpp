// Entry points made from tile objects, for maps whose global file lists none.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_map/global.hpp"
#include "ruvo_map/tile.hpp"

namespace ruvo_map::global {

namespace {

bool ends_with_sco(std::string_view text) {
  return text.size() >= 4 && ruvo_cfg::equals_ascii_nocase(text.substr(text.size() - 4), ".sco");
}

// File texts compared as the cache keys them: in any ASCII letter case. Looked
// up without making a lower-cased copy, as every object of every tile asks.
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
  }
};

struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return ruvo_cfg::equals_ascii_nocase(a, b); }
};

// Whether a scenery-object file has an "[entrypoint]" line, each file read at
// most once per search.
class ObjectFileCache {
 public:
  explicit ObjectFileCache(ObjectScan& scan) : scan_(scan) {}

  bool has_entry_point(std::string_view file_text) {
    // A tile names the same few files over and over, nearly always spelled alike:
    // the text as written is looked up first, the case-blind key only on a miss.
    if (const auto it = as_written_.find(file_text); it != as_written_.end()) return it->second;
    bool answer = false;
    if (const auto it = answers_.find(file_text); it != answers_.end()) {
      answer = it->second;
    } else {
      answer = read_answer(file_text);
      answers_.emplace(ruvo_cfg::ascii_lower(file_text), answer);
    }
    as_written_.emplace(std::string(file_text), answer);
    return answer;
  }

 private:
  bool read_answer(std::string_view file_text) {
    const auto found = ruvo_cfg::find_in_roots(file_text);
    if (!found) return false;
    const auto file = ruvo_cfg::CfgFile::read(found->second);
    ++scan_.object_files_read;
    scan_.object_files.push_back(found->second);
    if (!file) return false;
    return std::any_of(file->lines.begin(), file->lines.end(), [](std::string_view line) {
      return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(line), "[entrypoint]");
    });
  }

  struct ExactHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  ObjectScan& scan_;
  std::unordered_map<std::string, bool, NoCaseHash, NoCaseEqual> answers_;
  std::unordered_map<std::string, bool, ExactHash, std::equal_to<>> as_written_;
};

// Only a line that starts with "[" or with white space can be "[object]" once trimmed.
bool may_be_object_line(std::string_view line) {
  if (line.size() < 8) return false;
  const auto first = static_cast<unsigned char>(line.front());
  return first == '[' || first == ' ' || (first >= 0x09 && first <= 0x0D) || first >= 0x80;
}

// Looks at the lines only: an "[object]" line followed within two lines by the
// file of an entry-point object. Tiles without one are never parsed.
bool may_hold_entry_point(const ruvo_cfg::CfgFile& file, ObjectFileCache& cache) {
  const auto& lines = file.lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!may_be_object_line(lines[i]) || !ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(lines[i]), "[object]")) {
      continue;
    }
    for (std::size_t j = i + 1; j <= i + 2 && j < lines.size(); ++j) {
      const std::string_view t = ruvo_cfg::trim(lines[j]);
      if (ends_with_sco(t) && cache.has_entry_point(t)) return true;
    }
  }
  return false;
}

struct PlaceKey {
  std::int32_t tile;
  std::int64_t object_id;
  bool operator==(const PlaceKey&) const = default;
};

struct PlaceHash {
  std::size_t operator()(const PlaceKey& k) const noexcept {
    const auto h = std::hash<std::int64_t>{}(k.object_id);
    return h ^ (std::hash<std::int32_t>{}(k.tile) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

EntryPoint from_object(const tile::MapObject& o, std::int32_t index, std::int32_t tile) {
  EntryPoint e;
  e.name = o.labels.empty() ? std::string() : o.labels.front();
  e.index = index;
  e.object_id = o.id;
  e.x = o.x;
  e.y = std::numeric_limits<double>::quiet_NaN();
  e.z = o.y;
  const double h = o.rotation * std::numbers::pi / 180.0 * 0.5;
  e.rotation = {0.0, std::sin(h), 0.0, std::cos(h)};
  e.tile = tile;
  return e;
}

}  // namespace

ObjectScan GlobalCfg::scan_object_entry_points() {
  ObjectScan scan;
  const std::filesystem::path folder = path.parent_path();
  // Counted in 64 bits: numbers past the 32-bit range would repeat or turn
  // negative, so the search stops adding there instead.
  std::optional<std::int64_t> largest;
  std::unordered_set<PlaceKey, PlaceHash> taken;
  for (const EntryPoint& e : entry_points) {
    largest = std::max<std::int64_t>(largest.value_or(e.index), e.index);
    taken.insert(PlaceKey{e.tile, e.object_id});
  }
  std::int64_t next = largest ? *largest + 1 : 0;
  ObjectFileCache cache(scan);
  std::optional<tile::Grid> grid;
  for (const MapTileRef& ref : tiles) {
    const auto file = ruvo_cfg::CfgFile::read(ruvo_cfg::resolve_path(folder, ref.file));
    if (!file) continue;
    ++scan.tiles_read;
    if (!may_hold_entry_point(*file, cache)) continue;
    tile::Tile t = tile::Tile::parse(*file);
    ++scan.tiles_parsed;
    if (world_coordinates) {
      if (!grid) grid = tile::configure_grid(*this);
      if (const auto xy = tile::tile_index_of(ref.file)) {
        const auto [sx, sz] = tile::world_tile_scale(*grid, xy->second);
        t.scale_onto_grid(sx, sz);
      }
    }
    const auto tile_index =
        static_cast<std::int32_t>(std::min<std::size_t>(ref.index, std::numeric_limits<std::int32_t>::max()));
    for (const tile::MapObject& o : t.objects) {
      if (!cache.has_entry_point(o.file)) continue;
      if (!taken.insert(PlaceKey{tile_index, o.id}).second) continue;
      if (next > std::numeric_limits<std::int32_t>::max()) return scan;
      entry_points.push_back(from_object(o, static_cast<std::int32_t>(next), tile_index));
      ++next;
      ++scan.added;
    }
  }
  return scan;
}

}  // namespace ruvo_map::global
