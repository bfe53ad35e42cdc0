// The five timetable file kinds, one keyword table each. Every keyword takes a
// fixed count of value lines whatever they hold, so a block cut short swallows
// the next keyword as a value; that is how the game reads these files too.
#include <string_view>

#include "file_names.hpp"
#include "ruvo_cfg/name_table.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace ruvo_timetable {

using ruvo_cfg::CfgFile;
using ruvo_cfg::CfgReader;
using ruvo_cfg::Result;

namespace {

// The array's size sets how many value lines are consumed, so resizing a record's `values` also
// changes where the reader stands afterwards.
template <std::size_t N>
void read_values(CfgReader& r, std::array<double, N>& values) {
  for (double& v : values) v = r.f64();
}

// The line after a track entry's six values is its seventh only when it is a
// plain value: present, not blank, no keyword, no label ending in a colon.
bool seventh_track_value_follows(const CfgReader& r) {
  // Peeks at the reader's position without moving it, so a refused line is still there for the
  // next keyword search.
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
    // The record is added before its values are read, so a block cut short still leaves an entry.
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
      // The values are read before checking for a link to hold them, so an entry ahead of the
      // first link is consumed and dropped. Otherwise it belongs to the latest link.
      StnLinkEntry entry;
      read_values(r, entry.values);
      if (!out.empty()) out.back().entries.push_back(entry);
    }
  }
  return out;
}

namespace {

// A new trip keyword needs a value here, a row in `kTripKeys` (whose size is spelled out) and a
// case in the switch; a keyword without a row is skipped.
enum class TripKey : std::uint8_t { Trip, Station, StationTyp2, Profile, ArrTime, DepTime, OtherStopping, TrainReverse };

// Every keyword line of every trip file is looked up here.
constexpr ruvo_cfg::NameTable<TripKey, 8> kTripKeys({
    {"trip", TripKey::Trip},
    {"station", TripKey::Station},
    {"station_typ2", TripKey::StationTyp2},
    {"profile", TripKey::Profile},
    {"profile_man_arr_time", TripKey::ArrTime},
    {"profile_man_dep_time", TripKey::DepTime},
    {"profile_otherstopping", TripKey::OtherStopping},
    {"trainreverse", TripKey::TrainReverse},
});

// All of a trip but its path, which a load moves in rather than copies.
Trip trip_without_path(const CfgFile& file) {
  Trip trip;
  // The name comes from the file name, not from the contents: "12_out.ttp" gives "12_out".
  trip.name = detail::path_stem_text(file.path);
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    const TripKey* key = kTripKeys.find(*keyword);
    if (key == nullptr) continue;
    switch (*key) {
      case TripKey::Trip:
        // Three lines in fixed order; a second trip block overwrites the first.
        trip.first_line = r.word();
        trip.terminus = r.word();
        trip.line = r.word();
        break;
      case TripKey::Station: {
        // Each block fills all eight texts, one line apiece.
        std::array<std::string, 8>& station = trip.stations.emplace_back();
        for (std::string& text : station) text = r.str();
        break;
      }
      // These ids go to a list of their own, so their order relative to `station` blocks is not
      // kept.
      case TripKey::StationTyp2: trip.stops.push_back(r.i64()); break;
      case TripKey::Profile: {
        TripProfile& profile = trip.profiles.emplace_back();
        profile.name = r.str();
        profile.minutes = r.f32();
        break;
      }
      case TripKey::ArrTime:
      case TripKey::DepTime: {
        // Both lines are read before the check for a profile, so the reader moves on equally when
        // there is none. With one, the lines "3" and "4.5" append (3, 4.5) to the latest profile's
        // list for this keyword.
        const std::int32_t stop = r.i32();
        const float minutes = r.f32();
        if (trip.profiles.empty()) break;
        TripProfile& last = trip.profiles.back();
        (*key == TripKey::ArrTime ? last.man_arr_time : last.man_dep_time).emplace_back(stop, minutes);
        break;
      }
      case TripKey::OtherStopping: {
        const std::int32_t first = r.i32();
        const std::int32_t second = r.i32();
        // Like the manual times, the pair belongs to the latest profile and is dropped when none
        // has begun.
        if (!trip.profiles.empty()) trip.profiles.back().otherstopping.emplace_back(first, second);
        break;
      }
      case TripKey::TrainReverse: trip.train_reverse = true; break;
    }
  }
  return trip;
}

}  // namespace

Trip Trip::parse(const CfgFile& file) {
  Trip trip = trip_without_path(file);
  // The file is only borrowed here, so its path is copied.
  trip.path = file.path;
  return trip;
}

Result<Trip> Trip::load(fs::path path) {
  Result<CfgFile> file = CfgFile::read(std::move(path));
  if (!file) return ruvo_cfg::fail(std::move(file.error()));
  // Must run before the next line: the trip's name is taken from `file->path`, which is then moved
  // away.
  Trip trip = trip_without_path(*file);
  trip.path = std::move(file->path);
  return trip;
}

// Compares trimmed texts, ignoring case for ASCII letters only, so " 12_Out " matches "12_out".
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
      // A bare flag: the keyword's presence is enough and no value line is taken.
      line.user_allowed = true;
    } else if (k == "priority") {
      line.priority = r.i32();
    } else if (k == "newtour") {
      // Opens the tour that the following `addtrip` blocks fill, so the order of blocks in the
      // file decides which tour a trip joins.
      Tour& tour = line.tours.emplace_back();
      tour.number = r.str();
      tour.ai_group = r.str();
      tour.extra = r.str();
    } else if (k == "addtrip") {
      // Read in full before looking for a tour, so a trip ahead of the first `newtour` uses up its
      // three lines and is dropped.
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
  // A track has no name field set here; the folder merge identifies it by this path's stem.
  track.path = file.path;
  CfgReader r(file);
  while (const auto keyword = r.next_keyword_view()) {
    if (*keyword != "track_entry") continue;
    TrackEntry& entry = track.entries.emplace_back();
    entry.values.reserve(7);
    // Six values are taken whatever the lines hold and the seventh only after a peek, because
    // reading it blindly would swallow the next `track_entry` keyword. Users of `values` therefore
    // meet a size of six or seven.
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
