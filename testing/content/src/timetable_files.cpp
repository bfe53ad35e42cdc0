/*
 * Turns timetable and HOF specs into the text of their files, and builds large specs from a seed.
 * The `_text` functions only return strings; `write_timetable` and `write_hof` put them on disk.
 * `generate_timetable` passes one random generator through the map's own timetable and then
 * through each Chrono scenario, so the order of draws decides the contents. `generated_hof` has a
 * generator of its own and returns a spec without writing it.
 */
#include <algorithm>
#include <random>

#include "ruvo_testing/content.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace ruvo_testing::content {

std::string line_file_text(const LineSpec& l) {
  std::string s;
  if (l.user_allowed) s += crlf({"[userallowed]"});
  s += crlf({"[priority]", num(std::int64_t{l.priority})});
  for (const TourSpec& tour : l.tours) {
    s += crlf({"[newtour]", tour.number, tour.ai_group, tour.days});
    for (const TourTripSpec& t : tour.trips) {
      s += crlf({"[addtrip]", t.trip, num(std::int64_t{t.profile}), num(t.departure)});
    }
  }
  return s;
}

// The stations given by id come before the raw ones, so the two kinds cannot be interleaved
// through one spec.
std::string trip_file_text(const TripSpec& t) {
  std::string s = crlf({"[trip]", "", t.terminus, t.line});
  for (const std::int64_t id : t.stations) s += crlf({"[station_typ2]", num(id)});
  for (const auto& raw : t.raw_stations) {
    std::vector<std::string> lines{"[station]"};
    lines.insert(lines.end(), raw.begin(), raw.end());
    // Forces the block to the tag plus eight values: three given values are followed by five empty
    // lines, and values past the eighth are dropped.
    lines.resize(9);
    s += crlf(lines);
  }
  for (const ProfileSpec& p : t.profiles) s += crlf({"[profile]", p.name, num(p.minutes)});
  return s;
}

std::string busstops_text(const std::vector<BusStopSpec>& stops) {
  std::string s;
  for (const BusStopSpec& b : stops) s += crlf({"[busstop]", b.name, "0", num(b.id), "0", "0", "0"});
  return s;
}

std::string stnlinks_text(const std::vector<LinkSpec>& links) {
  std::string s;
  for (const LinkSpec& l : links) {
    s += crlf({"[StnLink]", num(l.length), num(l.from), num(l.to), "0", "0", "0", "0", "0", "0"});
  }
  return s;
}

// Empty stop or link lists produce no file. Trip and line names become file names, so they must be
// unique within their kind and valid in a path.
void write_timetable(const fs::path& ttdata, const TimetableSpec& t) {
  fs::create_directories(ttdata);
  if (!t.stops.empty()) write_bytes(ttdata / "Busstops.cfg", busstops_text(t.stops));
  if (!t.links.empty()) write_bytes(ttdata / "StnLinks.cfg", stnlinks_text(t.links));
  for (const TripSpec& trip : t.trips) write_bytes(ttdata / (trip.name + ".ttp"), trip_file_text(trip));
  for (const LineSpec& line : t.lines) write_bytes(ttdata / (line.name + ".ttl"), line_file_text(line));
}

// The header states one string count for all termini, so the longest list has to be found before
// anything is written.
std::string hof_text(const HofSpec& h) {
  std::size_t count = 0;
  for (const auto& t : h.termini) count = std::max(count, t.strings.size());
  std::string s = crlf({"[name]", h.name, "stringcount_terminus", num(static_cast<std::int64_t>(count))});
  for (const auto& t : h.termini) {
    std::vector<std::string> lines{"[addterminus]", num(std::int64_t{t.code}), t.name};
    lines.insert(lines.end(), t.strings.begin(), t.strings.end());
    // Pads shorter lists with empty lines to the announced count: with lists of 2 and 4 strings,
    // the first gets two. Nothing is cut, as `count` is the maximum.
    lines.resize(3 + count);
    s += crlf(lines);
  }
  for (const auto& trip : h.trips) {
    s += crlf({"[infosystem_trip]", trip.code, trip.route, trip.terminus_code, trip.line});
    std::vector<std::string> lines{"[infosystem_busstop_list]", num(static_cast<std::int64_t>(trip.stops.size()))};
    lines.insert(lines.end(), trip.stops.begin(), trip.stops.end());
    s += crlf(lines);
  }
  return s;
}

fs::path write_hof(const fs::path& path, const HofSpec& h) {
  write_bytes(path, hof_text(h));
  return path;
}

HofSpec generated_hof(std::size_t routes, std::size_t stops, std::size_t termini, unsigned seed) {
  std::mt19937 random(seed);
  // Draws from four times as many stop names as a trip has stops: 20 stops give "Stop 0" to "Stop
  // 79", so trips share some and may repeat one. The minimum of 1 keeps the subtraction from
  // wrapping when `stops` is 0.
  std::uniform_int_distribution<std::size_t> pick(0, std::max<std::size_t>(1, 4 * stops) - 1);
  HofSpec h;
  h.name = "Generated";
  // At least one terminus is needed, because the trips below take their index modulo this number.
  termini = std::max<std::size_t>(termini, 1);
  for (std::size_t k = 0; k < termini; ++k) {
    const auto code = static_cast<std::int32_t>(k + 1);
    h.termini.push_back({code, "Terminus " + std::to_string(code), {"Terminus " + std::to_string(code)}});
  }
  for (std::size_t r = 0; r < routes; ++r) {
    // Codes run from 10000 to 10099 and repeat after 100 routes. With 3 termini, route 5 goes to 1
    // + 5 % 3 = 3, a code that the loop above has defined.
    HofTripSpec trip{std::to_string(10000 + r % 100), "100 -> Terminus " + std::to_string(1 + r % termini),
                     std::to_string(1 + r % termini), "100", {}};
    for (std::size_t s = 0; s < stops; ++s) trip.stops.push_back("Stop " + std::to_string(pick(random)));
    h.trips.push_back(std::move(trip));
  }
  return h;
}

