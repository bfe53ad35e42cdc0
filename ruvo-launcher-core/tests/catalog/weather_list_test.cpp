/*
 * Checks list_weather() and precip_text() against weather files that each test generates. The
 * fixture wraps the listing call, reduces its result to file paths, and reads back the index file
 * in which the records are kept. A test first writes files into the content or game folder, then
 * lists them, then may change a file or the language and list again. The order of those steps
 * matters, because a record is reused for as long as its file looks unchanged.
 */
#include "ruvo_launcher_lib/catalog/weather_list.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using namespace ruvo_launcher_lib;

// The first value is the kind (1 rain, 2 snow, anything else dry) and the second the intensity out
// of 255. So 128 / 255 = 50.2 % gives 50 %, a missing intensity counts as 0, and 510 gives 200 %
// because nothing caps the result.
TEST(WeatherPrecipitation, KindAndIntensity) {
  struct Case {
    std::vector<float> values;
    const char* text;
  };
  const Case cases[] = {
      {{1, 128}, "rain 50%"},
      {{2, 255}, "snow 100%"},
      {{1}, "rain 0%"},
      {{3, 100}, "dry"},
      {{}, "dry"},
      {{1.9F, 255}, "rain 100%"},  // the kind is cut toward zero
      {{-0.5F, 10}, "dry"},
      {{1e38F, 255}, "dry"},  // beyond 32 bits the kind saturates: no rain
      {{2, 127.5F}, "snow 50%"},
      {{1, 1.275F}, "rain 0%"},  // 0.5 rounds to the even 0
      {{1, 3.825F}, "rain 2%"},  // 1.5 rounds to the even 2
      {{1, 510}, "rain 200%"},
  };
  for (const Case& c : cases) {
    // An empty list has no first value to print, so -1 stands in for it in the failure message.
    EXPECT_EQ(precip_text(c.values), c.text) << (c.values.empty() ? -1.0F : c.values[0]);
  }
}

class WeatherListing : public CatalogHome {
 protected:
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
  // used here. A failed listing is recorded and comes back as an empty list.
  std::vector<WeatherInfo> listed() {
    auto list = list_weather();
    EXPECT_TRUE(list) << (list ? "" : ruvo_cfg::err(list.error()));
    return list ? *list : std::vector<WeatherInfo>{};
  }
  static std::vector<std::string> files(const std::vector<WeatherInfo>& list) {
    std::vector<std::string> out;
    for (const WeatherInfo& w : list) out.push_back(w.file);
    return out;
  }
  // Reads the index from disk, not from memory, so it shows what the last listing saved. Other
  // catalogs share the file, hence the filter on the weather prefix.
  std::vector<std::string> stored_keys() {
    const auto stored = nlohmann::json::parse(ruvo_testing::read_file(index::store_path()));
    std::vector<std::string> out;
    for (const auto& [key, value] : stored["entries"].items()) {
      if (key.starts_with("wx2|")) out.push_back(key);
    }
    return out;
  }
};

