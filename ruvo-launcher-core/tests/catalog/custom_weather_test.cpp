/*
 * Checks how a weather choice becomes a CustomWeather or an error text. A choice is either a game
 * path to an .rwt file, looked up across the content roots, or a compact text that begins with
 * "custom:". The last test makes sure that a path cannot climb out of those roots.
 */
#include "ruvo_launcher_lib/catalog/custom_weather.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using ruvo_content::weather_choice::CustomWeather;
using ruvo_launcher_lib::custom_weather::custom_weather;

class CustomWeatherChoice : public CatalogHome {};

TEST_F(CustomWeatherChoice, AWeatherFileAcrossTheRoots) {
  // The file goes into the content folder, not the installation, so finding it takes the second
  // root. The first lines of temp and fog give 5 degrees and 120 m; a groundwet of 255 becomes a
  // wetness of 1.0.
  content::write_weather(content, "fog.rwt",
                         {.temp = "5\n4", .fog = "120\n1", .clouds = "Overcast 1\n300", .groundwet = {"255"}});
  const auto fog = custom_weather(" Weather/Fog.RWT ");
  ASSERT_TRUE(fog) << ruvo_cfg::err(fog.error());
  EXPECT_EQ(fog->visibility_m, 120.0F);
  EXPECT_EQ(fog->temp_c, 5.0F);
  EXPECT_EQ(fog->brightness, 1.0F);
  EXPECT_EQ(fog->road_wetness, 1.0F);
  EXPECT_EQ(fog->cloud_cover, 1.0F);

  // A compact text is decoded, trimmed first.
  const auto text = custom_weather("\u00A0custom:vis=800;t=-3;pt=2\t");
  // The no-break space in front has to be trimmed as well, or the text would not begin with
  // "custom:".
  ASSERT_TRUE(text);
  EXPECT_EQ(text->visibility_m, 800.0F);
  EXPECT_EQ(text->precip, 2);
}

TEST_F(CustomWeatherChoice, WhatIsNoWeatherFile) {
  content::write_weather(content, "fog.rwt", {});
  struct Case {
    const char* choice;
    const char* error;
  };
  // The error quotes the trimmed choice, which leaves nothing before " is" for blanks. No
  // extension is added, so "Weather/fog" fails although fog.rwt exists, and "custom" without its
  // colon counts as a path.
  const Case cases[] = {
      {"Weather/fog", "Weather/fog is no weather file"},
      {"  ", " is no weather file"},
      {"custom", "custom is no weather file"},
  };
  for (const Case& c : cases) {
    const auto answer = custom_weather(c.choice);
    ASSERT_FALSE(answer) << c.choice;
    EXPECT_EQ(ruvo_cfg::err(answer.error()), c.error);
  }
  const auto missing = custom_weather("Weather/none.rwt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(ruvo_cfg::err(missing.error()).starts_with("reading Weather/none.rwt: ")) << ruvo_cfg::err(missing.error());
}

TEST_F(CustomWeatherChoice, NeverReadOutsideTheContentRoots) {
  // A weather file beside the game folder, and one game path after another that climbs towards it.
  content::write_weather(t.path(), "outside.rwt", {.temp = "33\n0"});
  for (const char* choice : {"../Weather/outside.rwt", "Weather/../../Weather/outside.rwt",
                             "Weather\\..\\..\\..\\Weather\\outside.rwt", "/../../Weather/outside.rwt"}) {
    const auto answer = custom_weather(choice);
    // Only the bait has 33 degrees, so an error or any other weather passes.
    EXPECT_FALSE(answer && answer->temp_c == 33.0F) << choice;
  }
  // Also when the game folder is the only place known (no content folder).
  ruvo_testing::ScopedEnv no_content("RUVO_CONTENT", std::nullopt);
  // The roots must be registered afresh, or the content folder would still be known.
  restart();
  for (const char* choice : {"../Weather/outside.rwt", "Weather/../../Weather/outside.rwt"}) {
    const auto answer = custom_weather(choice);
    EXPECT_FALSE(answer && answer->temp_c == 33.0F) << choice;
  }
}

}  // namespace
