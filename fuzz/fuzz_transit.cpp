// Any text as every transport document: no crash, every issue on line 0 or on
// a line the text has, records and issues in file order, every number finite,
// and the id checks (a table of folded ids) answering what a plain scan of the
// records in file order answers. The same text's routes, stations and depots
// are then merged into a timetable whose bus stops the stations name: every
// service keeps at most its cap of departures, and the merge's tables give the
// answers of the plain lookups.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/electric.hpp"
#include "ruvo_transit/infra.hpp"
#include "ruvo_transit/routes.hpp"
#include "ruvo_transit/stations.hpp"
#include "ruvo_transit/transit_data.hpp"
#include "ruvo_timetable/transit.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void require_finite(std::optional<float> v) { require(!v || std::isfinite(*v)); }

// Lines end at each line feed; a last line without one counts when it is not empty.
std::size_t line_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

void check_issues(const std::vector<ruvo_transit::Issue>& issues, std::size_t lines) {
  for (const auto& i : issues) require(i.line <= lines && !i.file.empty() && !i.message.empty());
}

void check_blocks(const std::vector<ruvo_transit::doc::Block>& blocks, std::size_t lines) {
  std::size_t last = 0;
  for (const auto& b : blocks) {
    require(b.line > last && b.line <= lines);
    last = b.line;
    for (const auto& e : b.entries) {
      require(e.line > last && e.line <= lines);
      last = e.line;
    }
    for (const char* key : {"speed", "length", "dwell", "x", "pos"}) {
      require_finite(b.f32(key));
      require_finite(b.speed(key));
      require_finite(b.metres(key));
      require_finite(b.seconds(key));
      if (const auto p = b.vec3(key)) require(std::isfinite((*p)[0]) && std::isfinite((*p)[1]) && std::isfinite((*p)[2]));
    }
  }
}

// Errors (or, with `errors` false, warnings) of one file with one of the starts
// and the ending; other issues may quote any text, so the ending alone would not do.
std::size_t count_issues(const std::vector<ruvo_transit::Issue>& issues, std::string_view file,
                         std::initializer_list<std::string_view> starts, std::string_view ending,
                         bool errors = true) {
  std::size_t n = 0;
  for (const auto& i : issues) {
    const std::string_view m = i.message;
    bool start = false;
    for (std::string_view s : starts) start = start || m.starts_with(s);
    n += i.error == errors && i.file == file && start && m.ends_with(ending);
  }
  return n;
}

// Records whose id an earlier record already has, by a plain scan.
template <class Record>
std::size_t repeated_ids(const std::vector<Record>& records) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].id.empty()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (ruvo_cfg::equals_ascii_nocase(records[j].id, records[i].id)) {
        ++n;
        break;
      }
    }
  }
  return n;
}

template <class Record>
bool has_id(const std::vector<Record>& records, std::string_view id) {
  for (const auto& r : records) {
    if (ruvo_cfg::equals_ascii_nocase(r.id, id)) return true;
  }
  return false;
}

std::size_t missing_blocks(const ruvo_transit::infra::Signals& s) {
  std::size_t n = 0;
  for (const auto& g : s.signals) n += g.block && !has_id(s.blocks, *g.block);
  for (const auto& k : s.blocks) {
    for (const auto& next : k.next) n += !has_id(s.blocks, next);
  }
  return n;
}

std::size_t missing_sections(const ruvo_transit::electric::Electrification& e) {
  std::size_t n = 0;
  for (const auto& s : e.spans) n += e.section(s.section) == nullptr;
  for (const auto& g : e.gaps) {
    for (const auto& id : g.between) n += e.section(id) == nullptr;
  }
  return n;
}

// Station issues by a plain scan: repeated station ids, repeated platform ids
// within a station, hubs that `Stations::get` does not find.
std::size_t station_id_issues(const ruvo_transit::stations::Stations& s) {
  std::size_t n = repeated_ids(s.stations);
  for (const auto& station : s.stations) {
    for (std::size_t i = 0; i < station.platforms.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (ruvo_cfg::equals_ascii_nocase(station.platforms[j].id, station.platforms[i].id)) {
          ++n;
          break;
        }
      }
    }
    for (const auto& hub : station.hubs) n += s.get(hub) == nullptr;
  }
  return n;
}

void check_routes(const ruvo_transit::routes::Routes& routes) {
  for (const auto& route : routes.routes) {
    const ruvo_transit::routes::SegmentIndex index(route);
    for (const auto& segment : route.segments) {
      require(index.find(segment.id) == route.segment(segment.id));
      const auto stops = segment.stops();
      const auto stations = segment.stations();
      require(stops.size() >= 2 && stops.front() == stations.front() && stops.back() == stations.back());
    }
    for (const auto& service : route.services) {
      require(service.days <= 127);
      for (float t : service.departures) require(std::isfinite(t) && t >= 0);
      require(index.service_stops(service) == route.service_stops(service));
      bool cut = false;
      const auto times = ruvo_timetable::transit::departures(service, &cut);
      require(times.size() <= ruvo_timetable::transit::kMaxDepartures);
      for (std::size_t i = 1; i < times.size(); ++i) require(times[i] - times[i - 1] > 0.001F);
    }
  }
}

