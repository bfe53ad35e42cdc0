/*
 * Works out the times, stop names and distance of one trip in a tour. The index is built first and
 * holds pointers into the timetable data, so the data must outlive it and its lists must not
 * change. For a trip, the station sequence is chosen, the links between neighbours are weighed,
 * and the duration is spread over them. Stop times are therefore estimates in proportion to
 * distance, not values read for the stop.
 */
#include "catalog/line_trips.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::detail {

namespace {

using ruvo_timetable::Trip;

// The key under which Trip::is_named finds a name: trimmed, ASCII lower case.
std::string trip_key(std::string_view name) { return ruvo_cfg::ascii_lower(ruvo_cfg::trim(name)); }

// A whole signed 64-bit number and nothing else.
std::optional<std::int64_t> station_number(std::string_view text) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end test rejects text such as "12a", where the number itself parses but characters are
  // left over.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Stands in for a missing link's length, on the same scale as the real lengths.
constexpr double kUnlinkedWeight = 500.0;
constexpr double kDefaultSeconds = 600.0;

// A negative or too large profile number falls back to profile 0. A duration that is not above
// zero, NaN included, becomes the default, so the arrival always lies after the departure.
double duration_of(const Trip& trip, std::int32_t profile) {
  if (trip.profiles.empty()) return kDefaultSeconds;
  const std::size_t at =
      profile > 0 && static_cast<std::size_t>(profile) < trip.profiles.size() ? static_cast<std::size_t>(profile) : 0;
  const double seconds = static_cast<double>(trip.profiles[at].minutes) * 60.0;
  return seconds > 0 ? seconds : kDefaultSeconds;
}

}  // namespace

// The two halves are mixed differently, because (1, 2) and (2, 1) are separate links and should
// not share a hash by design. The arithmetic is unsigned, so overflow wraps instead of being
// undefined.
std::size_t TimetableIndex::PairHash::operator()(const std::pair<std::int64_t, std::int64_t>& p) const noexcept {
  const auto a = static_cast<std::uint64_t>(p.first);
  const auto b = static_cast<std::uint64_t>(p.second);
  return std::hash<std::uint64_t>{}(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x7F4A7C159E3779B9ULL + (a << 6) + (a >> 2)));
}

TimetableIndex::TimetableIndex(const ruvo_timetable::TimetableData& data) {
  trips_.reserve(data.trips.size());
  // try_emplace leaves an existing key alone, which is what makes the first of several equal names
  // win; the same holds for links and stops below.
  for (const Trip& t : data.trips) trips_.try_emplace(trip_key(t.name), &t);
  links_.reserve(data.stnlinks.size());
  for (const auto& l : data.stnlinks) links_.try_emplace({l.from, l.to}, &l);
  stops_.reserve(data.busstops.size());
  for (const auto& s : data.busstops) stops_.try_emplace(s.id, &s);
}

const Trip* TimetableIndex::trip(std::string_view name) const {
  const auto it = trips_.find(trip_key(name));
  return it == trips_.end() ? nullptr : it->second;
}

const ruvo_timetable::StnLink* TimetableIndex::link(std::int64_t from, std::int64_t to) const {
  const auto it = links_.find({from, to});
  return it == links_.end() ? nullptr : it->second;
}

const ruvo_timetable::BusStopEntry* TimetableIndex::stop(std::int64_t number) const {
  const auto it = stops_.find(number);
  return it == stops_.end() ? nullptr : it->second;
}

TripInfo trip_info(const TimetableIndex& index, const Trip& trip, const ruvo_timetable::TourTrip& entry,
                   std::uint64_t position) {
  TripInfo info;
  info.name = trip.name;
  info.index = position;
  info.line = std::string(ruvo_cfg::trim(trip.line));
  info.terminus = std::string(ruvo_cfg::trim(trip.terminus));
  // Minutes become seconds and do not wrap at midnight: a departure at 1445 gives 86700.
  info.departure = static_cast<double>(entry.departure) * 60.0;
  const double duration = duration_of(trip, entry.profile);
  info.arrival = info.departure + duration;

  // The raw entries name stations even when the numbered list gives them; the
  // first entry of a number with a name wins.
  std::vector<std::int64_t> raw_numbers;
  // The names are views into the trip's own entries, which outlive this map.
  std::unordered_map<std::int64_t, std::string_view> raw_names;
  for (const auto& station : trip.stations) {
    const auto number = station_number(ruvo_cfg::trim(station[0]));
    if (!number) continue;
    raw_numbers.push_back(*number);
    const std::string_view name = ruvo_cfg::trim(station[2]);
    if (!name.empty()) raw_names.try_emplace(*number, name);
  }
  // The numbered list sets the sequence if it has entries; otherwise the raw entries with a
  // readable number do.
  const std::vector<std::int64_t>& stations = trip.stops.empty() ? raw_numbers : trip.stops;

  std::vector<double> before(stations.size(), 0.0);  // the weight of the links up to each station
  double total = 0;
  for (std::size_t i = 1; i < stations.size(); ++i) {
    const auto* link = index.link(stations[i - 1], stations[i]);
    // Links of 300, none and 200 give the weights 0, 300, 800 and 1000. The minimum of 1 keeps a
    // link of zero length from giving two stops the same weight.
    total += link ? std::max(link->length, 1.0) : kUnlinkedWeight;
    before[i] = total;
  }
  total = std::max(total, 1.0);

  info.stops.reserve(stations.size());
  for (std::size_t i = 0; i < stations.size(); ++i) {
    StopInfo stop;
    // The name comes from the bus stop entry, then from the trip's raw entry, and at last from the
    // number itself.
    if (const auto* known = index.stop(stations[i])) {
      stop.name = std::string(ruvo_cfg::trim(known->name));
    } else if (const auto raw = raw_names.find(stations[i]); raw != raw_names.end()) {
      stop.name = std::string(raw->second);
    } else {
      stop.name = trf("stop {id}", {{"id", stations[i]}});
    }
    // With a duration of 600 seconds, the weights 0, 300, 800 and 1000 put the stops at 0, 180,
    // 480 and 600 seconds after departure, so the last stop falls on the arrival.
    stop.arr = stop.dep = i == 0 ? info.departure : info.departure + duration * before[i] / total;
    info.stops.push_back(std::move(stop));
  }
  if (!info.stops.empty()) info.from = info.stops.front().name;
  // The distance uses the same weights, so a missing link counts as half a kilometre.
  info.km = total / 1000.0;
  return info;
}

}  // namespace ruvo_launcher_lib::detail