namespace {

// Takes the generator by reference, so each call continues the sequence where the last one
// stopped; any added draw changes everything generated after it.
TimetableSpec generated_timetable(const TimetableGeneration& g, std::mt19937& random, const std::string& terminus_tag) {
  TimetableSpec t;
  for (std::size_t i = 0; i < g.stops; ++i) {
    t.stops.push_back({"Stop " + std::to_string(i), static_cast<std::int64_t>(1000 + i)});
  }
  std::uniform_int_distribution<std::size_t> stop_of(0, std::max<std::size_t>(g.stops, 1) - 1);
  std::uniform_int_distribution<int> length(80, 900);
  for (std::size_t i = 0; i < g.trips; ++i) {
    TripSpec trip;
    trip.name = "trip_" + std::to_string(i);
    trip.line = std::to_string(1 + i % std::max<std::size_t>(g.lines, 1));
    trip.terminus = terminus_tag + " " + std::to_string(i % 7);
    std::int64_t previous = -1;
    for (std::size_t s = 0; s < g.stops_per_trip; ++s) {
      const auto id = static_cast<std::int64_t>(1000 + stop_of(random));
      trip.stations.push_back(id);
      // Leaves out the first stop, which has no predecessor, and every third hop: six stops get
      // links into positions 1, 2, 4 and 5 but not 3. The timetable thus has both linked and
      // unlinked hops.
      if (previous >= 0 && (s % 3) != 0) t.links.push_back({previous, id, static_cast<double>(length(random))});
      previous = id;
    }
    trip.profiles = {{"normal", 20.0 + static_cast<double>(i % 30)}, {"rush", 30.0}};
    t.trips.push_back(std::move(trip));
  }
  for (std::size_t l = 0; l < g.lines; ++l) t.lines.push_back({std::to_string(l + 1), true, 0, {}});
  std::uniform_int_distribution<int> mask_of(0, 3);
  constexpr const char* kMasks[] = {"1023", "287", "800", "127"};
  for (std::size_t k = 0; k < g.tours && !t.lines.empty(); ++k) {
    TourSpec tour{std::to_string(k + 1), "Group " + std::to_string(k % 5), kMasks[mask_of(random)], {}};
    // Tours are dealt to the lines in turn; the loop condition rules out an empty list, which
    // would make this modulo invalid.
    const std::size_t line = k % t.lines.size();
    const std::size_t per_tour = std::max<std::size_t>(1, g.trips / std::max<std::size_t>(g.tours, 1));
    for (std::size_t j = 0; j < per_tour; ++j) {
      // Steps by the number of lines so that a tour takes trips of its own line, and later tours
      // of that line carry on where the earlier ended. With 3 lines and 2 trips per tour, tour
      // index 4 is on line index 1 and takes trips 7 and 10, both of line "2". Past the last trip
      // the index wraps, and lines still match only if the trip count is a multiple of the line
      // count.
      const std::size_t trip = (line + t.lines.size() * (k / t.lines.size() * per_tour + j)) % std::max<std::size_t>(g.trips, 1);
      // Alternates between the two profiles each trip has. Departures rise by 40 within a tour,
      // starting at 300 plus a shift by tour: tour index 4 departs at 304, then 344.
      tour.trips.push_back({"trip_" + std::to_string(trip), static_cast<std::int32_t>(j % 2),
                            300.0 + static_cast<double>(40 * j + k % 60)});
    }
    t.lines[line].tours.push_back(std::move(tour));
  }
  return t;
}

}  // namespace

void generate_timetable(const fs::path& map_folder, const TimetableGeneration& g) {
  std::mt19937 random(g.seed);
  write_timetable(map_folder / "TTData", generated_timetable(g, random, "Map"));
  write_bytes(map_folder / "Holidays.txt",
              holidays_text({{"20240101", "New Year"}, {"20241225", "Christmas"}},
                            {{"20240722", "20240830", "Summer"}}));
  // Each scenario switches off one line in rotation: with 3 lines, scenario 4 names line "2".
  for (std::size_t c = 0; c < g.chrono; ++c) {
    const fs::path folder = map_folder / "Chrono" / ("S" + std::to_string(c));
    write_bytes(folder / "Chrono.cfg",
                chrono_text({"19800101", "21001231", {std::to_string(1 + c % std::max<std::size_t>(g.lines, 1))}}));
    TimetableGeneration share = g;
    // Integer division, so a map with fewer than ten trips gets scenarios without trips.
    share.trips = g.trips / 10;
    share.tours = 0;
    share.lines = g.lines;
    TimetableSpec timetable = generated_timetable(share, random, "Scenario " + std::to_string(c));
    // The line count had to stay set while generating, since trips derive their line number from
    // it. Dropping the lines now means the scenario gets trip files but no line files.
    timetable.lines.clear();
    write_timetable(folder / "TTData", timetable);
  }
}

}  // namespace ruvo_testing::content
