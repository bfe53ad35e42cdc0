/*
 * Calendar arithmetic on dates packed into one integer as year * 10000 + month * 100 + day, so
 * 20240229 is 29 February 2024. Weekdays count from 0 for Monday, and days_of uses the same order
 * for its mask bits.
 */
#include "ruvo_launcher_lib/catalog/date_codes.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::date_codes {

namespace {

std::int64_t month_length(std::int64_t year, std::int64_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

// Euclidean remainder: never negative for a positive divisor.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace

bool leap_year(std::int64_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

std::int32_t weekday(std::int64_t code) {
  static constexpr std::array<std::int64_t, 12> kMonthTable{0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  std::int64_t y = code / 10000;
  const std::int64_t m = (code / 100) % 100;
  const std::int64_t d = code % 100;
  const std::size_t at = m < 1 ? 0 : (m > 12 ? 11 : static_cast<std::size_t>(m - 1));
  // January and February count with the year before, so that a leap day affects only the dates
  // after it. For 20240229 the sum is 2545, which leaves 4 modulo 7, and the shift by 6 gives 3,
  // Thursday.
  if (m < 3) y -= 1;
  const std::int64_t s = y + y / 4 - y / 100 + y / 400 + kMonthTable[at] + d;
  return static_cast<std::int32_t>((floor_mod(s, 7) + 6) % 7);
}

std::int64_t add_days(std::int64_t code, std::int32_t days) {
  std::int64_t y = code / 10000;
  std::int64_t m = (code / 100) % 100;
  // Negative counts are taken as 0. The loop then carries surplus days month by month: 20240228
  // plus 2 starts as day 30, exceeds 29 and becomes 20240301.
  std::int64_t d = code % 100 + (days > 0 ? days : 0);
  while (d > month_length(y, m)) {
    d -= month_length(y, m);
    if (m >= 12) {
      m = 1;
      ++y;
    } else {
      ++m;
    }
  }
  return y * 10000 + m * 100 + d;
}

std::int64_t previous_date(std::int64_t code) {
  std::int64_t y = code / 10000;
  std::int64_t m = (code / 100) % 100;
  const std::int64_t d = code % 100;
  if (d > 1) return y * 10000 + m * 100 + (d - 1);
  if (m <= 1) {
    m = 12;
    --y;
  } else {
    --m;
  }
  // The length is that of the month stepped back to, so 20240301 gives 20240229.
  return y * 10000 + m * 100 + month_length(y, m);
}

std::string date_text(std::int64_t code) {
  return fmt::format("{:04}-{:02}-{:02}", code / 10000, (code / 100) % 100, code % 100);
}

std::vector<std::string> days_of(std::int32_t mask) {
  static constexpr std::array<std::string_view, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kDays.size(); ++i) {
    // Bit 0 is Monday: a mask of 5 gives Mon and Wed, translated, and 0 gives an empty list.
    if ((mask & (1 << i)) != 0) out.push_back(tr(kDays[i]));
  }
  return out;
}

}  // namespace ruvo_launcher_lib::date_codes
