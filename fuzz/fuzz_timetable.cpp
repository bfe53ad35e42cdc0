// Any bytes as each timetable file kind and as a car-use file: nothing fails,
// numbers stay finite, a track entry holds six or seven values, and a line or
// trip written out reads back with the same structure and texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_timetable/car_use.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace {

using namespace ruvo_timetable;
using ruvo_cfg::CfgFile;

void check(bool ok) {
  if (!ok) std::abort();
}

void line_round_trip(const Line& line) {
  const Line back = Line::parse(CfgFile::from_bytes("x.ttl", line.to_text()));
  check(back.priority == line.priority && back.user_allowed == line.user_allowed);
  check(back.tours.size() == line.tours.size());
  for (std::size_t i = 0; i < line.tours.size(); ++i) {
    const Tour& a = line.tours[i];
    const Tour& b = back.tours[i];
    check(a.number == b.number && a.ai_group == b.ai_group && a.extra == b.extra);
    check(a.trips.size() == b.trips.size());
    for (std::size_t k = 0; k < a.trips.size(); ++k) {
      check(a.trips[k].trip == b.trips[k].trip && a.trips[k].profile == b.trips[k].profile);
      check(std::isfinite(a.trips[k].departure));
    }
  }
}

void trip_round_trip(const Trip& trip) {
  const Trip back = Trip::parse(CfgFile::from_bytes("x.ttp", trip.to_text()));
  check(back.first_line == trip.first_line && back.terminus == trip.terminus && back.line == trip.line);
  check(back.stops == trip.stops);
  check(back.profiles.size() == trip.profiles.size());
  for (std::size_t i = 0; i < trip.profiles.size(); ++i) {
    check(back.profiles[i].name == trip.profiles[i].name);
    check(back.profiles[i].man_dep_time.size() == trip.profiles[i].man_dep_time.size());
    check(std::isfinite(trip.profiles[i].minutes));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CfgFile file = CfgFile::from_bytes("maps/M/TTData/x.ttp", bytes);

  line_round_trip(Line::parse(file));
  trip_round_trip(Trip::parse(file));
  for (const TrackEntry& e : Track::parse(file).entries) check(e.values.size() == 6 || e.values.size() == 7);
  (void)parse_busstops(file);
  (void)parse_stnlinks(file);
  const CarUse rule = CarUse::parse(file);
  if (rule.types_prefered) check(std::isfinite(rule.types_prefered->factor));

  // Every byte of a windows page decodes to a character that encodes back to it.
  for (const auto page : {ruvo_cfg::CodePage::Windows1250, ruvo_cfg::CodePage::Windows1251,
                          ruvo_cfg::CodePage::Windows1252}) {
    const auto back = ruvo_cfg::codepage::encode(page, ruvo_cfg::codepage::decode_as(page, bytes));
    check(back.has_value() && *back == bytes);
  }
  return 0;
}
