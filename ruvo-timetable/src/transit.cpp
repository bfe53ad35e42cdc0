// The map's transport routes merged into its timetable, and the loader's
// transport step that logs what the merge did.
//
// The merge looks stations, bus stops, depots, segments and trips up through
// tables built once per merge. They give exactly the answers of the plain scans
// (`Stations::get`, `stop_id`, the first record of an id), but keep a map whose
// documents list thousands of stops and services linear: the merge runs on
// every line listing.
#include "ruvo_timetable/transit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "transport_step.hpp"

namespace ruvo_timetable::transit {

namespace {

using ruvo_transit::infra::Depot;
using ruvo_transit::routes::Route;
using ruvo_transit::routes::SegmentIndex;
using ruvo_transit::routes::Service;
using ruvo_transit::routes::TurnBack;
using ruvo_transit::stations::Station;

// Ids with letters A to Z folded, the first record of an id winning.
std::string folded(std::string_view id) { return ruvo_cfg::ascii_lower(id); }

template <class Record>
class FirstById {
 public:
  explicit FirstById(const std::vector<Record>& records) {
    by_id_.reserve(records.size());
    for (const Record& r : records) by_id_.emplace(folded(r.id), &r);
  }
  // `text` is trimmed first, as `Stations::get` does.
  const Record* get(std::string_view text) const {
    const auto at = by_id_.find(folded(ruvo_cfg::trim(text)));
    return at == by_id_.end() ? nullptr : at->second;
  }

 private:
  std::unordered_map<std::string, const Record*> by_id_;
};

// `stop_id` through tables: the bus stops' ids, and the first stop of each trimmed, folded name.
class MapStops {
 public:
  explicit MapStops(const std::vector<BusStopEntry>& stops) : stops_(stops) {
    ids_.reserve(stops.size());
    first_of_name_.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
      ids_.insert(stops[i].id);
      first_of_name_.emplace(folded(ruvo_cfg::trim(stops[i].name)), i);
    }
  }

  std::optional<std::int64_t> find(const Station& station) const {
    if (station.object && ids_.contains(*station.object)) return *station.object;
    const std::size_t by_name = first(station.name);
    const std::size_t by_id = first(station.id);
    const std::size_t at = std::min(by_name, by_id);
    if (at == kNone) return std::nullopt;
    return stops_[at].id;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t first(std::string_view text) const {
    const auto at = first_of_name_.find(folded(ruvo_cfg::trim(text)));
    return at == first_of_name_.end() ? kNone : at->second;
  }

  const std::vector<BusStopEntry>& stops_;
  std::unordered_set<std::int64_t> ids_;
  std::unordered_map<std::string, std::size_t> first_of_name_;
};

// A list whose records of a name are replaced: removed records are marked and
// dropped in one pass at the end, keeping the order of the rest, so that no
// removal walks the whole list.
template <class Record>
class Replaceable {
 public:
  explicit Replaceable(std::vector<Record>& records) : records_(records), removed_(records.size(), false) {
    for (std::size_t i = 0; i < records.size(); ++i) at_[records[i].name].push_back(i);
  }

  // Every record whose name equals `name` exactly.
  void remove(const std::string& name) {
    const auto it = at_.find(name);
    if (it == at_.end()) return;
    for (const std::size_t i : it->second) removed_[i] = true;
    any_removed_ = true;
    at_.erase(it);
  }

  void add(Record record) {
    at_[record.name].push_back(records_.size());
    records_.push_back(std::move(record));
    removed_.push_back(false);
  }

  void finish() {
    if (!any_removed_) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (removed_[i]) continue;
      if (kept != i) records_[kept] = std::move(records_[i]);
      ++kept;
    }
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(kept), records_.end());
  }

 private:
  std::vector<Record>& records_;
  std::vector<bool> removed_;
  bool any_removed_ = false;
  std::unordered_map<std::string, std::vector<std::size_t>> at_;
};

// The service id, "-", then the departure's hour (modulo 100) and minute, two digits each.
std::string tour_number(std::string_view service, float minutes) {
  // Cut towards zero and held in range while still floating-point.
  const auto m = static_cast<std::int64_t>(std::clamp(std::trunc(static_cast<double>(minutes)), 0.0, 1e15));
  return fmt::format("{}-{:02}{:02}", service, (m / 60) % 100, m % 60);
}

// The day set as the game's tour text: the set, 128 more with Sunday, and 768.
std::string days_text(ruvo_transit::routes::Days days) {
  return fmt::format("{}", unsigned{days} + ((days & 0x40U) != 0 ? 128U : 0U) + 768U);
}

class Merge {
 public:
  Merge(TimetableData& data, const ruvo_transit::TransitData& transit)
      : data_(data),
        stations_(transit.stations.stations),
        depots_(transit.depots.depots),
        stops_(data.busstops),
        trips_(data.trips),
        transit_trips_(data.transit_trips) {
    for (const Line& line : data.lines) map_lines_.insert(folded(line.name));
  }

