#include "ruvo_launcher_lib/catalog/lines.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/catalog/date_codes.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

class LineListing : public CatalogHome {
 protected:
  // A map folder "maps/{folder}" in the content folder with this timetable.
  std::string map(const std::string& folder, const content::TimetableSpec& timetable,
                  std::optional<std::string> holidays = std::nullopt,
                  std::map<std::string, content::ChronoSpec> chrono = {}) {
    content::MapFolder m;
    m.folder = folder;
    m.global.name = folder;
    m.holidays = std::move(holidays);
    m.chrono = std::move(chrono);
    const fs::path at = content::write_map(content, m);
    content::write_timetable(at / "TTData", timetable);
    return "maps/" + folder + "/global.cfg";
  }

  std::vector<LineInfo> listed(const std::string& map, const std::string& date) {
    auto lines = list_lines(map, date);
    EXPECT_TRUE(lines) << (lines ? "" : ruvo_cfg::err(lines.error()));
    return lines ? *lines : std::vector<LineInfo>{};
  }

  static std::vector<std::string> names(const std::vector<LineInfo>& lines) {
    std::vector<std::string> out;
    for (const LineInfo& l : lines) out.push_back(l.name);
    return out;
  }

  static const TourInfo& tour(const std::vector<LineInfo>& lines, std::string_view line, std::string_view number) {
    for (const LineInfo& l : lines) {
      if (l.name != line) continue;
      for (const TourInfo& t : l.tours) {
        if (t.number == number) return t;
      }
    }
    ADD_FAILURE() << "no tour " << number << " on line " << line;
    static const TourInfo none;
    return none;
  }

  static content::LineSpec line(std::string name, std::vector<content::TourSpec> tours) {
    return {std::move(name), true, 0, std::move(tours)};
  }
};

TEST_F(LineListing, DatesScenariosAndOrder) {
  content::TimetableSpec timetable;
  timetable.trips = {{"t", "Zoo", "1", {1, 2}, {}, {}}};
  const std::vector<content::TourSpec> daily{{"1", "G", "1023", {{"t", 0, 480}}}};
  const std::vector<content::TourSpec> weekdays{{"2", "G", "287", {{"t", 0, 480}}}};
  std::vector<content::TourSpec> ten = daily;
  ten.push_back({"3", "G", "800", {{"t", 0, 480}}});  // Saturdays
  timetable.lines = {line("10", ten), line("N1", daily), line("2", daily), line("Old", weekdays)};
  const std::string town =
      map("Town", timetable, std::nullopt, {{"Old", {"19890101", "19891231", {"old"}}}});

  // The scenario of 1989 switches "Old" off; an empty date is 1989-05-30.
  EXPECT_EQ(names(listed(town, "")), (std::vector<std::string>{"2", "10", "N1"}));
  // A day only has to lie in 1 to 31; blanks around the date are ignored.
  const auto leap = listed(town, " 2024-02-30 ");
  EXPECT_EQ(names(leap), (std::vector<std::string>{"2", "10", "N1", "Old"}));
  EXPECT_EQ(tour(leap, "Old", "2").next_run, "2024-03-01");  // a Friday (the formula's weekday)

  const auto bad = list_lines(town, "2024-13-01");
  ASSERT_FALSE(bad);
  EXPECT_EQ(ruvo_cfg::err(bad.error()), "'2024-13-01' is not a date (YYYY-MM-DD)");

  // The last dates of the 32-bit codes: the search for the next run ends
  // there instead of wrapping into negative codes.
  const auto last = listed(town, "214748-12-31");
  EXPECT_EQ(tour(last, "10", "1").next_run, "214748-12-31");
  EXPECT_TRUE(tour(last, "10", "1").runs);
  EXPECT_EQ(date_codes::weekday(2147481231), 4);  // a Friday: the next Saturday's code is past the range
  EXPECT_FALSE(tour(last, "10", "3").runs);
  EXPECT_EQ(tour(last, "10", "3").next_run, std::nullopt);

  // A map named with ".." that leads out of the content roots is not read.
  content::write_timetable(t / "Outside" / "TTData", timetable);
  ruvo_testing::write_file(t / "Outside" / "global.cfg", "[name]\r\nOutside\r\n");
  for (const char* climbing : {"maps/../../Outside/global.cfg", "../Outside/global.cfg"}) {
    const auto outside = list_lines(climbing, "");
    EXPECT_TRUE(!outside || outside->empty()) << climbing;
  }
}

