/*
 * Builds the JSON answer that describes the timetable of one map on one date. `load` turns the map
 * name into a path, takes the folder around that file and passes the timetable of the date to
 * `read`. `read` only reads that data: it sorts the lines by name, keeps the trips in loaded order
 * and drops repeated stops and links.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_api/timetable.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_timetable/timetable.hpp"
#include "timetable_files.hpp"

namespace ruvo_launcher_api::timetable {

namespace {

using nlohmann::json;
namespace tt = ruvo_timetable;

// JSON cannot express NaN or infinity, so such a number becomes null.
json finite_or_null(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }

// The root locale keeps the result independent of the player's language, and letters beyond ASCII
// are folded too: "Ä1" and "ä1" give the same key.
std::string full_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

json line_json(const tt::Line& line) {
  json tours = json::array();
  for (const tt::Tour& tour : line.tours) {
    json runs = json::array();
    for (const tt::TourTrip& run : tour.trips) {
      runs.push_back({{"trip", run.trip}, {"profile", run.profile}, {"departure", finite_or_null(run.departure)}});
    }
    tours.push_back({{"number", tour.number}, {"ai_group", tour.ai_group}, {"extra", tour.extra}, {"trips", runs}});
  }
  return {{"name", line.name}, {"user_allowed", line.user_allowed}, {"priority", line.priority}, {"tours", tours}};
}

// The minutes are those of the first profile, and null for a trip that has no profile.
json trip_json(const tt::Trip& trip) {
  json profiles = json::array();
  for (const tt::TripProfile& p : trip.profiles) profiles.push_back(p.name);
  return {{"name", trip.name},
          {"line", trip.line},
          {"terminus", trip.terminus},
          {"profiles", profiles},
          {"stops", trip.stops},
          {"minutes", trip.profiles.empty() ? json(nullptr) : finite_or_null(trip.profiles.front().minutes)}};
}

// The answer of `timetable` from the timetable the date sees.
json read(const fs::path& map_dir, const tt::TimetableData& data) {
  // The keys are computed once, not in each comparison. The pointers refer into data.lines, which
  // stays unchanged here.
  std::vector<std::pair<std::string, const tt::Line*>> order;
  order.reserve(data.lines.size());
  for (const tt::Line& line : data.lines) order.emplace_back(full_lower(line.name), &line);
  // Keys compare byte by byte, so "10" comes before "2"; names that differ only in case keep their
  // loaded order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json lines = json::array();
  for (const auto& [key, line] : order) lines.push_back(line_json(*line));

  json trips = json::array();
  for (const tt::Trip& trip : data.trips) trips.push_back(trip_json(trip));

  json stops = json::array();
  std::set<std::int64_t> seen_stops;
  for (const tt::BusStopEntry& stop : data.busstops) {
    // The first entry with an id wins, as in `stop_of`, which the trip editor uses.
    if (!seen_stops.insert(stop.id).second) continue;
    stops.push_back({{"id", stop.id}, {"name", std::string(ruvo_cfg::trim(stop.name))}});
  }

  json links = json::array();
  std::set<std::pair<std::int64_t, std::int64_t>> seen_links;
  for (const tt::StnLink& link : data.stnlinks) {
    // Direction counts: 1 to 2 and 2 to 1 are two links.
    if (!seen_links.emplace(link.from, link.to).second) continue;
    const json length = std::isfinite(link.length) ? json(std::round(link.length)) : json(nullptr);
    links.push_back(json::array({link.from, link.to, length}));
  }
  return {{"folder", detail::folder_name(map_dir)}, {"lines", lines}, {"trips", trips}, {"stops", stops},
          {"links", links}};
}

}  // namespace

Answer<json> load(std::string_view map, const std::optional<std::string>& date) {
  auto resolved = ruvo_launcher_lib::resolve_content(map);
  if (!resolved) return tl::unexpected(err(resolved.error()));
  // A bare file name has no parent, and a root is its own parent; neither gives a map folder.
  if (!resolved->has_parent_path() || resolved->parent_path() == *resolved) {
    return tl::unexpected(detail::not_a_map_file(map));
  }
  const fs::path map_dir = resolved->parent_path();
  return read(map_dir, ruvo_launcher_lib::timetable_for_date(map_dir, date.value_or(std::string())));
}

}  // namespace ruvo_launcher_api::timetable
