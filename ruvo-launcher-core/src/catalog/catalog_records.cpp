// The records' JSON form. Keys come out in ascending byte order (nlohmann's
// objects keep them sorted), whatever order the fields are set in.
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

#include <cmath>

namespace ruvo_launcher_lib {

namespace {

using nlohmann::json;

// A float as the exact double it stands for; a value that is not finite as null.
json number_json(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
// Widening is exact but shows the float's real value: 0.1F is written as 0.10000000149011612.
json number_json(float v) { return number_json(static_cast<double>(v)); }

// An empty optional still gets its key, with null as the value, so the set of keys in a record
// does not depend on its data.
template <class T>
json optional_json(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

// nlohmann finds these overloads by argument-dependent lookup, so they must stay in the namespace
// of the records. Each assigns a whole new object, dropping whatever j held.
void to_json(json& j, const EntryInfo& r) { j = json{{"index", r.index}, {"name", r.name}}; }

void to_json(json& j, const MapInfo& r) {
  // Stays null without a year span, and otherwise becomes a two-element array such as [1986,
  // 1994]. span_of_years in the reader accepts both forms.
  json span = nullptr;
  if (r.year_span) span = json::array({r.year_span->first, r.year_span->second});
  j = json{{"name", r.name},
           {"friendly", r.friendly},
           {"file", r.file},
           {"description", r.description},
           {"entry_points", records_json(r.entry_points)},
           {"hof", r.hof},
           {"installed", r.installed},
           {"year_span", std::move(span)},
           {"transport", r.transport}};
}

void to_json(json& j, const VehicleVariableValue& r) { j = json{{"value", r.value}, {"paints", r.paints}}; }

void to_json(json& j, const VehicleVariable& r) {
  j = json{{"name", r.name}, {"onboard_computer", r.onboard_computer}, {"values", records_json(r.values)}};
}

// The key names must match those in the table of VehicleInfo::read: a required key renamed here
// alone makes the record unreadable, and an optional one silently falls back to its default.
void to_json(json& j, const VehicleInfo& r) {
  json numbers = json::array();
  // Pairs go out as [number, plate] arrays, which keeps their order and any repeated number; an
  // object keyed by number would lose both. text_pairs reads this form back.
  for (const auto& [number, plate] : r.numbers) numbers.push_back(json::array({number, plate}));
  j = json{{"name", r.name},
           {"manufacturer", r.manufacturer},
           {"type_name", r.type_name},
           {"file", r.file},
           {"folder", r.folder},
           {"description", r.description},
           {"default_paint", r.default_paint},
           {"paints", r.paints},
           {"hofs", r.hofs},
           {"installed", r.installed},
           {"missing_packs", r.missing_packs},
           {"numbers", std::move(numbers)},
           {"transport", r.transport},
           {"variables", records_json(r.variables)}};
}

// The record reads back only when fog_m and temp are finite: other values become null here, and
// WeatherInfo::read wants a number for both.
void to_json(json& j, const WeatherInfo& r) {
  j = json{{"name", r.name},
           {"file", r.file},
           {"description", r.description},
           {"fog_m", number_json(r.fog_m)},
           {"temp", number_json(r.temp)},
           {"clouds", r.clouds},
           {"precip", r.precip},
           {"snow", r.snow},
           {"installed", r.installed}};
}

void to_json(json& j, const StopInfo& r) {
  // A time that is not finite goes out as null, so whoever uses the stops must expect null for arr
  // and dep.
  j = json{{"name", r.name}, {"arr", number_json(r.arr)}, {"dep", number_json(r.dep)}};
}

void to_json(json& j, const TripInfo& r) {
  j = json{{"name", r.name},
           {"index", r.index},
           {"line", r.line},
           {"from", r.from},
           {"terminus", r.terminus},
           {"departure", number_json(r.departure)},
           {"arrival", number_json(r.arrival)},
           {"stops", records_json(r.stops)},
           {"km", number_json(r.km)}};
}

// Trips are nested in full, each with its own stops, so one tour carries its whole timetable. A
// missing next_run shows as null.
void to_json(json& j, const TourInfo& r) {
  j = json{{"id", r.id},
           {"number", r.number},
           {"ai_group", r.ai_group},
           {"first", number_json(r.first)},
           {"last", number_json(r.last)},
           {"days", r.days},
           {"runs", r.runs},
           {"next_run", optional_json(r.next_run)},
           {"trips", records_json(r.trips)}};
}

void to_json(json& j, const LineInfo& r) {
  j = json{{"name", r.name},
           {"user_allowed", r.user_allowed},
           {"termini", r.termini},
           {"tours", records_json(r.tours)}};
}

void to_json(json& j, const IbisRoute& r) {
  j = json{{"code", r.code},
           {"route", r.route},
           {"name", r.name},
           {"terminus_code", r.terminus_code},
           {"terminus", r.terminus}};
}

// An empty trip_route is written as null, which keeps it apart from every real value, zero
// included.
void to_json(json& j, const IbisInfo& r) {
  j = json{{"hof", r.hof},
           {"line_code", r.line_code},
           {"routes", records_json(r.routes)},
           {"trip_route", optional_json(r.trip_route)}};
}

}  // namespace ruvo_launcher_lib
