/*
 * Checks the custom weather record: reading it from a "custom:" text, writing it back, filling it
 * from a weather file and giving it out as JSON. Values are brought into range on the way in, and
 * the encoded text lists the keys in a fixed order. Parsing cases can therefore be compared as
 * text through defaults_with, which needs only the keys that differ from the defaults. The names
 * of cloud kinds and their cover are tested apart from that.
 */
#include "ruvo_content/weather_choice.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

using ruvo_content::weather::Weather;
using ruvo_content::weather_choice::cloud_kind_index;
using ruvo_content::weather_choice::cover_of;
using ruvo_content::weather_choice::CustomWeather;

// The encoded text of the defaults with some keys' texts replaced.
std::string defaults_with(const std::map<std::string, std::string>& changed) {
  // The rows stand in the order in which encode writes the keys. A key in changed that is not in
  // this table has no effect, so a case has to use these names.
  static const char* const kKeys[][2] = {{"vis", "50000"}, {"br", "1.00"}, {"wd", "0"},    {"ws", "0.0"},
                                         {"t", "15.0"},    {"rh", "51"},   {"p", "1013"},  {"c", "0.000"},
                                         {"cb", "50"},     {"pt", "0"},    {"pi", "32"},   {"wet", "0.00"},
                                         {"snow", "0"},    {"snowroad", "0"}};
  std::string text = "custom:";
  for (const auto& [key, value] : kKeys) {
    // 7 is the length of "custom:", so the first key gets no separator in front of it.
    if (text.size() > 7) text += ';';
    const auto it = changed.find(key);
    text += std::string(key) + "=" + (it == changed.end() ? value : it->second);
  }
  return text;
}

Weather weather_with_temp(float t, float dew) {
  return Weather::parse(ruvo_cfg::CfgFile::from_bytes({}, "[temp]\n" + std::to_string(t) + "\n" + std::to_string(dew)));
}

}  // namespace

TEST(CustomWeather, TextsParseIntoNormalizedValues) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> encoded;  // keys that differ from the defaults
  };
  // For c, a text with a point and a value such as 0.5 is the cover itself. Otherwise the number
  // is rounded to a row from 0 to 4 with the covers 0, 0.35, 0.55, 0.75 and 1, so 1.5 goes to row
  // 2 and 9 to row 4. Values out of range stop at the nearest limit: vis=80000 becomes 50000,
  // which is the default and so is not listed. A value that does not parse keeps what was there
  // before: after t=+12.34 the text t=5x changes nothing.
  const Case cases[] = {
      {"custom:", {}},
      {"CUSTOM:", {}},
      {"custom:vis=80000;t=abc;pt=1.6;c=3;snow=0.5", {{"c", "0.750"}, {"pt", "2"}, {"snow", "1"}}},
      {"custom:wd=-90", {{"wd", "270"}}},
      {"custom:wd=720", {}},
      {"custom:wd=359.7", {}},  // a full turn is written as north
      {"custom:wd=-0.000001", {}},
      {"custom:c=0.5", {{"c", "0.500"}}},
      {"custom:c=0.4", {{"c", "0.400"}}},
      {"custom:c=1.5", {{"c", "0.550"}}},
      {"custom:c=2", {{"c", "0.550"}}},
      {"custom:c=9", {{"c", "1.000"}}},
      {"custom:c=-3.5", {}},
      {"custom:c=1e-1", {}},  // no point: row 0
      // Not finite, or beyond a double: the value does not parse.
      {"custom:t=nan;wd=inf", {}},
      {"custom:t=-inf;rh=NaN;p=infinity;vis=1e400", {}},
      {"custom:vis=1e40;ws=-1e300", {}},  // finite but huge: held in range
      {"custom: VIS = 70 ;Br=0.5;;x;=;ws=5,5;ws=3.;t=+12.34;t=5x;rh=.6;snowroad=1;unknown=1",
       {{"vis", "70"}, {"br", "0.50"}, {"ws", "3.0"}, {"t", "12.3"}, {"rh", "1"}, {"snowroad", "1"}}},
      {"custom:pt=2.5;pi=300;wet=-1;cb=1e9;p=0;br=9;t=-99", {{"pt", "2"}, {"pi", "255"}, {"cb", "5000"}, {"p", "900"},
                                                            {"br", "1.50"}, {"t", "-40.0"}}},
      {"custom:pt=-1e300;snow=0.49", {}},
  };
  for (const Case& c : cases) {
    const auto parsed = CustomWeather::parse(c.text);
    ASSERT_TRUE(parsed) << c.text;
    const std::string encoded = parsed->encode();
    EXPECT_EQ(encoded, defaults_with(c.encoded)) << c.text;
    // Encoded text must be stable: reading it and writing it again may not change a digit.
    EXPECT_EQ(CustomWeather::parse(encoded)->encode(), encoded) << c.text;
  }
  // The prefix is accepted in small letters or in capitals, but not mixed as "Custom:", and
  // nothing may stand before it.
  for (const char* other : {"Custom:vis=1", "custom", "", "metar:EDDB", " custom:"}) {
    EXPECT_FALSE(CustomWeather::parse(other)) << other;
  }
  const auto shares = CustomWeather::parse("custom:c=2;wd=-10");
  // Looks at the fields themselves, so the cover from the row and the turned wind direction are
  // already in place after parsing, not only in the encoded text.
  EXPECT_EQ(shares->cloud_cover, 0.55F);
  EXPECT_EQ(shares->wind_dir, 350.0F);
}

