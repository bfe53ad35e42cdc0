// The lines of a date and the IBIS data through the program's command-line
// mode: a fresh home folder, a generated installation and a content folder C
// with a map whose Chrono scenario switches a line off.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using app_test::run_app;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// The test builds the home, installation and content folders first, then asks the program three
// things: the lines of a day, the lines of an impossible date and the IBIS data of one line. The
// environment variables must be set before the first run, as they tell the program where those
// folders are.
TEST(CliLines, LinesOfADateAndIbisData) {
  ruvo_testing::TempDir t;
  ScopedEnv home("HOME", (t / "home").string());
  ScopedEnv root("RUVO_ROOT", (t / "RUVO 2").string());
  ScopedEnv content_env("RUVO_CONTENT", (t / "C").string());
  fs::create_directories(t / "home");
  ruvo_testing::make_installation(t / "RUVO 2");

  content::MapFolder m;
  m.folder = "Town";
  m.global.name = "Town";
  m.holidays = content::holidays_text({{"19890530", "Holiday"}}, {});
  // The scenario spans the whole of 1989 and names "Night", which is why only "023" is expected in
  // the listing.
  m.chrono = {{"Off", {"19890101", "19891231", {"Night"}}}};
  const fs::path folder = content::write_map(t / "C", m);
  content::TimetableSpec timetable;
  timetable.trips = {{"t", "Zoo", "023", {1, 2}, {}, {}}};
  // Both lines use the same trip "t", so it is not a missing trip that keeps "Night" out of the
  // answer.
  timetable.lines = {{"023", true, 0, {{"1", "G", "287", {{"t", 0, 480}}}}}, {"Night", true, 0, {{"1", "G", "1023", {{"t", 0, 60}}}}}};
  content::write_timetable(folder / "TTData", timetable);
  content::HofSpec hof{"City", {{7, "Zoo", {"Zoo"}}}, {{"2301", "23 -> Zoo", "7", "x", {}}, {"12301", "", "7", "x", {}}}};
  content::write_hof(t / "C" / "Vehicles" / "Bus" / "city.hof", hof);
  ruvo_testing::write_file(t / "C" / "Vehicles" / "Bus" / "bus.bus", "");

  // The date is left empty, so the program picks the day. The checks expect 30 May 1989, the
  // holiday written above: the tour does not run, and its next run is the day after.
  const auto lines = run_app({"--cli", "lines", R"({"map":"maps/Town/global.cfg","date":""})"});
  ASSERT_EQ(lines.code, 0) << lines.err;
  const json listed = json::parse(lines.out);
  ASSERT_EQ(listed.size(), 1U) << listed;  // "Night" is off in 1989
  EXPECT_EQ(listed[0]["tours"][0]["runs"], false);  // a holiday
  EXPECT_EQ(listed[0]["tours"][0]["next_run"], "1989-05-31");

  // The text has the right shape but its month is 13, so a check of the pattern alone would let it
  // through.
  const auto bad = run_app({"--cli", "lines", R"({"map":"maps/Town/global.cfg","date":"2024-13-01"})"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "error: '2024-13-01' is not a date (YYYY-MM-DD)\n");

  const auto ibis = run_app({"--cli", "ibis", R"({"bus":"Vehicles/Bus/bus.bus","hof":"city","line":"023"})"});
  ASSERT_EQ(ibis.code, 0) << ibis.err;
  const json info = json::parse(ibis.out);
  ASSERT_EQ(info["routes"].size(), 1U) << info;
  EXPECT_EQ(info["routes"][0]["code"], "2301");
  // info is const, so reading a key cannot add it: the program has to write "trip_route" itself,
  // with null as its value.
  EXPECT_EQ(info["trip_route"], nullptr);
}

}  // namespace