// The merge into a timetable with a bus stop for every other station (by name),
// checked against the plain lookups.
void check_merge(ruvo_transit::TransitData transit) {
  using namespace ruvo_timetable;  // NOLINT: the records the merge makes
  std::size_t services = 0;
  for (const auto& route : transit.routes.routes) services += route.services.size();
  if (services > 16) return;  // each may give 20,000 tours: keep runs short
  TimetableData data;
  for (std::size_t i = 0; i < transit.stations.stations.size() && i < 64; i += 2) {
    data.busstops.push_back(BusStopEntry{transit.stations.stations[i].name, 0, static_cast<std::int64_t>(i), {}});
  }
  const transit::Report report = transit::merge_transit(data, transit);
  std::size_t tours = 0;
  for (const auto& line : data.lines) tours += line.tours.size();
  require(report.tours == tours && report.lines == data.lines.size() && report.trips >= data.trips.size());
  require(data.trips.size() == data.transit_trips.size());
  for (std::size_t i = 0; i < data.trips.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) require(data.trips[j].name != data.trips[i].name);
    bool has_transit_trip = false;
    for (const auto& t : data.transit_trips) has_transit_trip = has_transit_trip || t.name == data.trips[i].name;
    require(has_transit_trip);
  }
  // Every forward trip's stops are what the plain lookups give for the stops of
  // a service of its name (a later service of the same name replaces an earlier one).
  for (const auto& trip : data.trips) {
    if (!trip.name.ends_with("_out")) continue;
    bool found = false;
    for (const auto& route : transit.routes.routes) {
      for (const auto& service : route.services) {
        if (found || route.id + "_" + service.id + "_out" != trip.name) continue;
        std::vector<std::int64_t> ids;
        for (const auto& stop : route.service_stops(service)) {
          const auto* station = transit.stations.get(stop);
          const auto id = station ? transit::stop_id(data, *station) : std::nullopt;
          if (id) ids.push_back(*id);
        }
        found = ids == trip.stops;
      }
    }
    require(found);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ruvo_transit;  // NOLINT: the parsers under test
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = line_count(text);

  Issues syntax("any.cfg");
  check_blocks(doc::parse(text, syntax), lines);
  for (const auto& i : syntax.issues) require(i.line >= 1);
  check_issues(syntax.issues, lines);

  std::vector<Issue> issues;
  const auto network = infra::Network::parse(text, "network.cfg", issues);
  const auto switches = infra::Switches::parse(text, "switches.cfg", issues);
  const auto depots = infra::Depots::parse(text, "depots.cfg", issues);
  const auto signals = infra::Signals::parse(text, "signals.cfg", issues);
  const auto catenary = electric::Electrification::parse(text, "catenary.cfg", false, issues);
  const auto third_rail = electric::Electrification::parse(text, "thirdrail.cfg", true, issues);
  check_issues(issues, lines);
  for (const auto& s : switches.switches) require(s.branches >= 2 && s.branches <= 8 && s.straight_path <= 255);
  for (const auto& d : depots.depots) require(d.capacity <= 2147483647U);
  for (const auto* e : {&catenary, &third_rail}) require(e->wires == 1 || e->wires == 2);
  (void)network;
  const auto routes = routes::Routes::parse(text, "routes.cfg", issues);
  const auto stations = stations::Stations::parse(text, "stations.cfg", issues);
  check_issues(issues, lines);
  check_routes(routes);
  require(count_issues(issues, "stations.cfg", {"station id ", "station "}, " is used twice") +
              count_issues(issues, "stations.cfg", {"station "}, " is not a station of this file", false) ==
          station_id_issues(stations));
  require(count_issues(issues, "switches.cfg", {"switch id "}, " is used twice") == repeated_ids(switches.switches));
  require(count_issues(issues, "depots.cfg", {"depot id "}, " is used twice") == repeated_ids(depots.depots));
  require(count_issues(issues, "signals.cfg", {"signal id ", "block id "}, " is used twice") ==
          repeated_ids(signals.signals) + repeated_ids(signals.blocks));
  require(count_issues(issues, "signals.cfg", {"signal ", "block "}, " does not exist") == missing_blocks(signals));
  require(count_issues(issues, "catenary.cfg", {"section id "}, " is used twice") == repeated_ids(catenary.sections));
  require(count_issues(issues, "catenary.cfg", {"span: section ", "break: section "}, " does not exist") ==
          missing_sections(catenary));
  require(count_issues(issues, "thirdrail.cfg", {"span: section ", "break: section "}, " does not exist") ==
          missing_sections(third_rail));

  // The readers on the whole text, as a value would reach them.
  for (auto read : {doc::num, doc::parse_speed, doc::parse_length, doc::parse_duration, doc::parse_clock}) {
    require_finite(read(text));
  }
  (void)doc::flag(text);
  (void)doc::split_list(text, false);
  (void)doc::split_list(text, true);
  (void)routes::parse_days(text);

  TransitData transit;
  transit.routes = routes;
  transit.stations = stations;
  transit.depots = depots;
  check_merge(std::move(transit));
  return 0;
}
