// The drive page's listings through the command door: lines, the HOF to
// preselect, the vehicles of a tour and the IBIS data.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "api_home.hpp"
#include "ruvo_launcher_lib/catalog/hof_choice.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using nlohmann::json;

// Asks the drive page's commands about one small generated world: the map Town with a timetable of
// one line, one HOF file and one bus, all in a content folder beside a generated installation.
// `SetUp` writes these files and the two environment variables point the launcher at them. The
// expected answers are derived from those few values, so changing one of them shifts checks in
// several tests. The HOF choice keeps state beyond a single test and is reset on both sides.
class DriveListings : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_launcher_lib::reset_hof_choice_for_tests();
    ruvo_testing::make_installation(game_);
    content::MapFolder m;
    m.folder = "Town";
    m.global.name = "Town";
    // The group's last row returns in `tour_buses` as number 7 and paint Red. The vehicle path is
    // written with backslashes here and answered with forward slashes.
    m.ailists = std::vector<content::AiGroupSpec>{
        {"Depot", "City", true, {"Vehicles\\Bus\\bus.bus"}, {"7\tAB 7\tRed"}}};
    const fs::path folder = content::write_map(content_, m);
    content::TimetableSpec timetable;
    // Everything hangs together by name and number: trip t runs over stops 1 and 2 and takes 12
    // minutes by profile p, and tour 1 of group Depot starts it at minute 480.
    timetable.stops = {{"Markt", 1}, {"Zoo", 2}};
    timetable.links = {{1, 2, 400}};
    timetable.trips = {{"t", "Zoo", "23", {1, 2}, {}, {{"p", 12}}}};
    timetable.lines = {{"23", true, 0, {{"1", "Depot", "31", {{"t", 0, 480}}}}}};
    content::write_timetable(folder / "TTData", timetable);
    content::HofSpec hof{"City", {{7, "Zoo", {"Zoo"}}}, {{"2301", "23 -> Zoo", "7", "23", {"Markt", "Zoo"}}}};
    content::write_hof(content_ / "Vehicles" / "Bus" / "city.hof", hof);
    ruvo_testing::write_file(content_ / "Vehicles" / "Bus" / "bus.bus", "[friendlyname]\r\nBus\r\n");
  }
  void TearDown() override {
    ruvo_launcher_lib::reset_hof_choice_for_tests();
    ApiHome::TearDown();
  }

  ruvo_testing::TempDir t_;
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(DriveListings, TheFourCommands) {
  const json lines = ok("lines", {{"map", "maps/Town/global.cfg"}, {"date", "2024-01-03"}});
  ASSERT_EQ(lines.size(), 1U) << lines;
  const json& tour = lines[0]["tours"][0];
  // The id is itself a JSON text that carries the tour's name, its group and its day value, so it
  // is compared as a string.
  EXPECT_EQ(tour["id"], R"([0,"1","Depot","31"])");
  // The day value "31" is shown as Mon-Fri; the date asked for, 2024-01-03, is a Wednesday, so the
  // tour is among those listed.
  EXPECT_EQ(tour["days"], "Mon-Fri");
  EXPECT_EQ(tour["next_run"], nullptr);
  // Times are seconds of the day: the start at minute 480 plus 12 minutes is 492 minutes, and 492
  // * 60 = 29520.
  EXPECT_EQ(tour["trips"][0]["stops"][1], (json{{"name", "Zoo"}, {"arr", 29520.0}, {"dep", 29520.0}}));
  EXPECT_EQ(error("lines", {{"map", "maps/Town/global.cfg"}, {"date", "2024-13-01"}}),
            "'2024-13-01' is not a date (YYYY-MM-DD)");
  EXPECT_FALSE(error("lines", {{"map", "maps/Town/global.cfg"}}).empty());

  // The group is written "depot" here and "Depot" in the map: the match ignores case, as does the
  // one for the HOF "city" below.
  EXPECT_EQ(ok("tour_buses", {{"map", "maps/Town/global.cfg"}, {"group", "depot"}, {"date", "2024-01-03"}}),
            json::parse(R"([{"file": "Vehicles/Bus/bus.bus", "paint": "Red", "number": "7"}])"));

  // Without terminus and stops: no trip route.
  const json ibis = ok("ibis", {{"bus", "Vehicles/Bus/bus.bus"}, {"hof", "city"}, {"line", "23"}});
  EXPECT_EQ(ibis, json::parse(R"({"hof": "City", "line_code": "23", "trip_route": null, "routes": [
      {"code": "2301", "route": "7", "name": "23 -> Zoo", "terminus_code": 7, "terminus": "Zoo"}]})"));
  // The terminus and the stops Markt and Zoo agree with the HOF's trip 2301, so its code is
  // answered in place of null.
  EXPECT_EQ(ok("ibis", {{"bus", "Vehicles/Bus/bus.bus"}, {"hof", "city"}, {"line", "23"}, {"terminus", "Zoo"},
                        {"stops", {"Markt", "Zoo"}}})["trip_route"],
            "2301");
  EXPECT_EQ(error("ibis", {{"bus", "Vehicles/Van/van.bus"}, {"hof", "x"}, {"line", "23"}}),
            "no depot file next to the bus");
}

TEST_F(DriveListings, DefaultHofReadsRecordsLeniently) {
  const json map = json::parse(R"({"name": "Town", "friendly": "", "file": "maps/Town/global.cfg",
      "description": "", "entry_points": [], "hof": "Listed", "installed": true, "year_span": null,
      "transport": []})");
  // With a readable date the HOF comes from the map's content, City, and not from the record's own
  // `hof` field. That field, Listed, is the fallback when the date does not read, as the next line
  // shows.
  EXPECT_EQ(ok("default_hof", {{"map", map}, {"bus", nullptr}, {"date", "2024-01-03"}}), "City");
  EXPECT_EQ(ok("default_hof", {{"map", map}, {"bus", nullptr}, {"date", "no date"}}), "Listed");
  // A map that does not read and a bus given as a text count as none.
  EXPECT_EQ(ok("default_hof", {{"map", nullptr}, {"bus", "Vehicles/Bus/bus.bus"}, {"date", "2024-01-03"}}), "");
  // A name that is a number makes the whole map record unreadable, and the answer is an empty
  // text, no error.
  EXPECT_EQ(ok("default_hof", {{"map", {{"name", 5}}}, {"bus", json::array()}, {"date", ""}, {"line", "23"}}), "");
  // The leniency covers `map` and `bus`, not a missing `date`.
  EXPECT_FALSE(error("default_hof", {{"map", map}, {"bus", nullptr}}).empty());
}

TEST_F(DriveListings, TheDriverProgramAnswersFromAShell) {
  const fs::path out = home_.path() / "out.txt";
  const auto run = [&](const std::string& args) {
    // Both output streams go into one file, so an error text is read from the same place as an
    // answer.
    const std::string command = std::string(RUVO_API_CALL) + " " + args + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run(R"(lines '{"map":"maps/Town/global.cfg","date":""}')"), 0) << ruvo_testing::read_file(out);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out))[0]["name"], "23");
  EXPECT_EQ(run(R"(lines '{"map":"maps/Town/global.cfg","date":"2024-13-01"}')"), 1);
  EXPECT_EQ(ruvo_testing::read_file(out), "error: '2024-13-01' is not a date (YYYY-MM-DD)\n");
  ASSERT_EQ(run(R"(default_hof '{"map":null,"bus":"x","date":""}')"), 0) << ruvo_testing::read_file(out);
  // An empty answer is still printed as a JSON text; a file with nothing in it would not parse.
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out)), "");
}

}  // namespace
