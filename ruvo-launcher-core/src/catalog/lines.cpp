/*
 * Lists the lines of a map with their tours, trips and service days as seen from one date. The map
 * path and the date are checked first, then the timetable is loaded together with the chrono
 * folders active on that date. One date table and one timetable index are built and shared by all
 * lines, whose entries grow from trips to tours to the line before the lines are sorted by name.
 * The index points into the loaded timetable, so that data must stay unchanged until the lines are
 * built.
 */
#include "ruvo_launcher_lib/catalog/lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <limits>
#include <optional>
#include <unordered_set>

#include "catalog/line_trips.hpp"
#include "catalog/listing.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/catalog/date_codes.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/merged.hpp"
#include "ruvo_map/chrono.hpp"

namespace ruvo_launcher_lib {

namespace fs = std::filesystem;
using ruvo_timetable::TimetableData;

namespace service_days {

// Text that is not one whole 32-bit number means every day, so a tour with an empty or unreadable
// field still runs. " +5 " gives 5 and "-5" gives -5, while "+-5", "5a" and a number out of range
// give kEveryDay.
std::int32_t mask_of(std::string_view text) {
  std::string_view t = ruvo_cfg::trim(text);
  // from_chars takes a minus but no plus, so the plus is removed by hand.
  if (t.starts_with('+')) t.remove_prefix(1);
  // One sign at most: after a "+" no other may follow.
  if (t.size() != ruvo_cfg::trim(text).size() && (t.starts_with('+') || t.starts_with('-'))) return kEveryDay;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || t.starts_with('+') || ec != std::errc() || end != t.data() + t.size()) return kEveryDay;
  return v;
}

// Gives a date two bits, one for the day and one for school. A holiday has kHolidays in place of
// its weekday bit, never both. The ranges of school holidays include their first and last day.
std::int32_t date_bits(const ruvo_map::calendar::Calendar& calendar, std::int64_t code) {
  const bool holiday = std::any_of(calendar.holidays.begin(), calendar.holidays.end(),
                                   [&](const auto& h) { return h.day == code; });
  const bool school_holidays = std::any_of(calendar.ranges.begin(), calendar.ranges.end(),
                                           [&](const auto& r) { return r.from <= code && code <= r.to; });
  const std::int32_t day = holiday ? kHolidays : (1 << date_codes::weekday(code));
  return day | (school_holidays ? kSchoolHolidays : kSchoolDays);
}

// The low seven bits are the week with Monday as bit 0, so 31 = 1 + 2 + 4 + 8 + 16 is Monday to
// Friday. That week with kHolidays and kSchoolDays, but not kSchoolHolidays, reads "Mon-Fri &
// holidays, school days".
std::string day_words(std::int32_t mask) {
  std::string text;
  const std::int32_t week = mask & 127;
  bool every_day = false;
  switch (week) {
    case 0: break;
    case 31: text = tr("Mon-Fri"); break;
    case 63: text = tr("Mon-Sat"); break;
    case 96: text = tr("Sat-Sun"); break;
    case 127:
      text = tr("daily");
      // "daily" already covers holidays, so they are not added to it below.
      every_day = true;
      break;
    default: {
      const auto days = date_codes::days_of(week);
      for (std::size_t i = 0; i < days.size(); ++i) text += (i == 0 ? "" : ", ") + days[i];
    }
  }
  if (!every_day && (mask & kHolidays) != 0) {
    text = text.empty() ? tr("holidays") : trf("{days} & holidays", {{"days", text}});
  }
  const bool school = (mask & kSchoolDays) != 0;
  const bool free = (mask & kSchoolHolidays) != 0;
  // School is mentioned only if exactly one of the two bits is set; with both or neither there is
  // no restriction to put into words.
  if (school && !free) {
    text = text.empty() ? tr("school days") : trf("{days}, school days", {{"days", text}});
  } else if (free && !school) {
    text = text.empty() ? tr("school holidays") : trf("{days}, school holidays", {{"days", text}});
  }
  return text;
}

}  // namespace service_days

namespace {

using namespace service_days;

constexpr std::string_view kDefaultDate = "1989-05-30";
constexpr int kNextRunDays = 400;

// What every tour of one listing asks of the calendar: the date's bits, the
// previous date's, and those of the dates the next-run search tries (the same
// dates for every tour, so they are worked out once). The search ends at a
// date whose code leaves the 32-bit range.
struct DateTable {
  std::int32_t bits = 0;
  std::int32_t previous_bits = 0;
  std::vector<std::pair<std::int64_t, std::int32_t>> ahead;  // (code, bits)