TEST_F(LineListing, WhenToursRun) {
  content::TimetableSpec timetable;
  timetable.trips = {{"day", "Zoo", "1", {1, 2}, {}, {}}, {"late", "Zoo", "1", {1, 2}, {}, {}}};
  timetable.lines = {line("1", {{"weekdays", "G", "287", {{"day", 0, 480}}},
                           {"always", "G", "1023", {{"day", 0, 480}}},
                           {"saturday", "G", "800", {{"day", 0, 1300}, {"late", 0, 1445}}},
                           {"never", "G", "31", {{"day", 0, 480}}}})};
  const std::string holidays = map("Holidays", timetable, content::holidays_text({{"20240102", "Holiday"}}, {}));
  const std::string plain = map("Plain", timetable);

  // 2 January 2024, a Tuesday and a single-day holiday.
  const auto holiday = listed(holidays, "2024-01-02");
  EXPECT_FALSE(tour(holiday, "1", "weekdays").runs);
  EXPECT_EQ(tour(holiday, "1", "weekdays").next_run, "2024-01-03");
  EXPECT_TRUE(tour(holiday, "1", "always").runs);

  // Without a calendar: a Saturday tour driving past midnight still runs on
  // Sunday; its next run from that Sunday is the next Saturday.
  const auto sunday = listed(plain, "2024-01-07");
  EXPECT_TRUE(tour(sunday, "1", "saturday").runs);
  EXPECT_EQ(tour(sunday, "1", "saturday").next_run, "2024-01-13");
  EXPECT_EQ(tour(sunday, "1", "saturday").days, "Sat");
  EXPECT_FALSE(tour(listed(plain, "2024-01-08"), "1", "saturday").runs);
  // The day before 1 March of a leap year is 29 February, a Thursday here.
  EXPECT_FALSE(tour(listed(plain, "2024-03-01"), "1", "saturday").runs);
  // ... and the day before 1 January 2023 a Saturday.
  EXPECT_TRUE(tour(listed(plain, "2023-01-01"), "1", "saturday").runs);

  // Every date carries a school bit, so Monday to Friday alone never runs.
  const TourInfo& never = tour(sunday, "1", "never");
  EXPECT_FALSE(never.runs);
  EXPECT_EQ(never.next_run, std::nullopt);
  EXPECT_EQ(never.days, "Mon-Fri");
}

