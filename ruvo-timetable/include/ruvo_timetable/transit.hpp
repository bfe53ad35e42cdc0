// The map's own transport routes as ordinary timetable records: one line per
// route, a forward trip (and usually a return trip) per service, one tour per
// departure, so that everything that reads a timetable sees them. The last step
// of `TimetableData::load_with_chrono` runs it and logs its report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_timetable/timetable.hpp"
#include "ruvo_timetable/transit_trip.hpp"
#include "ruvo_transit/transit_data.hpp"

namespace ruvo_timetable::transit {

// The most departures one service gives; a window that holds more keeps the
// first ones. Whatever the window, the generation ends.
inline constexpr std::size_t kMaxDepartures = 10000;
// The most tours the routes of one map add in all: a document of a few
// megabytes must not make every line listing build billions of them. The
// service that reaches the limit keeps the first departures that fit.
inline constexpr std::size_t kMaxTours = 500000;

struct Report {
  std::vector<std::string> messages;  // one per route or service left out (or cut), in the order found
  std::size_t lines = 0;              // lines created
  std::size_t trips = 0;              // trips generated (a Trip and its TransitTrip count once)
  std::size_t tours = 0;              // tours added
};

// Changes `data` in place: adds lines, tours, trips and transit trips, replacing
// trips of the generated names. Never fails.
Report merge_transit(TimetableData& data, const ruvo_transit::TransitData& transit);

// The service's departures in minutes after midnight, ascending, times closer
// than 0.001 minutes kept once: its explicit times, and with a headway of at
// least 10 s the times from `from` (0) every headway up to `to` (24:00) plus
// half a second. At most kMaxDepartures; `cut`, when given, tells whether the
// service would have given more.
std::vector<float> departures(const ruvo_transit::routes::Service& service, bool* cut = nullptr);

// The id of the map's bus stop the station stands for: the stop whose id is the
// station's `object`, else the first whose trimmed name equals (letters A to Z
// folded) the station's trimmed name or id; none without one.
std::optional<std::int64_t> stop_id(const TimetableData& data, const ruvo_transit::stations::Station& station);

// A trip of the route with these stops and terminus; every other field empty.
Trip trip_for(std::string name, const ruvo_transit::routes::Route& route, std::vector<std::int64_t> stops,
              std::string terminus);

}  // namespace ruvo_timetable::transit
