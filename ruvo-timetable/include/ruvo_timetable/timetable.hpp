// A map's timetable: the records of its TTData folder (bus stops, station
// links, trips, tracks, lines), the parsers that read one file into them, and
// the loads that read a whole folder, overlaid by the Chrono scenarios of a date.
// Everything runs on the caller's thread and nothing is cached.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_timetable/transit_trip.hpp"

namespace ruvo_timetable {

namespace fs = std::filesystem;

// One "[busstop]" block of Busstops.cfg. A stop is referred to by `id`; the pair
// (id, number) is its identity when folders are merged.
struct BusStopEntry {
  std::string name;
  std::int32_t number = 0;
  std::int64_t id = 0;
  std::array<double, 3> values{};  // kept as read; nothing here interprets them

  friend bool operator==(const BusStopEntry&, const BusStopEntry&) = default;
};

// One "[StnLink_entry]" block.
struct StnLinkEntry {
  std::array<double, 7> values{};

  friend bool operator==(const StnLinkEntry&, const StnLinkEntry&) = default;
};

// One "[StnLink]" block of StnLinks.cfg with the entries that follow it; the
// pair (from, to) is its identity when folders are merged.
struct StnLink {
  double length = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::array<double, 6> values{};
  std::vector<StnLinkEntry> entries;

  friend bool operator==(const StnLink&, const StnLink&) = default;
};

// One "[profile]" block and the profile lines after it.
struct TripProfile {
  std::string name;
  float minutes = 0;  // running time
  std::vector<std::pair<std::int32_t, float>> man_arr_time;
  std::vector<std::pair<std::int32_t, float>> man_dep_time;
  std::vector<std::pair<std::int32_t, std::int32_t>> otherstopping;

  friend bool operator==(const TripProfile&, const TripProfile&) = default;
};

// One trip file (.ttp). A trip is referred to by its file's name.
struct Trip {
  fs::path path;
  std::string name;        // the file stem, bytes that are not UTF-8 as U+FFFD
  std::string first_line;  // kept and written back; trips made here leave it empty
  std::string terminus;
  std::string line;
  std::vector<std::int64_t> stops;                  // "[station_typ2]" ids
  std::vector<std::array<std::string, 8>> stations;  // "[station]" blocks, kept as read
  std::vector<TripProfile> profiles;
  bool train_reverse = false;

  // Reads through the layered file access; a read failure is the file's CfgError.
  // By value: a map's load makes a path for each of its thousands of trips.
  static ruvo_cfg::Result<Trip> load(fs::path path);
  // Never fails.
  static Trip parse(const ruvo_cfg::CfgFile& file);

  // Whether `text` names this trip: both trimmed, ASCII letters in any case.
  [[nodiscard]] bool is_named(std::string_view text) const;

  // The trip file's text (CR LF line ends). Writes neither the "[station]"
  // blocks, nor the arrival and other-stopping pairs, nor "[trainreverse]".
  [[nodiscard]] std::string to_text() const;
  // Writes `to_text` with write_text. A trip holding what `to_text` leaves out
  // is refused and nothing is written, so that a save never drops blocks.
  [[nodiscard]] ruvo_cfg::Result<void> save(const fs::path& path) const;

  friend bool operator==(const Trip&, const Trip&) = default;
};

// One "[addtrip]" block.
struct TourTrip {
  std::string trip;  // matched with Trip::is_named
  std::int32_t profile = 0;
  float departure = 0;  // minutes after midnight; fractions are seconds

  friend bool operator==(const TourTrip&, const TourTrip&) = default;
};

// One "[newtour]" block and its trips.
struct Tour {
  std::string number;
  std::string ai_group;
  std::string extra;  // kept and written back
  std::vector<TourTrip> trips;

  friend bool operator==(const Tour&, const Tour&) = default;
};

// One line file (.ttl). A line is referred to by its file's name.
struct Line {
  fs::path path;
  std::string name;  // the file stem, bytes that are not UTF-8 as U+FFFD
  std::vector<Tour> tours;
  std::int32_t priority = 0;
  bool user_allowed = false;

  static ruvo_cfg::Result<Line> load(const fs::path& path);
  static Line parse(const ruvo_cfg::CfgFile& file);

  [[nodiscard]] std::string to_text() const;
  [[nodiscard]] ruvo_cfg::Result<void> save(const fs::path& path) const;

  friend bool operator==(const Line&, const Line&) = default;
};

// One "[track_entry]" block: six or seven values, kept as read.
struct TrackEntry {
  std::vector<double> values;

  friend bool operator==(const TrackEntry&, const TrackEntry&) = default;
};

// One track file (.ttr).
struct Track {
  fs::path path;
  std::vector<TrackEntry> entries;

  static ruvo_cfg::Result<Track> load(const fs::path& path);
  // The parse of `load`, for text already read; never fails.
  static Track parse(const ruvo_cfg::CfgFile& file);

  friend bool operator==(const Track&, const Track&) = default;
};

std::vector<BusStopEntry> parse_busstops(const ruvo_cfg::CfgFile& file);
std::vector<StnLink> parse_stnlinks(const ruvo_cfg::CfgFile& file);

// A line that a Chrono scenario switches off: (line name, scenario folder), as
// the map's Chrono reader lists them.
using DeactivatedLine = std::pair<std::string, fs::path>;

// The timetable of one map.
struct TimetableData {
  std::vector<BusStopEntry> busstops;
  std::vector<StnLink> stnlinks;
  std::vector<Trip> trips;
  std::vector<Track> tracks;
  std::vector<Line> lines;
  // "{path}: {reason}" for each trip, track or line file that could not be read.
  std::vector<std::string> errors;
  // The trips the map's transport routes add (transit.hpp); empty otherwise.
  std::vector<transit::TransitTrip> transit_trips;

  // Lays one TTData folder over `data`: bus stops keep their first occurrence;
  // links, trips, tracks and (with `with_lines`) lines of a known identity
  // replace the old record in place, new ones are appended. Never fails.
  static void merge_dir(TimetableData& data, const fs::path& folder, bool with_lines);
  // The map folder's TTData as it is on disk.
  static TimetableData load(const fs::path& map_folder);
  // The timetable as it runs on a date: the map's TTData overlaid by the TTData
  // of each Chrono scenario folder in `chrono` (later ones win), with the lines
  // that `deactivated` switches off left out, and last the lines, tours and
  // trips of the map's transport routes. Never fails.
  static TimetableData load_with_chrono(const fs::path& map_folder, const std::vector<fs::path>& chrono,
                                        const std::vector<DeactivatedLine>& deactivated);
};

}  // namespace ruvo_timetable