TEST_F(WeatherListing, RecordsOfTheFiles) {
  // The leading # stays in the file path but is dropped from the shown name, and the two
  // description lines are joined with a blank.
  content::write_weather(content, "#storm.rwt",
                         {.description = {"Dark", "and wet."}, .temp = "12.3\n10", .fog = "800\n2",
                          .clouds = " Overcast 1 \n400", .precip = {"1", "128"}, .snow = true});
  content::write_weather(content, "clear.rwt", {.clouds = "-1 \n0"});
  content::write_weather(content, "minus.rwt", {.clouds = "-"});
  content::write_weather(content, "two.rwt", {.clouds = "-2"});
  const fs::path sunny = content::write_weather(content, "sunny.RWT", {.name = "Own name"});
  // The ENG description file wins over the name inside the weather file. Its first block gives the
  // name, trimmed, and its second the description.
  content::write_bytes(content::dsc_path(sunny, "ENG"), content::dsc_bytes({{"  <Sunny day>  "}, {"Bright", "sky"}}));
  content::write_bytes(content / "Weather" / "readme.txt", "not weather");
  // A name that is nothing but the extension is no weather file, so this one is missing from the
  // list below, as is readme.txt.
  content::write_weather(content, ".rwt", {});

  const auto list = listed();
  EXPECT_EQ(files(list), (std::vector<std::string>{"Weather/#storm.rwt", "Weather/clear.rwt", "Weather/minus.rwt",
                                                   "Weather/sunny.RWT", "Weather/two.rwt"}));
  ASSERT_EQ(list.size(), 5U);
  const WeatherInfo& storm = list[0];
  EXPECT_EQ(storm.name, "storm");
  EXPECT_EQ(storm.description, "Dark and wet.");
  EXPECT_EQ(storm.temp, 12.3F);
  EXPECT_EQ(storm.fog_m, 800.0F);
  EXPECT_EQ(storm.clouds, "Overcast 1");
  EXPECT_EQ(storm.precip, "rain 50%");
  EXPECT_TRUE(storm.snow);
  EXPECT_TRUE(storm.installed);
  // Just the number -1 means a clear sky; a lone "-" and "-2" below are passed on as text.
  EXPECT_EQ(list[1].clouds, "clear");
  EXPECT_EQ(list[1].precip, "dry");
  EXPECT_EQ(list[2].clouds, "-");
  EXPECT_EQ(list[4].clouds, "-2");
  EXPECT_EQ(list[3].name, "Sunny day");
  EXPECT_EQ(list[3].description, "Bright sky");
  // The temperature is a float. JSON widens it to double, so 12.3 is written with the digits of
  // the nearest float.
  EXPECT_EQ(nlohmann::json(storm).at("temp").dump(), "12.300000190734863");
}

// Fog.rwt and FOG.rwt differ in case alone and so count as the same file. The fog value of 50
// shows that the record was read from the content folder's copy.
TEST_F(WeatherListing, AFileHiddenByTheContentFolderIsListedOnceFromThere) {
  content::write_weather(game, "Fog.rwt", {.name = "game"});
  content::write_weather(content, "FOG.rwt", {.fog = "50\n1"});
  installation_done();
  const auto list = listed();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].file, "Weather/FOG.rwt");
  EXPECT_EQ(list[0].fog_m, 50.0F);
  EXPECT_TRUE(list[0].installed);
}

TEST_F(WeatherListing, KeptWhileTheFileStaysAndDroppedWhenItGoes) {
  const fs::path rain = content::write_weather(content, "rain.rwt", {.precip = {"1", "255"}});
  const fs::path snow = content::write_weather(content, "snow.rwt", {.precip = {"2", "255"}});
  fs::create_directories(content / "Weather" / "folder.rwt");  // no file: nothing listed
  EXPECT_EQ(files(listed()), (std::vector<std::string>{"Weather/rain.rwt", "Weather/snow.rwt"}));
  EXPECT_EQ(stored_keys().size(), 3U) << "the folder is kept as no record";

  // Unseen while its time and length stay; seen once they change.
  rewrite_unseen(rain, content::weather_text({.precip = {"2", "255"}}));
  restart();
  // The file already says snow, but its record still answers with the old rain until touch_later()
  // moves the file's time.
  EXPECT_EQ(listed()[0].precip, "rain 100%");
  touch_later(rain);
  EXPECT_EQ(listed()[0].precip, "snow 100%");

  fs::remove(snow);
  EXPECT_EQ(files(listed()), std::vector<std::string>{"Weather/rain.rwt"});
  const auto keys = stored_keys();
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return k.ends_with("snow.rwt"); }), 0);
  EXPECT_EQ(keys.size(), 2U);

  // Another content language: the keys of the former one are dropped.
  speak("DEU");
  // Called for its side effect: listing in the new language saves the index and prunes the old
  // keys.
  listed();
  for (const std::string& key : stored_keys()) EXPECT_TRUE(key.starts_with("wx2|DEU|")) << key;
}

TEST_F(WeatherListing, NoGameFolder) {
  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  // The remembered folder is a search hint of its own, so it has to go as well as the variable
  // before the listing can fail.
  fs::remove(home_.path() / ".kelvara-root");
  restart();
  EXPECT_FALSE(list_weather());
}

}  // namespace