  Report run(const ruvo_transit::routes::Routes& routes) {
    for (const Route& route : routes.routes) {
      if (map_lines_.contains(folded(route.id))) {
        report_.messages.push_back(fmt::format("{}: the map has a timetable line of that name", route.id));
        continue;
      }
      const SegmentIndex segments(route);
      for (const Service& service : route.services) merge_service(route, segments, service);
    }
    trips_.finish();
    transit_trips_.finish();
    return std::move(report_);
  }

 private:
  void merge_service(const Route& route, const SegmentIndex& segments, const Service& service);
  std::vector<TransitStop> transit_stops(const SegmentIndex& segments, const Service& service) const;
  Line& line_of(const Route& route);

  TimetableData& data_;
  FirstById<Station> stations_;
  FirstById<Depot> depots_;
  MapStops stops_;
  Replaceable<Trip> trips_;
  Replaceable<TransitTrip> transit_trips_;
  std::unordered_set<std::string> map_lines_;              // the map's own, folded, before the merge
  std::unordered_map<std::string, std::size_t> made_lines_;  // folded route id, place in `lines`
  Report report_;
};

std::vector<TransitStop> Merge::transit_stops(const SegmentIndex& segments, const Service& service) const {
  std::vector<TransitStop> out;
  for (const std::string& segment_id : service.segments) {
    const auto* segment = segments.find(segment_id);
    if (!segment) continue;
    for (const std::string& station_id : segment->stops()) {
      const Station* station = stations_.get(station_id);
      const auto stop = station ? stops_.find(*station) : std::nullopt;
      if (!stop) continue;
      if (!out.empty() && out.back().stop == *stop) {
        // The joint between two segments: one stop, at the later segment's speed.
        if (segment->speed) out.back().speed = segment->speed;
        continue;
      }
      out.push_back(TransitStop{station->pos, station->name, segment->speed, *stop, segment->dwell.value_or(30.0F)});
    }
  }
  return out;
}

Line& Merge::line_of(const Route& route) {
  // Map lines of this name were refused with the route, so only a line made here can match.
  const auto [at, added] = made_lines_.emplace(folded(route.id), data_.lines.size());
  if (added) {
    Line& line = data_.lines.emplace_back();
    line.name = route.id;
    line.user_allowed = true;
    ++report_.lines;
  }
  return data_.lines[at->second];
}

void Merge::merge_service(const Route& route, const SegmentIndex& segments, const Service& service) {
  const std::string label = fmt::format("{}/{}", route.id, service.id);
  const std::vector<std::string> stop_names = segments.service_stops(service);
  std::vector<std::int64_t> stop_ids;
  stop_ids.reserve(stop_names.size());
  for (const std::string& name : stop_names) {
    const Station* station = stations_.get(name);
    const auto stop = station ? stops_.find(*station) : std::nullopt;
    if (!stop) {
      report_.messages.push_back(fmt::format("{}: station {} is not a bus stop of the map", label, name));
      return;
    }
    stop_ids.push_back(*stop);
  }
  if (stop_ids.size() < 2) {
    report_.messages.push_back(fmt::format("{}: fewer than two stops", label));
    return;
  }
  bool cut = false;
  std::vector<float> times = departures(service, &cut);
  if (times.empty()) {
    report_.messages.push_back(fmt::format("{}: no departures", label));
    return;
  }
  if (cut) {
    report_.messages.push_back(
        fmt::format("{}: more than {} departures; the rest were left out", label, kMaxDepartures));
  }
  const Depot* depot = service.depot ? depots_.get(*service.depot) : nullptr;
  const std::string ai_group = depot && depot->ai_group ? *depot->ai_group : std::string();
  const ruvo_cfg::TransportMode mode = route.mode.value_or(ruvo_cfg::TransportMode::Bus);

  const std::string forward = fmt::format("{}_{}_out", route.id, service.id);
  const std::string back = fmt::format("{}_{}_back", route.id, service.id);
  const std::string pullout = forward + "_pullout";
  trips_.remove(forward);
  trips_.remove(back);

  std::vector<TransitStop> stops = transit_stops(segments, service);
  const Station* last = stations_.get(stop_names.back());
  Trip forward_trip = trip_for(forward, route, stop_ids, last ? last->name : stop_names.back());
  trips_.add(forward_trip);
  transit_trips_.remove(forward);
  transit_trips_.remove(back);
  TransitTrip forward_transit{std::nullopt, forward, stops, mode};
  transit_trips_.add(forward_transit);
  ++report_.trips;

  // A first segment id that names no segment counts as two-way.
  const auto* first_segment = service.segments.empty() ? nullptr : segments.find(service.segments.front());
  const bool returns = service.turn_back.kind == TurnBack::Reverse && !(first_segment && first_segment->oneway);
  if (returns) {
    const Station* first = stations_.get(stop_names.front());
    std::reverse(stop_ids.begin(), stop_ids.end());
    trips_.add(trip_for(back, route, std::move(stop_ids), first ? first->name : stop_names.front()));
    std::reverse(stops.begin(), stops.end());
    transit_trips_.add(TransitTrip{std::nullopt, back, std::move(stops), mode});
    ++report_.trips;
  }

  trips_.remove(pullout);
  transit_trips_.remove(pullout);
  const bool pulls_out = depot && !depot->gates.empty();
  if (pulls_out) {
    forward_trip.name = pullout;
    trips_.add(std::move(forward_trip));
    forward_transit.name = pullout;
    forward_transit.start = depot->gates.front();
    transit_trips_.add(std::move(forward_transit));
    ++report_.trips;
  }

  const std::size_t per_departure = returns ? 2 : 1;
  const std::size_t room = (kMaxTours - std::min(report_.tours, kMaxTours)) / per_departure;
  if (times.size() > room) {
    times.resize(room);
    report_.messages.push_back(
        fmt::format("{}: more than {} tours on the map in all; the rest were left out", label, kMaxTours));
  }
  Line& line = line_of(route);
  const std::string days = days_text(service.days);
  line.tours.reserve(line.tours.size() + times.size() * (returns ? 2 : 1));
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::string number = tour_number(service.id, times[i]);
    const std::string& first_trip = i == 0 && pulls_out ? pullout : forward;
    if (returns) {
      line.tours.push_back(Tour{number, ai_group, days, {TourTrip{first_trip, 0, times[i]}}});
      line.tours.push_back(Tour{std::move(number) + "r", ai_group, days, {TourTrip{back, 0, times[i]}}});
      report_.tours += 2;
    } else {
      line.tours.push_back(Tour{std::move(number), ai_group, days, {TourTrip{first_trip, 0, times[i]}}});
      ++report_.tours;
    }
  }
}

}  // namespace

