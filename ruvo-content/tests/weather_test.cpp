/*
 * Feeds small weather texts to the parser and checks the resulting record field by field. Each
 * text goes through one helper that parses it in memory, so no test needs a file on disk or shares
 * state with another. The cases cover defaults, a text with many sections, and the edges where a
 * section is cut short, repeated or out of range.
 */
#include "ruvo_content/weather.hpp"

#include <gtest/gtest.h>

#include "ruvo_testing/fixtures.hpp"

namespace {

using ruvo_content::weather::Weather;

Weather weather_of(std::string_view text) { return Weather::parse(ruvo_cfg::CfgFile::from_bytes("w.rwt", text)); }

}  // namespace

TEST(Weather, DefaultsWithoutSections) {
  // The capital F keeps `[Fog]` from matching, so 5 and 6 are ignored and visibility stays at
  // 50000.
  const Weather w = weather_of("just text\n[Fog]\n5\n6\n");
  EXPECT_EQ(w.path, "w.rwt");
  EXPECT_EQ(w.name, "");
  EXPECT_EQ(w.cloud_kind, "-1");
  EXPECT_EQ(w.cloud_base, 500.0F);
  EXPECT_EQ(w.precip, std::vector<float>(5, 0.0F));
  EXPECT_EQ(w.visibility, 50000.0F);
  EXPECT_EQ(w.fog_value, 1.0F);
  EXPECT_EQ(w.pressure, 1013.0F);
  EXPECT_EQ(w.abs_humidity, 0.0F);
  EXPECT_FALSE(w.snow);
  EXPECT_FALSE(w.snow_on_road);
}

TEST(Weather, ReadsEverySection) {
  const Weather w = weather_of(
      "[name]\r\nSommerregen  \r\n"
      "[description]\r\nWarm rain,\r\n\r\n [end]\r\nin the evening.\r\n[end]\r\n"
      "[wind]\r\n270\r\n4,5\r\n"
      "[temp]\r\n20\r\n10\r\n"
      "[fog]\r\n0\r\n2\r\n"
      "[press]\r\n998\r\n"
      "[clouds]\r\nCumulus 2 \r\n1200\r\n"
      "[groundwet]\r\n128\r\n1e39\r\nwet\r\n"
      "[snowOnRoad]\r\n[snowonroad]\r\n[SNOWONROAD]\r\n"
      "[fog]\r\n800\r\n");
  EXPECT_EQ(w.name, "Sommerregen");
  // Only a line that is exactly `[end]` closes the description; the indented one is kept as text.
  EXPECT_EQ(w.description, "Warm rain,\n\n [end]\nin the evening.");
  EXPECT_EQ(w.wind_dir, 270.0F);
  EXPECT_EQ(w.wind_speed, 4.5F);
  EXPECT_EQ(w.temp, 20.0F);
  // A dew point of 10 °C gives a vapour pressure of about 12.28 hPa; 216.7 * 12.28 / 293.15 K is
  // about 9.08 g/m³.
  EXPECT_NEAR(w.abs_humidity, 9.08F, 0.005F);
  // The second [fog] overwrites both values; its missing line reads as 0.
  EXPECT_EQ(w.visibility, 800.0F);
  EXPECT_EQ(w.fog_value, 0.0F);
  EXPECT_EQ(w.pressure, 998.0F);
  EXPECT_EQ(w.cloud_kind, "Cumulus 2");
  EXPECT_EQ(w.cloud_base, 1200.0F);
  // Beyond a 32-bit float reads as 0.
  EXPECT_EQ(w.groundwet, (std::array<float, 3>{128.0F, 0.0F, 0.0F}));
  EXPECT_TRUE(w.snow_on_road);
  EXPECT_FALSE(w.snow);
}

TEST(Weather, FogTemperatureAndDescriptionEdges) {
  const Weather fog = weather_of("[fog]\n0\n2\n");
  // Zero or negative visibility becomes 100000, unlike an absent section, which leaves 50000.
  EXPECT_EQ(fog.visibility, 100000.0F);
  EXPECT_EQ(fog.fog_value, 2.0F);
  EXPECT_EQ(weather_of("[fog]\n-5\n").visibility, 100000.0F);

  // Below freezing the other constants: -5 °C with dew point -8 °C.
  EXPECT_NEAR(weather_of("[temp]\n-5\n-8\n").abs_humidity, 2.70F, 0.01F);
  // The formula's pole and absolute zero give no number: 0.
  EXPECT_EQ(weather_of("[temp]\n10\n-237.3001\n").abs_humidity, 0.0F);
  EXPECT_EQ(weather_of("[temp]\n-273.15\n5\n").abs_humidity, 0.0F);

  // Without `[end]` the description runs to the end of the text and swallows `[name]`, so the name
  // stays empty.
  const Weather open = weather_of("[description]\nline 1\n[name]\nlater\n");
  EXPECT_EQ(open.description, "line 1\n[name]\nlater");
  EXPECT_EQ(open.name, "");
}

TEST(Weather, PrecipitationTakesUpToFiveValues) {
  struct Case {
    const char* text;
    std::vector<float> precip;
    bool snow;
  };
  // Values after the second are optional: a blank line or keyword ends them, and a sixth is
  // ignored. A repeated section starts from zeros, so 1 to 5 followed by a lone 1 leaves {1, 0, 0,
  // 0, 0}.
  const Case cases[] = {
      {"[precip]\n1\n128\n[snow]\n", {1, 128, 0, 0, 0}, true},  // the keyword line is not consumed
      {"[precip]\n2\n200\n3\n4\n5\n6\n", {2, 200, 3, 4, 5}, false},
      {"[precip]\n1\n128\n   \n4\n5\n", {1, 128, 0, 0, 0}, false},
      {"[precip]\n1\n128\n7\n[snow]\n", {1, 128, 7, 0, 0}, true},
      {"[precip]\n[snow]\n", {0, 0, 0, 0, 0}, true},
      {"[precip]\n1\n", {1, 0, 0, 0, 0}, false},
      {"[precip]\n1\n2\n3\n4\n5\n[precip]\n1\n", {1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const Weather w = weather_of(c.text);
    EXPECT_EQ(w.precip, c.precip) << c.text;
    EXPECT_EQ(w.snow, c.snow) << c.text;
  }
}
