// The five timetable file kinds, one keyword table each. Every keyword takes a
// fixed count of value lines whatever they hold, so a block cut short swallows
// the next keyword as a value; that is how the game reads these files too.
#include <string_view>

#include "file_names.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace ruvo_timetable {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;
using ruvo_cfg::Result;

namespace {

template <std::size_t N>
void read_values(CfgReader& r, std::array<double, N>& values) {
  for (double& v : values) v = r.f64();
}

// The line after a track entry's six values is its seventh only when it is a
// plain value: present, not blank, no keyword, no label ending in a colon.
bool seventh_track_value_follows(const CfgReader& r) {
  const ruvo_cfg::Lines& lines = r.file->lines;
  if (r.pos >= lines.size()) return false;
  const std::string_view line = lines[r.pos];
  const std::string_view trimmed = ruvo_cfg::trim(line);
  if (trimmed.empty() || trimmed.back() == ':') return false;
  return !ruvo_cfg::keyword_with(ruvo_cfg::trim_end(line), ruvo_cfg::KeywordMode::Plain).has_value();
}

}  // namespace

std::vector<BusStopEntry> parse_busstops(const CfgFile& file) {
  std::vector<BusStopEntry> out;
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    if (*keyword != "busstop") continue;
    BusStopEntry& stop = out.emplace_back();
    stop.name = r.str();
    stop.number = r.i32();
    stop.id = r.i64();
    read_values(r, stop.values);
  }
  return out;
}

std::vector<StnLink> parse_stnlinks(const CfgFile& file) {
  std::vector<StnLink> out;
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    if (*keyword == "stnlink") {
      StnLink& link = out.emplace_back();
      link.length = r.f64();
      link.from = r.i64();
      link.to = r.i64();
      read_values(r, link.values);
    } else if (*keyword == "stnlink_entry") {
      StnLinkEntry entry;
      read_values(r, entry.values);
      if (!out.empty()) out.back().entries.push_back(entry);
    }
  }
  return out;
}

Trip Trip::parse(const CfgFile& file) {
  Trip trip;
  trip.path = file.path;
  trip.name = detail::path_stem_text(file.path);
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    const std::string_view k = *keyword;
    if (k == "trip") {
      trip.first_line = r.word();
      trip.terminus = r.word();
      trip.line = r.word();
    } else if (k == "station") {
      std::array<std::string, 8>& station = trip.stations.emplace_back();
      for (std::string& text : station) text = r.str();
    } else if (k == "station_typ2") {
      trip.stops.push_back(r.i64());
    } else if (k == "profile") {
      TripProfile& profile = trip.profiles.emplace_back();
      profile.name = r.str();
      profile.minutes = r.f32();
    } else if (k == "profile_man_arr_time" || k == "profile_man_dep_time") {
      const std::int32_t stop = r.i32();
      const float minutes = r.f32();
      if (trip.profiles.empty()) continue;
      TripProfile& last = trip.profiles.back();
      (k == "profile_man_arr_time" ? last.man_arr_time : last.man_dep_time).emplace_back(stop, minutes);
    } else if (k == "profile_otherstopping") {
      const std::int32_t first = r.i32();
      const std::int32_t second = r.i32();
      if (!trip.profiles.empty()) trip.profiles.back().otherstopping.emplace_back(first, second);
    } else if (k == "trainreverse") {
      trip.train_reverse = true;
    }
  }
  return trip;
}

Result<Trip> Trip::load(const fs::path& path) {
  Result<CfgFile> file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

bool Trip::is_named(std::string_view text) const {
  return ruvo_cfg::equals_ascii_nocase(ruvo_cfg::trim(name), ruvo_cfg::trim(text));
}

Line Line::parse(const CfgFile& file) {
  Line line;
  line.path = file.path;
  line.name = detail::path_stem_text(file.path);
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    const std::string_view k = *keyword;
    if (k == "userallowed") {
      line.user_allowed = true;
    } else if (k == "priority") {
      line.priority = r.i32();
    } else if (k == "newtour") {
      Tour& tour = line.tours.emplace_back();
      tour.number = r.str();
      tour.ai_group = r.str();
      tour.extra = r.str();
    } else if (k == "addtrip") {
      TourTrip trip;
      trip.trip = r.str();
      trip.profile = r.i32();
      trip.departure = r.f32();
      if (!line.tours.empty()) line.tours.back().trips.push_back(std::move(trip));
    }
  }
  return line;
}

Result<Line> Line::load(const fs::path& path) {
  Result<CfgFile> file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

Track Track::parse(const CfgFile& file) {
  Track track;
  track.path = file.path;
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    if (*keyword != "track_entry") continue;
    TrackEntry& entry = track.entries.emplace_back();
    entry.values.reserve(7);
    for (int i = 0; i < 6; ++i) entry.values.push_back(r.f64());
    if (seventh_track_value_follows(r)) entry.values.push_back(r.f64());
  }
  return track;
}

Result<Track> Track::load(const fs::path& path) {
  Result<CfgFile> file = CfgFile::read(path);
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  return parse(*file);
}

}  // namespace ruvo_timetable