std::vector<float> departures(const ruvo_transit::routes::Service& service, bool* cut) {
  std::vector<float> times;
  times.reserve(service.departures.size());
  for (const float t : service.departures) times.push_back(t / 60.0F);
  bool more = false;
  if (service.headway && *service.headway >= 10.0F) {
    // Each time is from + k x headway in 64 bits: a running sum in 32 bits
    // stops growing far enough out, and the count bounds a window of any size.
    const double headway = *service.headway;
    const double from = service.from.value_or(0.0F);
    const double end = service.to ? static_cast<double>(*service.to) + 0.5 : 86400.5;
    for (std::size_t k = 0;; ++k) {
      const double t = from + static_cast<double>(k) * headway;
      if (!(t <= end)) break;
      if (k == kMaxDepartures) {
        more = true;
        break;
      }
      times.push_back(static_cast<float>(t / 60.0));
    }
  }
  std::sort(times.begin(), times.end());
  std::size_t kept = 0;
  for (const float t : times) {
    if (kept > 0 && static_cast<double>(t) - static_cast<double>(times[kept - 1]) <= 0.001) continue;
    times[kept++] = t;
  }
  times.resize(kept);
  if (times.size() > kMaxDepartures) {
    times.resize(kMaxDepartures);
    more = true;
  }
  if (cut) *cut = more;
  return times;
}

std::optional<std::int64_t> stop_id(const TimetableData& data, const ruvo_transit::stations::Station& station) {
  if (station.object) {
    for (const BusStopEntry& stop : data.busstops) {
      if (stop.id == *station.object) return stop.id;
    }
  }
  const std::string_view name = ruvo_cfg::trim(station.name);
  const std::string_view id = ruvo_cfg::trim(station.id);
  for (const BusStopEntry& stop : data.busstops) {
    const std::string_view stop_name = ruvo_cfg::trim(stop.name);
    if (ruvo_cfg::equals_ascii_nocase(stop_name, name) || ruvo_cfg::equals_ascii_nocase(stop_name, id)) return stop.id;
  }
  return std::nullopt;
}

Trip trip_for(std::string name, const ruvo_transit::routes::Route& route, std::vector<std::int64_t> stops,
              std::string terminus) {
  Trip trip;
  trip.name = std::move(name);
  trip.terminus = std::move(terminus);
  trip.line = route.id;
  trip.stops = std::move(stops);
  return trip;
}

Report merge_transit(TimetableData& data, const ruvo_transit::TransitData& transit) {
  return Merge(data, transit).run(transit.routes);
}

}  // namespace ruvo_timetable::transit

namespace ruvo_timetable::detail {

void add_transport_routes(TimetableData& data, const fs::path& map_folder) {
  // The documents' issues are for their authors; the loader shows them nowhere.
  std::vector<ruvo_transit::Issue> issues;
  const ruvo_transit::TransitData transit = ruvo_transit::TransitData::load(map_folder, issues);
  if (transit.routes.routes.empty()) return;
  const transit::Report report = transit::merge_transit(data, transit);
  ruvo_cfg::log::info("ruvo_timetable", fmt::format("transport routes as timetable lines: {} lines, {} tours, {} trips",
                                                    report.lines, report.tours, report.trips));
  for (const std::string& message : report.messages) {
    ruvo_cfg::log::warn("ruvo_timetable", fmt::format("transport routes: {}", message));
  }
}

}  // namespace ruvo_timetable::detail
