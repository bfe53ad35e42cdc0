// Reading whole TTData folders: which record wins when several folders hold a
// stop, link, trip, track or line of the same identity.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "file_names.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "transport_step.hpp"

namespace ruvo_timetable {

using ruvo_cfg::CfgFile;

namespace {

using Positions = std::unordered_map<std::string, std::size_t>;

void merge_busstops(std::vector<BusStopEntry>& stops, const fs::path& folder) {
  const auto file = CfgFile::read(folder / "Busstops.cfg");
  if (!file) return;  // a folder without stops is normal
  std::set<std::pair<std::int64_t, std::int32_t>> seen;
  for (const BusStopEntry& stop : stops) seen.emplace(stop.id, stop.number);
  for (BusStopEntry& stop : parse_busstops(*file)) {
    if (seen.emplace(stop.id, stop.number).second) stops.push_back(std::move(stop));
  }
}

void merge_stnlinks(std::vector<StnLink>& links, const fs::path& folder) {
  const auto file = CfgFile::read(folder / "StnLinks.cfg");
  if (!file) return;
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> at;
  for (std::size_t i = 0; i < links.size(); ++i) at.emplace(std::pair(links[i].from, links[i].to), i);
  for (StnLink& link : parse_stnlinks(*file)) {
    const auto [it, added] = at.emplace(std::pair(link.from, link.to), links.size());
    if (added) {
      links.push_back(std::move(link));
    } else {
      links[it->second] = std::move(link);
    }
  }
}

// Replaces the record under `key` in place, or appends it as a new identity.
template <class Record>
void put(std::vector<Record>& records, Positions& positions, std::string key, Record record) {
  const auto [it, added] = positions.emplace(std::move(key), records.size());
  if (added) {
    records.push_back(std::move(record));
  } else {
    records[it->second] = std::move(record);
  }
}

// The names in a folder, none when it cannot be listed.
std::vector<std::string> names_in(const fs::path& folder) {
  auto entries = ruvo_cfg::vfs::list_dir(folder);
  std::vector<std::string> names;
  if (!entries) return names;
  names.reserve(entries->size());
  for (ruvo_cfg::vfs::DirEntry& e : *entries) names.push_back(std::move(e.name));
  return names;
}

// A folder's line files in the order they are looked at: by their whole path
// as upper-cased text. All share the folder, so the names' texts decide.
std::vector<std::string> line_files_by_upper_text(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (std::string& name : names_in(folder)) {
    if (detail::extension_key(name) != "ttl") continue;
    std::string key = detail::unicode_upper(ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, name));
    keyed.emplace_back(std::move(key), std::move(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [key, name] : keyed) out.push_back(std::move(name));
  return out;
}

// Whether a scenario switches the line stored at folder position `d` off (0 the
// map's own folder, j + 1 the Chrono folder j): a scenario silences the line in
// the map and in the scenarios before it, never in its own folder or later ones.
bool switched_off(std::string_view stem, std::size_t d, const std::vector<fs::path>& chrono,
                  const std::vector<DeactivatedLine>& deactivated) {
  for (const DeactivatedLine& off : deactivated) {
    const std::string& name = off.first;
    const fs::path& scenario = off.second;
    if (!ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(name), ruvo_cfg::trim(stem))) continue;
    const auto at = std::find_if(chrono.begin(), chrono.end(),
                                 [&](const fs::path& c) { return ruvo_cfg::paths_equal(c, scenario); });
    if (at == chrono.end()) continue;
    if (static_cast<std::size_t>(at - chrono.begin()) >= d) return true;
  }
  return false;
}

}  // namespace

void TimetableData::merge_dir(TimetableData& data, const fs::path& folder, bool with_lines) {
  merge_busstops(data.busstops, folder);
  merge_stnlinks(data.stnlinks, folder);

  Positions trip_at;
  Positions track_at;
  Positions line_at;
  for (std::size_t i = 0; i < data.trips.size(); ++i) trip_at.emplace(ruvo_cfg::ascii_lower(data.trips[i].name), i);
  for (std::size_t i = 0; i < data.tracks.size(); ++i) {
    const std::string_view name = detail::file_name(data.tracks[i].path.native());
    if (name.empty()) continue;
    track_at.emplace(ruvo_cfg::ascii_lower(detail::stem_text(name)), i);
  }
  for (std::size_t i = 0; i < data.lines.size(); ++i) line_at.emplace(ruvo_cfg::ascii_lower(data.lines[i].name), i);

  const auto failed = [&](const ruvo_cfg::Error& e) { data.errors.push_back(ruvo_cfg::err(e)); };
  // One folder: ordering the names by their bytes is the path order.
  std::vector<std::string> names = names_in(folder);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string ext = detail::extension_key(name);
    if (ext == "ttp") {
      if (auto trip = Trip::load(folder / name)) {
        std::string key = ruvo_cfg::ascii_lower(trip->name);
        put(data.trips, trip_at, std::move(key), std::move(*trip));
      } else {
        failed(trip.error());
      }
    } else if (ext == "ttr") {
      if (auto track = Track::load(folder / name)) {
        put(data.tracks, track_at, ruvo_cfg::ascii_lower(detail::stem_text(name)), std::move(*track));
      } else {
        failed(track.error());
      }
    } else if (ext == "ttl" && with_lines) {
      if (auto line = Line::load(folder / name)) {
        std::string key = ruvo_cfg::ascii_lower(line->name);
        put(data.lines, line_at, std::move(key), std::move(*line));
      } else {
        failed(line.error());
      }
    }
  }
}