TEST_F(LineListing, TripsStopsAndTermini) {
  content::TimetableSpec timetable;
  timetable.stops = {{"  Markt  ", 1}, {"", 2}, {"Markt", 9}};
  timetable.links = {{1, 2, 300}, {3, 2, 700}, {9, 1, 0.25}};
  timetable.trips = {
      // Link 2 -> 3 only the other way: 500.
      {"A", " Zoo ", " 5 ", {1, 2, 3}, {{"3", "x", " Raw Three "}}, {{"p0", 10}, {"p1", 20}}},
      {"B", "Nord", "5", {4}, {}, {}},
      // Raw entries only: a first line that is no number is skipped.
      {"C", "Süd", "5", {}, {{" 5 ", "", "Five"}, {"x", "", "Nothing"}, {"6"}}, {{"zero", 0}}},
      {"D", "Ring", "7", {1, 9, 1}, {}, {}},
      {"E", " Süd ", "8", {}, {}, {}},
  };
  timetable.lines = {
      line("5", {{"1", "G", "1023", {{"A", 1, 480}, {"nope", 0, 500}, {"  b ", 0, 600}}},
                 {"2", "G", "1023", {{"missing", 0, 100}}},
                 {"3", "G", "1023", {{"C", 7, 300}}},
                 {"4", "H", "1023", {{"B", 0, 300}}}}),
      line("7", {{"1", "G", "1023", {{"D", 0, 60}}}}),
      line("8", {{"1", "G", "1023", {{"B", 0, 60}, {"E", 0, 90}, {"B", 0, 120}}}}),
  };
  const auto lines = listed(map("Town", timetable), "2024-01-03");
  ASSERT_EQ(names(lines), (std::vector<std::string>{"5", "7", "8"}));

  const LineInfo& five = lines[0];
  // Tours by first departure; equal ones keep their order; tour 2 lists nothing.
  ASSERT_EQ(five.tours.size(), 3U);
  EXPECT_EQ(five.tours[0].id, R"([2,"3","G","1023"])");
  EXPECT_EQ(five.tours[1].id, R"([3,"4","H","1023"])");
  EXPECT_EQ(five.tours[2].id, R"([0,"1","G","1023"])");
  // The longest trip's first and last stop.
  EXPECT_EQ(five.termini, (std::vector<std::string>{"Markt", "Raw Three"}));

  const TourInfo& first = five.tours[2];
  ASSERT_EQ(first.trips.size(), 2U);
  const TripInfo& a = first.trips[0];
  EXPECT_EQ(a.index, 1U);
  EXPECT_EQ(a.line, "5");
  EXPECT_EQ(a.terminus, "Zoo");
  EXPECT_EQ(a.from, "Markt");
  EXPECT_EQ(a.departure, 28800);
  EXPECT_EQ(a.arrival, 30000);  // the second profile: 20 minutes
  EXPECT_DOUBLE_EQ(a.km, 0.8);
  EXPECT_EQ(a.stops, (std::vector<StopInfo>{{"Markt", 28800, 28800}, {"", 29250, 29250}, {"Raw Three", 30000, 30000}}));
  const TripInfo& b = first.trips[1];
  EXPECT_EQ(b.index, 2U);
  EXPECT_EQ(b.name, "B");
  EXPECT_EQ(b.stops, (std::vector<StopInfo>{{"stop 4", 36000, 36000}}));
  EXPECT_EQ(b.from, "stop 4");
  EXPECT_DOUBLE_EQ(b.km, 0.001);
  EXPECT_EQ(b.arrival, 36600);  // no profile: ten minutes
  EXPECT_EQ(first.first, 28800);
  EXPECT_EQ(first.last, 36600);

  const TripInfo& c = five.tours[0].trips.at(0);
  EXPECT_EQ(c.arrival, c.departure + 600);  // a profile of no time
  ASSERT_EQ(c.stops.size(), 2U);
  EXPECT_EQ(c.stops[0].name, "Five");
  EXPECT_EQ(c.stops[1].name, "stop 6");
  EXPECT_EQ(c.stops[1].arr, c.arrival);
  EXPECT_DOUBLE_EQ(c.km, 0.5);

  // Both ends of the longest trip are called Markt: one terminus. Without a
  // trip of two stops, the trips' termini in order.
  EXPECT_EQ(lines[1].termini, (std::vector<std::string>{"Markt"}));
  EXPECT_DOUBLE_EQ(lines[1].tours.at(0).trips.at(0).km, 0.501);  // 500 and a link raised to 1
  EXPECT_EQ(lines[2].termini, (std::vector<std::string>{"Nord", "Süd"}));
}

TEST_F(LineListing, ManyTripsAndToursStayLinear) {
  constexpr int kMany = 100'000;
  content::TimetableSpec timetable;
  content::TourSpec missing{"1", "G", "1023", {}};
  for (int i = 0; i < kMany; ++i) missing.trips.push_back({"missing " + std::to_string(i), 0, 60});
  missing.trips.push_back({"trip 7", 0, 60});
  timetable.lines = {line("1", {missing})};
  for (int i = 0; i < kMany; ++i) timetable.trips.push_back({"trip " + std::to_string(i), "Z", "1", {}, {}, {}});
  const auto lines = listed(map("Big", timetable), "");
  ASSERT_EQ(lines.size(), 1U);
  ASSERT_EQ(lines[0].tours.size(), 1U);
  ASSERT_EQ(lines[0].tours[0].trips.size(), 1U);
  EXPECT_EQ(lines[0].tours[0].trips[0].name, "trip 7");
}

}  // namespace
