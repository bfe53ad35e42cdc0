// The content listing commands through the command door, on a generated
// installation with a content folder C.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "api_home.hpp"
#include "ruvo_content/weather_choice.hpp"
#include "ruvo_launcher_lib/catalog/airports.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using nlohmann::json;

// Runs the listing commands on a generated installation and a content folder C, into which each
// test writes the maps, weather files or airport lists it needs. `zone` writes a map with a place
// on the globe, and `season` wraps the command with the five arguments. Tests that depend on a
// map's place or on the content roots call `maps` first, because that call makes the roots known.
// What the airport search remembers is shared by the process and is reset around each test.
class Listings : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_launcher_lib::airports::reset_for_tests();
    ruvo_testing::make_installation(game_);
  }
  void TearDown() override {
    ruvo_launcher_lib::airports::reset_for_tests();
    ApiHome::TearDown();
  }
  // `location` is latitude and longitude; giving only one of them makes a map whose place is
  // unknown.
  void zone(const std::string& folder, std::vector<std::string> location) {
    content::MapFolder m;
    m.folder = folder;
    m.global.name = folder;
    m.timezone = content::timezone_text("1", location);
    content::write_map(content_, m);
  }
  // Sends the five keys each time, so the checks on a missing or mistyped key have to call `error`
  // directly.
  json season(const char* s, const char* phase, const char* date, const char* map, bool keep) {
    return ok("season_date", {{"season", s}, {"phase", phase}, {"date", date}, {"map", map}, {"keep", keep}});
  }

  ruvo_testing::TempDir t_;
  fs::path game_ = t_ / "RUVO 2";
  fs::path content_ = t_ / "C";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(Listings, CustomWeatherOfAFileAndOfAText) {
  content::write_weather(content_, "fog.rwt", {.temp = "-2.5\n-4", .fog = "150\n1", .groundwet = {"51"}});
  // The file is stored as fog.rwt: blanks around the name and its case do not matter, even on a
  // file system that tells case apart.
  const json fog = ok("custom_weather", {{"weather", " Weather/Fog.RWT "}});
  EXPECT_EQ(fog.size(), 14U) << fog;
  EXPECT_EQ(fog["visibility_m"], 150.0);
  EXPECT_EQ(fog["temp_c"], -2.5);
  EXPECT_EQ(fog["brightness"], 1.0);
  // 51 of 255 is 0.2, but divided as floats and then widened. A division in doubles gives a
  // slightly different number and would fail this exact comparison.
  EXPECT_EQ(fog["road_wetness"].get<double>(), static_cast<double>(51.0F / 255.0F));
  // JSON numbers 1 and 1.0 compare as equal, so the kind of the value has to be asked for
  // separately.
  EXPECT_TRUE(fog["precip"].is_number_integer());
  EXPECT_TRUE(fog["snow_cover"].is_boolean());

  // The "custom:" text needs no file: vis, pt and pi are the short keys of visibility,
  // precipitation and its intensity.
  const json text = ok("custom_weather", {{"weather", "custom:vis=800;pt=1;pi=128"}});
  EXPECT_EQ(text["visibility_m"], 800.0);
  EXPECT_EQ(text["precip"], 1);
  EXPECT_EQ(text["precip_intensity"], 128.0);

  // Without the .rwt ending the name is not taken for a weather file, although fog.rwt exists.
  EXPECT_EQ(error("custom_weather", {{"weather", "Weather/fog"}}), "Weather/fog is no weather file");
  EXPECT_EQ(error("custom_weather"), "weather: invalid type: null, expected a string");
}

