// The lines of a map on a date: every timetable line with its tours, each
// tour with the trips it drives and their stops, whether it runs on the date
// and when it runs next. The timetable itself depends on the date through the
// map's Chrono scenarios; service days are tested against the map's holidays.
// Runs on the caller's thread; nothing is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
#include "ruvo_map/calendar.hpp"
#include "ruvo_timetable/timetable.hpp"

namespace ruvo_launcher_lib {

// `map` names a file in the map's folder as the map listing gives it (its
// global.cfg); `date` is "YYYY-MM-DD", blanks around it ignored, empty for
// 1989-05-30. Fails for a map outside the game's folders and a text that is
// no date.
ruvo_cfg::Result<std::vector<LineInfo>> list_lines(std::string_view map, std::string_view date);

// The map's timetable as it runs on the date; a text that is no date (the
// empty one too) applies no Chrono scenario. Never fails.
ruvo_timetable::TimetableData timetable_for_date(const std::filesystem::path& map_folder, std::string_view date);

// The Chrono scenario folders active on the date; none for a text that is no date.
std::vector<std::filesystem::path> chrono_dirs_for_date(const std::filesystem::path& map_folder,
                                                        std::string_view date);

namespace service_days {

inline constexpr std::int32_t kEveryDay = 1023;
inline constexpr std::int32_t kHolidays = 128;
inline constexpr std::int32_t kSchoolDays = 256;
inline constexpr std::int32_t kSchoolHolidays = 512;

// A tour's day mask: a whole signed 32-bit number (blanks around it, one sign
// allowed), else every day.
std::int32_t mask_of(std::string_view text);

// One day bit (a single-day holiday, else the weekday) and one school bit (a
// holiday period, else a school day) of the date.
std::int32_t date_bits(const ruvo_map::calendar::Calendar& calendar, std::int64_t code);

// Whether the mask holds every bit of the date.
inline bool serves(std::int32_t mask, std::int32_t bits) { return (bits & ~mask) == 0; }

// The days in words, translated: "Mon-Fri & holidays, school days".
std::string day_words(std::int32_t mask);

}  // namespace service_days

}  // namespace ruvo_launcher_lib