TEST(CustomWeather, NormalizeReplacesValuesThatAreNotFinite) {
  CustomWeather w;
  w.temp_c = std::numeric_limits<float>::quiet_NaN();
  w.wind_dir = std::numeric_limits<float>::infinity();
  w.humidity = -std::numeric_limits<float>::infinity();
  w.visibility_m = 10;
  w.precip = 7;
  const CustomWeather before = w;
  // The three values that are not finite fall back to their defaults and so do not appear here.
  // The finite ones go to the nearest limit: 10 becomes 50 and 7 becomes 2.
  EXPECT_EQ(w.encode(), defaults_with({{"vis", "50"}, {"pt", "2"}}));
  EXPECT_EQ(w.visibility_m, before.visibility_m);  // encode leaves the values alone
  w.normalize();
  EXPECT_EQ(w.temp_c, 15.0F);
  EXPECT_EQ(w.wind_dir, 0.0F);
  // Minus infinity gives the default 51 and not the lower end of the range.
  EXPECT_EQ(w.humidity, 51.0F);
  EXPECT_EQ(w.precip, 2);
}

TEST(CustomWeather, FromAWeatherFile) {
  const Weather empty = Weather::parse(ruvo_cfg::CfgFile::from_bytes({}, ""));
  // An empty weather file does not give the defaults of a custom weather: temperature, humidity
  // and intensity are 0 and the cloud base is 500. The text is therefore written out in full.
  EXPECT_EQ(CustomWeather::from_weather(empty, 1, 0).encode(),
            "custom:vis=50000;br=1.00;wd=0;ws=0.0;t=0.0;rh=0;p=1013;c=0.000;cb=500;pt=0;pi=0;wet=0.00;snow=0;snowroad=0");

  // The humidity is worked out from the temperature and the dew point: 20 and 10 degrees give
  // about 52.5 percent.
  EXPECT_NEAR(CustomWeather::from_weather(weather_with_temp(20, 10), 1, 0).humidity, 52.5F, 0.05F);
  // Air wetter than saturated is held at 100; a temperature at the formula's pole gives a number still.
  EXPECT_EQ(CustomWeather::from_weather(weather_with_temp(10, 30), 1, 0).humidity, 100.0F);
  EXPECT_TRUE(std::isfinite(CustomWeather::from_weather(weather_with_temp(-243.5F, -250), 1, 0).humidity));

  const Weather rain = Weather::parse(ruvo_cfg::CfgFile::from_bytes(
      {}, "[clouds]\nScattered\n1200\n[precip]\n1.5\n128\n[wind]\n-30\n60\n[fog]\n20\n1\n[snow]\n[press]\n-1\n"));
  // The two numbers are the brightness and the road wetness, which do not come from the file.
  // Limits apply here too: brightness 2 becomes 1.5, wind speed 60 becomes 50, and a visibility of
  // 20 becomes 50. The wind direction -30 is turned to 330 instead.
  const CustomWeather c = CustomWeather::from_weather(rain, 2.0F, 0.5F);
  EXPECT_EQ(c.cloud_cover, 0.55F);
  EXPECT_EQ(c.cloud_base_m, 1200.0F);
  EXPECT_EQ(c.precip, 2);
  EXPECT_EQ(c.precip_intensity, 128.0F);
  EXPECT_EQ(c.wind_dir, 330.0F);
  EXPECT_EQ(c.wind_speed, 50.0F);
  EXPECT_EQ(c.visibility_m, 50.0F);
  EXPECT_EQ(c.brightness, 1.5F);
  EXPECT_EQ(c.road_wetness, 0.5F);
  // A pressure of -1 in the file gives the default, not the lower limit of 900 that p=0 gives in a
  // custom text.
  EXPECT_EQ(c.pressure, 1013.0F);
  EXPECT_TRUE(c.snow_cover);

  // A shorter list than the file gives counts a missing kind as 0 and intensity as 32.
  Weather short_list = empty;
  short_list.precip = {1};
  EXPECT_EQ(CustomWeather::from_weather(short_list, 1, 0).precip_intensity, 32.0F);
  short_list.precip.clear();
  EXPECT_EQ(CustomWeather::from_weather(short_list, 1, 0).precip, 0);
}