TEST_F(Listings, CustomWeatherTextTakesDefaultsForWhatIsMissing) {
  const std::string defaults = ruvo_content::weather_choice::CustomWeather{}.encode();
  EXPECT_EQ(ok("custom_weather_text", {{"custom", json::object()}}), defaults);
  // A number in place of the object, and no argument at all, count as an empty object here, where
  // other commands report a type error.
  EXPECT_EQ(ok("custom_weather_text", {{"custom", 7}}), defaults);
  EXPECT_EQ(ok("custom_weather_text"), defaults);
  EXPECT_NE(defaults.find("vis=50000;"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find(";pi=32;"), std::string::npos) << defaults;

  const auto text_of = [&](const json& custom) { return ok("custom_weather_text", {{"custom", custom}}).get<std::string>(); };
  struct Case {
    json custom;
    const char* part;
  };
  // Halves round away from zero, so 1.5 becomes 2. Values of the wrong kind, such as the text "2"
  // or a 1 where a boolean belongs, are not converted and leave the default. The semicolons in the
  // expected parts make sure that a whole value matches and not just its beginning.
  const Case cases[] = {
      {{{"precip", 2.5}}, ";pt=2;"},   // rounds to 3, which the encoder limits to 2
      {{{"precip", -2.5}}, ";pt=0;"},  // rounds to -3, limited to 0
      {{{"precip", 1.5}}, ";pt=2;"},
      {{{"precip", "2"}}, ";pt=0;"},
      {{{"precip", 1e300}}, ";pt=2;"},
      {{{"visibility_m", 1e300}}, "vis=50000;"},  // infinite as a float: the default
      {{{"visibility_m", 800U}}, "vis=800;"},
      {{{"visibility_m", "800"}}, "vis=50000;"},
      {{{"snow_cover", true}, {"snow_on_road", 1}}, "snow=1;snowroad=0"},
  };
  for (const Case& c : cases) {
    const std::string text = text_of(c.custom);
    EXPECT_NE(text.find(c.part), std::string::npos) << c.custom << " gave " << text;
  }
}

TEST_F(Listings, SeasonDates) {
  zone("South", {"-33.9", "151.2"});
  zone("North", {"52.5", "13.4"});
  ok("maps");  // a running launcher has listed its content, so its roots are known
  // The phase picks the month within the season and the day: early is the 10th of the first month,
  // mid the 15th of the second, late the 20th of the third. South of the equator the seasons lie
  // six months apart from these, so early spring is 10 September there.
  EXPECT_EQ(season("spring", "early", "2001-07-04", "maps/North/global.cfg", false),
            (json{{"date", "2001-03-10"}, {"word", "spring-early"}}));
  // The middle phase is named by the season alone, without a suffix.
  EXPECT_EQ(season("spring", "mid", "2001-07-04", "maps/North/global.cfg", false)["word"], "spring");
  EXPECT_EQ(season("winter", "late", "2001-07-04", "maps/South/global.cfg", false)["date"], "2001-08-20");
  EXPECT_EQ(season("spring", "early", "2001-07-04", "maps/South/global.cfg", false)["date"], "2001-09-10");
  // `keep` holds on to a date that already lies in the wanted month: 27 March is early spring and
  // stays, while 27 April on the next line is moved to 10 March.
  EXPECT_EQ(season("spring", "early", "2001-03-27", "maps/North/global.cfg", true)["date"], "2001-03-27");
  EXPECT_EQ(season("spring", "early", "2001-04-27", "maps/North/global.cfg", true)["date"], "2001-03-10");
  // Without a readable year 1989 is used, and a map that is empty or unknown counts as northern.
  EXPECT_EQ(season("winter", "mid", "", "", false)["date"], "1989-01-15");
  EXPECT_EQ(season("winter", "mid", "abc", "maps/None/global.cfg", false)["date"], "1989-01-15");
  // Only the first four characters matter for the year: "+995" reads as 995 and is written back
  // with four digits.
  EXPECT_EQ(season("summer", "late", "+995-x", "", false)["date"], "0995-08-20");
  EXPECT_EQ(season("summer", "late", "20\u00FC1", "", false)["date"], "1989-08-20");  // "ü" across the fourth byte
  // An unknown season is answered with nulls, not with an error.
  EXPECT_EQ(season("monsoon", "early", "2001-07-04", "", false), (json{{"date", nullptr}, {"word", nullptr}}));
  EXPECT_EQ(error("season_date", {{"season", "spring"}, {"phase", "early"}, {"date", ""}, {"map", ""}}),
            "keep: invalid type: null, expected a boolean");
  EXPECT_TRUE(error("season_date", {{"season", "spring"}, {"phase", "early"}, {"date", ""}, {"map", ""}, {"keep", "yes"}})
                  .starts_with("keep: invalid type"));
  // A southern map's time zone reached by climbing out of the game folder does not count.
  EXPECT_EQ(season("spring", "early", "2001", "../C/maps/South/global.cfg", false)["date"], "2001-03-10");
}

TEST_F(Listings, NearestAirports) {
  zone("Berlin", {"52.5", "13.4"});
  zone("Wien", {"48.2", "16.4"});
  // Nowhere has Vienna's latitude but no longitude. With no usable place the answer is EDDB and
  // not LOWW.
  zone("Nowhere", {"48.2"});
  ok("maps");  // a running launcher has listed its content, so its roots are known
  EXPECT_EQ(ok("nearest_airport", {{"map", "maps/Berlin/global.cfg"}}), "EDDB");
  EXPECT_EQ(ok("nearest_airport", {{"map", "maps/Wien/global.cfg"}}), "LOWW");
  EXPECT_EQ(ok("nearest_airport", {{"map", "maps/Nowhere/global.cfg"}}), "EDDB");

  // A changed timezone.txt is seen once the content change is announced.
  ruvo_testing::write_file(content_ / "maps/Berlin/timezone.txt", content::timezone_text("1", {"48.2", "16.4"}));
  // Still the old answer: the place read earlier is remembered, and writing the file alone does
  // not change that.
  EXPECT_EQ(ok("nearest_airport", {{"map", "maps/Berlin/global.cfg"}}), "EDDB");
  // Without this announcement the line below would go on giving EDDB.
  ruvo_cfg::content_changed();
  EXPECT_EQ(ok("nearest_airport", {{"map", "maps/Berlin/global.cfg"}}), "LOWW");
}

TEST_F(Listings, TutorialsAndAirportList) {
  // The language is French, but the only tutorial is German: it is shown all the same, and the
  // &lt; in its text arrives as "<".
  speak("FRA");
  content::write_tutorial(game_, 1, "DEU", {{}, "Erste Lektion", {"a&lt;b"}, {}});
  // Only LOWW is written here; EDDB is expected beside it without coming from this list.
  content::write_icao(content_, {{"LOWW", "Wien"}});
  ok("maps");  // the roots known, as after the page's start-up
  EXPECT_EQ(ok("tutorials"), json::parse(R"([{"number":1,"text":"a<b","title":"Erste Lektion"}])"));
  EXPECT_EQ(ok("metar_airports"), json::parse(R"([["EDDB","EDDB - Berlin Brandenburg"],["LOWW","LOWW - Wien"]])"));
}

TEST_F(Listings, MapsAndWeatherAsRecords) {
  content::write_weather(content_, "rain.rwt", {.precip = {"1", "128"}});
  const json maps = ok("maps");
  // This test writes no map of its own, so both come from the generated installation.
  ASSERT_EQ(maps.size(), 2U) << maps;
  EXPECT_EQ(maps[0]["file"], "maps/Haselmark/global.cfg");
  EXPECT_EQ(maps[0]["year_span"], nullptr);
  const json weather = ok("weather");
  ASSERT_EQ(weather.size(), 1U);
  // The kind 1 is shown as rain, and the intensity 128 of 255 as 50 percent.
  EXPECT_EQ(weather[0]["precip"], "rain 50%");
  EXPECT_EQ(weather[0]["installed"], true);
}

TEST_F(Listings, WithoutAGameFolder) {
  // Unsets the variable that the fixture has set. The content folder is still configured, but it
  // does not replace the game folder.
  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  for (const char* name : {"maps", "weather", "nearest_airport", "metar_airports"}) {
    // The same `map` goes to all four commands; those that do not read it ignore it.
    EXPECT_EQ(error(name, {{"map", "maps/x/global.cfg"}}), "no RUVO 2 folder configured (set it under Setup)") << name;
  }
  // Two commands manage without a game folder: no tutorials is an empty list, and a season's date
  // falls back to the northern calendar.
  EXPECT_EQ(ok("tutorials"), json::array());
  EXPECT_EQ(ok("season_date", {{"season", "autumn"}, {"phase", "late"}, {"date", "2020-01-01"}, {"map", "m"},
                               {"keep", false}})["date"],
            "2020-11-20");
}

TEST_F(Listings, RadioStationsSavedAndReadBack) {
  const json saved = ok("radio_stations_save",
                        {{"list", json::array({json{{"name", "A"}, {"address", "x"}}, 5, json{{"name", 3}}})}});
  // Of three entries only A is kept, and the answer is the list as stored, not as sent.
  EXPECT_EQ(saved, json::parse(R"([{"address":"x","name":"A"}])"));
  EXPECT_EQ(ok("radio_stations"), saved);
  // The number and the nameless object became pairs of empty texts, not nothing:
  // a nameless station with an address is numbered after A.
  const json numbered = ok("radio_stations_save", {{"list", json::array({json{{"name", "A"}, {"address", "x"}}, 5,
                                                                          json{{"name", 3}, {"address", "z"}}})}});
  // The nameless station is third in the list sent but second among those kept, since the 5 left
  // nothing behind; hence "Station 2".
  EXPECT_EQ(numbered[1], (json{{"name", "Station 2"}, {"address", "z"}}));
  // A text in place of the list is a type error, unlike wrong entries inside the list, which are
  // passed over.
  EXPECT_EQ(error("radio_stations_save", {{"list", "A=x"}}).substr(0, 6), "list: ");
}

TEST_F(Listings, TheDriverProgramAnswersFromAShell) {
  content::write_weather(content_, "fog.rwt", {.fog = "150\n1"});
  zone("Wien", {"48.2", "16.4"});
  const fs::path out = home_.path() / "out.txt";
  // Gives the exit status, or -1 after a signal. Answers and errors share one file, which the next
  // run overwrites.
  const auto run = [&](const std::string& args) {
    const std::string command = std::string(RUVO_API_CALL) + " " + args + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The single quotes carry the JSON through the shell unchanged, including the blanks around the
  // name that the command has to trim.
  ASSERT_EQ(run("custom_weather '{\"weather\":\" Weather/Fog.RWT \"}'"), 0) << ruvo_testing::read_file(out);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out))["visibility_m"], 150.0);
  ASSERT_EQ(run("nearest_airport '{\"map\":\"maps/Wien/global.cfg\"}'"), 0) << ruvo_testing::read_file(out);
  EXPECT_EQ(json::parse(ruvo_testing::read_file(out)), "LOWW");
  EXPECT_EQ(run("custom_weather '{\"weather\":\"Weather/fog\"}'"), 1);
  EXPECT_EQ(ruvo_testing::read_file(out), "error: Weather/fog is no weather file\n");
}

}  // namespace
