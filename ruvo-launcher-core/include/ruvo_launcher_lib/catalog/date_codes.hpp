// Calendar arithmetic on date codes (YYYYMMDD), for the service days of
// timetable tours. Codes come in as 32-bit values; what is computed from them
// is 64-bit, so that a step past the end of the 32-bit range is seen, not
// wrapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo_launcher_lib::date_codes {

// 0 for Monday up to 6 for Sunday.
std::int32_t weekday(std::int64_t code);

// The code `days` (not negative) later. Months above 12 count 31 days.
std::int64_t add_days(std::int64_t code, std::int32_t days);

// The day before: the last day of the previous month on the first (31
// December of the year before on 1 January).
std::int64_t previous_date(std::int64_t code);

bool leap_year(std::int64_t year);

// "YYYY-MM-DD", the year zero-padded to four digits.
std::string date_text(std::int64_t code);

// The translated abbreviations "Mon" ... "Sun" of the weekday bits 0 to 6.
std::vector<std::string> days_of(std::int32_t mask);

}  // namespace ruvo_launcher_lib::date_codes