  DateTable(const ruvo_map::calendar::Calendar& calendar, std::int32_t code) {
    bits = date_bits(calendar, code);
    previous_bits = date_bits(calendar, date_codes::previous_date(code));
    ahead.reserve(kNextRunDays);
    // Starts at 0, so the date asked about can itself be the next run.
    for (int k = 0; k < kNextRunDays; ++k) {
      const std::int64_t next = date_codes::add_days(code, k);
      if (next > std::numeric_limits<std::int32_t>::max()) break;
      ahead.emplace_back(next, date_bits(calendar, next));
    }
  }
};

// Doubles in their total order (negative NaN first, positive NaN last).
std::int64_t total_order_key(double d) {
  // Positive doubles already sort correctly by their bits. Negative ones sort backwards, and
  // flipping all bits but the sign turns them round: -0.0 becomes -1, just before +0.0 at 0. A
  // plain "<" gives no valid sort order once a NaN is among the values.
  const auto bits = std::bit_cast<std::int64_t>(d);
  return bits < 0 ? (bits ^ std::numeric_limits<std::int64_t>::max()) : bits;
}

std::string tour_id(std::size_t position, const ruvo_timetable::Tour& tour) {
  // The position keeps tours apart that agree in number, group and extra text.
  const nlohmann::json id = nlohmann::json::array({position, tour.number, tour.ai_group, tour.extra});
  // The replace handler puts a replacement character for bytes that are not valid UTF-8; by
  // default dump would throw on them.
  return id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The stop names of a line's longest trip, else the termini its trips name.
class Termini {
 public:
  void add(const TripInfo& trip) {
    if (!trip.terminus.empty() && seen_.insert(trip.terminus).second) named_.push_back(trip.terminus);
    // A trip must be longer to take over, so among equally long ones the first stays. Trips with
    // fewer than two stops have no two ends to show.
    if (trip.stops.size() >= 2 && (!longest_ || trip.stops.size() > longest_->first)) {
      longest_.emplace(trip.stops.size(), std::pair(trip.stops.front().name, trip.stops.back().name));
    }
  }
  // Moves the collected names out, so it is called once, after the last add. A longest trip that
  // ends where it began gives a single name.
  std::vector<std::string> take() {
    if (!longest_) return std::move(named_);
    auto& [first, last] = longest_->second;
    if (first == last) return {first};
    return {first, last};
  }

 private:
  std::vector<std::string> named_;
  std::unordered_set<std::string> seen_;
  std::optional<std::pair<std::size_t, std::pair<std::string, std::string>>> longest_;
};

std::optional<TourInfo> tour_info(const detail::TimetableIndex& index, const DateTable& dates, std::size_t position,
                                  const ruvo_timetable::Tour& tour, Termini& termini) {
  const std::int32_t mask = mask_of(tour.extra);
  TourInfo info;
  for (const auto& entry : tour.trips) {
    const ruvo_timetable::Trip* trip = index.trip(entry.trip);
    // A trip name missing from the timetable is passed over, and positions count the listed trips
    // without a gap.
    if (trip == nullptr) continue;
    info.trips.push_back(detail::trip_info(index, *trip, entry, info.trips.size() + 1));
    termini.add(info.trips.back());
  }
  // A tour left without trips is dropped, which also makes front() and back() below valid.
  if (info.trips.empty()) return std::nullopt;

  // A tour that began the evening before still drives after midnight.
  const bool after_midnight = std::any_of(tour.trips.begin(), tour.trips.end(),
                                          [](const auto& e) { return e.departure >= 1440.0F; });
  // Departures count in minutes, so 1440 is 24 * 60. A tour of Friday with a trip at 1450 also
  // drives at ten past midnight on Saturday, and so counts as running when Saturday is asked
  // about.
  info.runs = serves(mask, dates.bits) || (after_midnight && serves(mask, dates.previous_bits));
  // Looks at the service days of the date itself, not at the night before, so a tour that runs
  // today only through its late trips gets a later date here. Without a match in the table
  // next_run is not set.
  for (const auto& [code, bits] : dates.ahead) {
    if (serves(mask, bits)) {
      info.next_run = date_codes::date_text(code);
      break;
    }
  }
  info.id = tour_id(position, tour);
  info.number = tour.number;
  info.ai_group = tour.ai_group;
  info.first = info.trips.front().departure;
  // The arrival of the last listed trip in the tour's own order, not the latest of all arrivals.
  info.last = info.trips.back().arrival;
  info.days = day_words(mask);
  return info;
}

LineInfo line_info(const detail::TimetableIndex& index, const DateTable& dates, const ruvo_timetable::Line& line) {
  LineInfo info;
  info.name = line.name;
  info.user_allowed = line.user_allowed;
  Termini termini;
  for (std::size_t i = 0; i < line.tours.size(); ++i) {
    // The position is the index in the timetable and counts dropped tours too, so an id does not
    // depend on which other tours are shown.
    if (auto tour = tour_info(index, dates, i, line.tours[i], termini)) info.tours.push_back(std::move(*tour));
  }
  // Tours with the same first departure keep their timetable order.
  std::stable_sort(info.tours.begin(), info.tours.end(), [](const TourInfo& a, const TourInfo& b) {
    return total_order_key(a.first) < total_order_key(b.first);
  });
  info.termini = termini.take();
  return info;
}

// Without a date code no chrono folder is active, and the timetable is loaded with empty chrono
// lists.
TimetableData timetable_for_code(const fs::path& map_folder, std::optional<std::int32_t> code) {
  const std::vector<fs::path> chrono =
      code ? ruvo_map::ailists::active_chrono_dirs(map_folder, *code) : std::vector<fs::path>{};
  return TimetableData::load_with_chrono(map_folder, chrono, ruvo_map::ailists::chrono_deactivated_lines(chrono));
}

}  // namespace

ruvo_cfg::Result<std::vector<LineInfo>> list_lines(std::string_view map, std::string_view date) {
  auto file = resolve_content(map);
  if (!file) return ruvo_cfg::fail(file.error());
  // A map named with ".." is never read outside the content roots.
  if (!detail::Listing{std::nullopt, bases(), {}}.inside_roots(*file)) {
    return ruvo_cfg::fail(ruvo_cfg::Error("the path leads outside the game's folders", ruvo_cfg::ErrorKind::InvalidInput)
                              .context("map folder"));
  }
  // A file system root is its own parent and would otherwise pass as a map folder.
  if (!file->has_parent_path() || file->parent_path() == *file) {
    return ruvo_cfg::fail(ruvo_cfg::Error("the map's file has no folder", ruvo_cfg::ErrorKind::InvalidInput)
                              .context("map folder"));
  }
  const fs::path folder = file->parent_path();

  std::string_view wanted = ruvo_cfg::trim(date);
  // A blank date takes the default, while a date that cannot be read is an error below.
  if (wanted.empty()) wanted = kDefaultDate;
  const auto code = ruvo_map::ailists::date_code(wanted);
  if (!code) {
    return ruvo_cfg::fail(trf("'{date}' is not a date (YYYY-MM-DD)", {{"date", wanted}}),
                          ruvo_cfg::ErrorKind::InvalidInput);
  }

  const TimetableData data = timetable_for_code(folder, code);
  // Joined as written: the calendar belongs to this folder only.
  auto calendar = ruvo_map::calendar::Calendar::load(folder / "Holidays.txt");
  // A calendar that fails to load is replaced by a default one, so the listing goes on without it.
  const DateTable dates(calendar ? *calendar : ruvo_map::calendar::Calendar{}, *code);

  const detail::TimetableIndex index(data);
  std::vector<LineInfo> lines;
  lines.reserve(data.lines.size());
  for (const auto& line : data.lines) lines.push_back(line_info(index, dates, line));

  // The sort moves keys and indexes, so a name's key is worked out once and the larger line
  // records stay put. Lines with equal keys keep their timetable order.
  std::vector<std::pair<NaturalKey, std::size_t>> order;
  order.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) order.emplace_back(natural_key(lines[i].name), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LineInfo> sorted;
  sorted.reserve(lines.size());
  // An index occurs once in the order, so no line is moved from twice.
  for (const auto& [key, i] : order) sorted.push_back(std::move(lines[i]));
  return sorted;
}

TimetableData timetable_for_date(const fs::path& map_folder, std::string_view date) {
  // Unlike in list_lines, a blank or unreadable date is no error and takes no default: it gives
  // the timetable without chrono folders.
  return timetable_for_code(map_folder, ruvo_map::ailists::date_code(ruvo_cfg::trim(date)));
}

std::vector<fs::path> chrono_dirs_for_date(const fs::path& map_folder, std::string_view date) {
  const auto code = ruvo_map::ailists::date_code(ruvo_cfg::trim(date));
  // An unreadable date gives the same empty list as a date on which no folder is active.
  if (!code) return {};
  return ruvo_map::ailists::active_chrono_dirs(map_folder, *code);
}

}  // namespace ruvo_launcher_lib
