// Line and trip records back into the game's text format, CR LF throughout.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "ruvo_timetable/timetable.hpp"
#include "ruvo_timetable/write.hpp"

namespace ruvo_timetable {

namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kTourRule = "------------------------------------";  // 36 dashes
constexpr std::string_view kSectionRule = ".........................";          // 25 dots

template <class Int>
void put_int(std::string& out, Int value) {
  // A 64-bit value needs at most 20 characters with its sign, so the buffer cannot run out and the
  // error code needs no check.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// Three decimals, fixed: 365.5 is "365.500".
void put_three_decimals(std::string& out, float value) {
  // The largest finite float has 39 digits before the point; with sign, point and three decimals
  // that makes 44, so 64 is enough for fixed notation.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 3);
  out.append(buf, result.ptr);
}

void put_line(std::string& out, std::string_view text) {
  out += text;
  out += kCrlf;
}

// The departure as whole seconds, halves away from zero, held within 64 bits.
std::int64_t departure_seconds(float departure) {
  // Widened before the multiplication, so that the product is not rounded to float precision:
  // 365.5 gives exactly 21930.
  const double s = std::round(static_cast<double>(departure) * 60.0);
  // NaN and values outside 64 bits are sorted out before the cast, which would be undefined for
  // them. -2^63 itself still fits, so the lower test is strict, while 2^63 is already one too
  // many.
  if (std::isnan(s)) return 0;
  if (s >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (s < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(s);
}

// "  Dep.: 6:5:30", a comment for people; readers skip it.
void put_departure_comment(std::string& out, float departure) {
  // For 365.5 the 21930 seconds split into 6, 365 % 60 = 5 and 30. The parts get no leading zeros.
  const std::int64_t s = departure_seconds(departure);
  out += "  Dep.: ";
  put_int(out, s / 3600);
  out += ':';
  put_int(out, (s / 60) % 60);
  out += ':';
  put_int(out, s % 60);
  out += kCrlf;
}

void put_banner(std::string& out, std::string_view kind) {
  put_line(out, "-----------------------");
  put_line(out, kind);
  put_line(out, "-----------------------");
  out += kCrlf;
  put_line(out, "Created with Kelvara");
  out += kCrlf;
}

void put_section(std::string& out, std::string_view title) {
  put_line(out, kSectionRule);
  out += "        ";
  put_line(out, title);
  put_line(out, kSectionRule);
  out += kCrlf;
}

bool breaks_line(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A text that holds a line break would be read back as more lines than it is,
// cutting the record apart, or even as keywords the player never wrote.
ruvo_cfg::Result<void> refuse_line_breaks(std::initializer_list<std::string_view> texts) {
  if (std::none_of(texts.begin(), texts.end(), breaks_line)) return {};
  return ruvo_cfg::fail("a text holds a line break, which the file cannot keep; it was not saved",
                        ruvo_cfg::ErrorKind::InvalidInput);
}

}  // namespace

// Tours and their trips go out in vector order. Nothing here looks for line breaks in the texts;
// save does that before it calls this, so a caller that writes the result itself must check them
// too.
std::string Line::to_text() const {
  std::string out;
  put_banner(out, "Time Table Line File");
  if (user_allowed) {
    put_line(out, "[userallowed]");
    out += kCrlf;
  }
  put_line(out, "[priority]");
  put_int(out, priority);
  out += kCrlf;
  for (const Tour& tour : tours) {
    put_line(out, kTourRule);
    out += kCrlf;
    put_line(out, "[newtour]");
    // The three values carry no keyword of their own and are told apart by position, so an empty
    // one must still put out its blank line.
    put_line(out, tour.number);
    put_line(out, tour.ai_group);
    put_line(out, tour.extra);
    out += kCrlf;
    put_line(out, kTourRule);
    out += kCrlf;
    for (const TourTrip& trip : tour.trips) {
      put_departure_comment(out, trip.departure);
      put_line(out, "[addtrip]");
      put_line(out, trip.trip);
      put_int(out, trip.profile);
      out += kCrlf;
      put_three_decimals(out, trip.departure);
      out += kCrlf;
      out += kCrlf;
    }
  }
  return out;
}

// Stops come out only as [station_typ2] blocks. The fields stations, train_reverse, man_arr_time
// and otherstopping have no output here, which is why save turns such a trip away instead of
// losing them.
std::string Trip::to_text() const {
  std::string out;
  put_banner(out, "Time Table Trip File");
  put_line(out, "[trip]");
  put_line(out, first_line);
  put_line(out, terminus);
  put_line(out, line);
  out += kCrlf;
  put_section(out, "Stations");
  for (const std::int64_t stop : stops) {
    put_line(out, "[station_typ2]");
    put_int(out, stop);
    out += kCrlf;
    out += kCrlf;
  }
  out += kCrlf;
  put_section(out, "Profiles");
  for (const TripProfile& profile : profiles) {
    put_line(out, "[profile]");
    put_line(out, profile.name);
    put_three_decimals(out, profile.minutes);
    out += kCrlf;
    out += kCrlf;
    // These blocks do not name their profile; standing after its [profile] block is all that ties
    // them to it, so they must go out before the next profile starts.
    for (const auto& [stop, minutes] : profile.man_dep_time) {
      put_line(out, "[profile_man_dep_time]");
      put_int(out, stop);
      out += kCrlf;
      put_three_decimals(out, minutes);
      out += kCrlf;
    }
  }
  return out;
}

// The texts are checked before anything is written, so a refused line leaves the file on disk as
// it was. write_text can still fail, for instance when no code page fits.
ruvo_cfg::Result<void> Line::save(const fs::path& path) const {
  for (const Tour& tour : tours) {
    if (auto refused = refuse_line_breaks({tour.number, tour.ai_group, tour.extra}); !refused) return refused;
    for (const TourTrip& trip : tour.trips) {
      if (auto refused = refuse_line_breaks({trip.trip}); !refused) return refused;
    }
  }
  return write_text(path, to_text());
}

ruvo_cfg::Result<void> Trip::save(const fs::path& path) const {
  // One such block in a single profile is enough to refuse the whole trip, since saving replaces
  // the file and would drop it.
  const bool unwritable = !stations.empty() || train_reverse || std::any_of(profiles.begin(), profiles.end(), [](const TripProfile& p) {
                            return !p.man_arr_time.empty() || !p.otherstopping.empty();
                          });
  if (unwritable) {
    return ruvo_cfg::fail("the trip has blocks the launcher cannot write back; it was not saved",
                          ruvo_cfg::ErrorKind::InvalidInput);
  }
  if (auto refused = refuse_line_breaks({first_line, terminus, line}); !refused) return refused;
  for (const TripProfile& profile : profiles) {
    if (auto refused = refuse_line_breaks({profile.name}); !refused) return refused;
  }
  return write_text(path, to_text());
}

}  // namespace ruvo_timetable
