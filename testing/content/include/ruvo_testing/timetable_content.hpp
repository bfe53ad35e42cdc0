// Writers of a map's timetable folder (TTData: lines with tours, trips with
// profiles and stations, bus stops, station links) and of HOF files with
// information-system trips, and a seeded generator of a large timetable. Like
// the other content writers: texts made here, no GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ruvo_testing::content {

namespace fs = std::filesystem;

struct TourTripSpec {
  std::string trip;
  std::int32_t profile = 0;
  double departure = 0;  // minutes after midnight
};

struct TourSpec {
  std::string number;
  std::string ai_group;
  std::string days = "1023";  // the day mask as written
  std::vector<TourTripSpec> trips;
};

// A line file "{name}.ttl".
struct LineSpec {
  std::string name;
  bool user_allowed = true;
  std::int32_t priority = 0;
  std::vector<TourSpec> tours;
};

struct ProfileSpec {
  std::string name;
  double minutes = 0;
};

// A trip file "{name}.ttp". `stations` become "[station_typ2]" entries;
// `raw_stations` "[station]" blocks (each padded to its eight lines).
struct TripSpec {
  std::string name;
  std::string terminus;
  std::string line;
  std::vector<std::int64_t> stations;
  std::vector<std::vector<std::string>> raw_stations;
  std::vector<ProfileSpec> profiles;
};

struct BusStopSpec {
  std::string name;
  std::int64_t id = 0;
};

struct LinkSpec {
  std::int64_t from = 0;
  std::int64_t to = 0;
  double length = 0;
};

struct TimetableSpec {
  std::vector<BusStopSpec> stops;  // Busstops.cfg, left out when empty
  std::vector<LinkSpec> links;     // StnLinks.cfg, left out when empty
  std::vector<TripSpec> trips;
  std::vector<LineSpec> lines;
};

std::string line_file_text(const LineSpec& l);
std::string trip_file_text(const TripSpec& t);
std::string busstops_text(const std::vector<BusStopSpec>& stops);
std::string stnlinks_text(const std::vector<LinkSpec>& links);
// Writes the files into `ttdata` (a map's or a Chrono scenario's "TTData").
void write_timetable(const fs::path& ttdata, const TimetableSpec& t);

// ---- HOF files ------------------------------------------------------------------

struct HofTerminusSpec {
  std::int32_t code = 0;
  std::string name;
  std::vector<std::string> strings;  // display texts; the count line takes the longest list
};

struct HofTripSpec {
  std::string code;  // route code, e.g. "2301"
  std::string route;
  std::string terminus_code;
  std::string line;
  std::vector<std::string> stops;
};

struct HofSpec {
  std::string name;
  std::vector<HofTerminusSpec> termini;
  std::vector<HofTripSpec> trips;
};

std::string hof_text(const HofSpec& h);
// Writes `path` (a "*.hof" file); answers it.
fs::path write_hof(const fs::path& path, const HofSpec& h);

// A HOF of `routes` information-system trips of line 100 with `stops` stops
// each, towards `termini` termini in turn ("Terminus 1", ...), stop names
// drawn from a pool of 4 x stops names ("Stop N"); the same seed gives the
// same text.
HofSpec generated_hof(std::size_t routes, std::size_t stops, std::size_t termini, unsigned seed);

// ---- a large timetable ------------------------------------------------------------

struct TimetableGeneration {
  std::size_t lines = 300;
  std::size_t tours = 1000;
  std::size_t trips = 5000;
  std::size_t stops = 2000;
  std::size_t stops_per_trip = 20;
  std::size_t chrono = 3;  // scenarios "Chrono/S0", ... each replacing a share of the trips and one line off
  unsigned seed = 1;
};

// The map folder's TTData, Holidays.txt and Chrono scenarios (active from
// 1980 to 2100); lines "1", "2", ..., tours spread over them, each tour
// driving trips of its line. The same seed gives the same bytes.
void generate_timetable(const fs::path& map_folder, const TimetableGeneration& g);

}  // namespace ruvo_testing::content