TimetableData TimetableData::load(const fs::path& map_folder) {
  TimetableData data;
  merge_dir(data, ruvo_cfg::resolve_path(map_folder, "TTData"), true);
  return data;
}

TimetableData TimetableData::load_with_chrono(const fs::path& map_folder, const std::vector<fs::path>& chrono,
                                              const std::vector<DeactivatedLine>& deactivated) {
  // One place per folder, a Chrono scenario without TTData as an empty one, so
  // that positions keep matching the Chrono list.
  std::vector<std::optional<fs::path>> folders;
  folders.reserve(chrono.size() + 1);
  folders.emplace_back(ruvo_cfg::resolve_path(map_folder, "TTData"));
  for (const fs::path& scenario : chrono) {
    fs::path tt = ruvo_cfg::resolve_path(scenario, "TTData");
    if (ruvo_cfg::vfs::is_dir(tt)) {
      folders.emplace_back(std::move(tt));
    } else {
      folders.emplace_back(std::nullopt);
    }
  }

  TimetableData data;
  for (const auto& folder : folders) {
    if (folder) merge_dir(data, *folder, false);
  }

  // Lines: the most important folder first, the first file of a name wins.
  std::set<std::string, std::less<>> taken;
  for (const Line& line : data.lines) taken.insert(ruvo_cfg::ascii_lower(line.name));
  for (std::size_t d = folders.size(); d-- > 0;) {
    if (!folders[d]) continue;
    for (const std::string& name : line_files_by_upper_text(*folders[d])) {
      const std::string stem = detail::stem_text(name);
      std::string key = ruvo_cfg::ascii_lower(stem);
      if (taken.contains(key)) continue;
      if (!deactivated.empty() && switched_off(stem, d, chrono, deactivated)) continue;
      if (auto line = Line::load(*folders[d] / name)) {
        taken.insert(std::move(key));
        data.lines.push_back(std::move(*line));
      } else {
        // The key stays free, so a file of that name in a less important folder is read.
        data.errors.push_back(ruvo_cfg::err(line.error()));
      }
    }
  }
  detail::add_transport_routes(data, map_folder);
  return data;
}

}  // namespace ruvo_timetable