TEST(CustomWeather, CloudKinds) {
  struct Case {
    const char* kind;
    std::optional<std::size_t> row;
    float cover;
  };
  // Blanks around a name and the case of its letters do not matter, and a negative number counts
  // as no clouds. The whole name has to match, so "Cumulonimbus" is not taken for "cumulus". An
  // unknown kind has no row and is given half cover.
  const Case cases[] = {
      {"", 0, 0},           {"  ", 0, 0},           {"-1", 0, 0},           {"-17", 0, 0},
      {" no clouds", 0, 0}, {"None", 0, 0},         {"cumulus", 1, 0.35F},  {"Few Clouds", 1, 0.35F},
      {"Cumulus 2", 2, 0.55F}, {" Scattered ", 2, 0.55F}, {"BROKEN", 3, 0.75F}, {"OVERCAST", 4, 1},
      {"overcast 1", 4, 1}, {"Cumulonimbus", std::nullopt, 0.5F}, {"Cumulus 4", std::nullopt, 0.5F},
      {"-", std::nullopt, 0.5F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cloud_kind_index(c.kind), c.row) << c.kind;
    Weather w;
    w.cloud_kind = c.kind;
    EXPECT_EQ(cover_of(w), c.cover) << c.kind;
  }
}

TEST(CustomWeather, JsonFormKeepsTheFieldOrder) {
  const auto j = to_json(*CustomWeather::parse("custom:c=2;pt=1;snow=1"));
  // The comparison is on the text, so the order of the fields counts. The cover must appear as
  // 0.55, although the float widened to a double would be 0.550000011920929.
  EXPECT_EQ(j.dump(),
            R"({"visibility_m":50000.0,"brightness":1.0,"wind_dir":0.0,"wind_speed":0.0,"temp_c":15.0,)"
            R"("humidity":51.0,"pressure":1013.0,"cloud_cover":0.55,"cloud_base_m":50.0,"precip":1,)"
            R"("precip_intensity":32.0,"road_wetness":0.0,"snow_cover":true,"snow_on_road":false})");
}

TEST(CustomWeather, LongTextsStayLinear) {
  // The pieces stand for empty parts, parts without a key, blanks to trim and one key set over and
  // over, each repeated up to a mebibyte of text.
  for (const char* piece : {";", "=;", " vis = 1 ;", "c=2;"}) {
    std::string text = "custom:";
    while (text.size() < (1U << 20)) text += piece;
    ASSERT_TRUE(CustomWeather::parse(text)) << piece;
  }
}
