/*
 * Checks arithmetic on dates packed as year * 10000 + month * 100 + day, and the bit masks that
 * say on which days a service runs.
 */
#include "ruvo_launcher_lib/catalog/date_codes.hpp"

#include <gtest/gtest.h>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/catalog/lines.hpp"

namespace {

using namespace ruvo_launcher_lib;

TEST(DateCodes, WeekdaysAndSteps) {
  struct Case {
    std::int64_t code;
    // Monday is 0 and Sunday 6.
    std::int32_t weekday;
  };
  // 1989-05-30 a Tuesday; 2024-02-30 counts as 1 March 2024, a Friday.
  for (const Case& c : {Case{19890530, 1}, {20240101, 0}, {20240107, 6}, {20240230, 4}, {20000229, 1}}) {
    EXPECT_EQ(date_codes::weekday(c.code), c.weekday) << c.code;
  }

  struct Step {
    std::int64_t code;
    std::int32_t days;
    std::int64_t to;
  };
  // A day past the month's end is carried over even when nothing is added. From 2024-01-01, 399
  // days are the 366 of the leap year and 33 more, which gives 2025-02-03.
  for (const Step& s : {Step{20240228, 1, 20240229}, {20230228, 1, 20230301}, {20231231, 1, 20240101},
                        {20240230, 0, 20240301}, {20240101, 399, 20250203},
                        // Past the 32-bit range the code grows on instead of wrapping.
                        {2147481231, 1, 2147490101}}) {
    EXPECT_EQ(date_codes::add_days(s.code, s.days), s.to) << s.code << " + " << s.days;
  }

  struct Previous {
    std::int64_t code, before;
  };
  // 1900 was no leap year but 2000 was. Code 101 is 1 January of year 0; the day before is -10000
  // + 1231 = -8769.
  for (const Previous& p : {Previous{20240301, 20240229}, {20230301, 20230228}, {19000301, 19000228},
                            {20000301, 20000229}, {20240101, 20231231}, {20240501, 20240430}, {20240315, 20240314},
                            {101, -8769}}) {
    EXPECT_EQ(date_codes::previous_date(p.code), p.before) << p.code;
  }
  EXPECT_EQ(date_codes::date_text(9990102), "0999-01-02");
}

class DayWords : public CoreHome {};

TEST_F(DayWords, MasksInWords) {
  struct Case {
    std::int32_t mask;
    const char* words;
  };
  // Bits 0 to 6 are Monday to Sunday, 128 is holidays, 256 school days and 512 school holidays. So
  // 517 = 512 + 4 + 1 is Monday, Wednesday and school holidays. With both school bits or neither,
  // nothing is said about school.
  for (const Case& c : {Case{1023, "daily"}, {255, "daily"}, {896, "holidays"}, {517, "Mon, Wed, school holidays"},
                        {415, "Mon-Fri & holidays, school days"}, {511, "daily, school days"}, {31, "Mon-Fri"},
                        {63, "Mon-Sat"}, {96, "Sat-Sun"}, {0, ""}, {256, "school days"}, {512, "school holidays"},
                        {768, ""}, {129, "Mon & holidays"}}) {
    EXPECT_EQ(service_days::day_words(c.mask), c.words) << c.mask;
  }

  struct Text {
    const char* text;
    std::int32_t mask;
  };
  // Blanks and one sign are allowed, but the rest must be a whole 32-bit number. Anything else
  // counts as 1023, every day.
  for (const Text& t : {Text{"287", 287}, {"  +31 ", 31}, {"-1", -1}, {"", 1023}, {"abc", 1023}, {"+-3", 1023},
                        {"++3", 1023}, {"2147483648", 1023}, {"12x", 1023}, {"3.0", 1023}}) {
    EXPECT_EQ(service_days::mask_of(t.text), t.mask) << '"' << t.text << '"';
  }
}

}  // namespace
