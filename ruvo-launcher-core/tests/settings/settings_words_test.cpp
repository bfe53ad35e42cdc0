/*
 * Checks the functions that turn the many spellings of a choice into the one word the settings
 * use. The mappers return a word even for text they do not know, so the tables hold fallbacks next
 * to real matches and no errors. Mappers with the same signature share one table through function
 * pointers. Entry doors and resolutions have tables of their own, the doors because a missing
 * value is allowed there.
 */
#include <gtest/gtest.h>

#include <string>

#include "ruvo_launcher_lib/settings/settings_words.hpp"

using namespace ruvo_launcher_lib;

TEST(SettingsWords, EachMapperKnowsItsSpellings) {
  using Mapper = std::string_view (*)(std::string_view);
  struct Case {
    // Kept as text because a function pointer cannot tell a reader of the failure message which
    // mapper it was.
    const char* mapper_name;
    Mapper mapper;
    std::string value, word;
  };
  // The same text can mean different things to different mappers, so their word lists cannot be
  // merged. "2" is enhanced_plus for graphics but detailed for the overlay, and "yes" is auto for
  // street lights but off for the overlay, where "true" gives compact. "medium" exists for rain,
  // while clouds and puddles turn it into high. Unknown text takes the mapper's own fallback:
  // "sometimes" becomes full and "fsr2" becomes default.
  const Case cases[] = {
      {"graphics_mode", graphics_mode, " Enhanced\t", "enhanced"},
      {"graphics_mode", graphics_mode, "Enhanced-Plus", "enhanced_plus"},
      {"graphics_mode", graphics_mode, "enhanced plus", "enhanced_plus"},
      {"graphics_mode", graphics_mode, "ENHANCED+", "enhanced_plus"},
      {"graphics_mode", graphics_mode, "2", "enhanced_plus"},
      {"graphics_mode", graphics_mode, "Ruvo 2", "vanilla"},
      {"graphics_mode", graphics_mode, "vanilla-plus", "vanilla_plus"},
      {"graphics_mode", graphics_mode, "3", "vanilla_plus"},
      {"graphics_mode", graphics_mode, "", "vanilla_plus"},
      {"light_shadows", light_shadows, "1", "street"},
      {"light_shadows", light_shadows, "street", "street"},
      {"light_shadows", light_shadows, "Every", "all"},
      {"light_shadows", light_shadows, "none", "off"},
      {"street_light", street_light, "yes", "auto"},
      {"street_light", street_light, "TRUE", "on"},
      {"street_light", street_light, "0", "off"},
      {"cloud_quality", cloud_quality, "  LOW ", "low"},
      {"cloud_quality", cloud_quality, "medium", "high"},
      {"rain_quality", rain_quality, "Medium", "medium"},
      {"units_setting", units_setting, "Imperial", "us"},
      {"units_setting", units_setting, "british", "uk"},
      {"units_setting", units_setting, "metres", "metric"},
      {"upscaler_word", upscaler_word, "DLSS", "dlss"},
      {"upscaler_word", upscaler_word, "fsr2", "default"},
      {"vehicle_smoke", vehicle_smoke, "player_only", "player"},
      {"vehicle_smoke", vehicle_smoke, "player only", "all"},
      {"mirror_quality", mirror_quality, "ENHANCED", "enhanced"},
      {"mirror_refresh", mirror_refresh, "Economy", "eco"},
      {"mirror_refresh", mirror_refresh, "every_frame", "every"},
      {"mirror_refresh", mirror_refresh, "sometimes", "full"},
      {"perf_overlay_mode", perf_overlay_mode, "yes", "off"},
      {"perf_overlay_mode", perf_overlay_mode, "2", "detailed"},
      {"perf_overlay_mode", perf_overlay_mode, "true", "compact"},
      {"puddles", puddles, "0", "off"},
      {"puddles", puddles, "medium", "high"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.mapper(c.value), c.word) << c.mapper_name << "(" << c.value << ")";
  }
}

TEST(SettingsWords, EntryDoors) {
  struct Case {
    std::string value, word;
  };
  // Space, hyphen and slash separate words alike, and case does not matter. "middle" is unknown
  // and leaves the choice to the bus.
  const Case cases[] = {{"Front Door", "first"}, {"front-two", "first_two"}, {"rear/door", "last"},
                        {"BOTH", "first_two"},   {"middle", "as_bus"},       {"", "as_bus"}};
  for (const Case& c : cases) EXPECT_EQ(entry_doors_setting(c.value), c.word) << c.value;
  // No value at all gives the same word as an empty or unknown one.
  EXPECT_EQ(entry_doors_setting(std::nullopt), "as_bus");
}

TEST(SettingsWords, ResolutionText) {
  struct Case {
    std::string value, text;
  };
  // The limits themselves are accepted: 320 by 240 at the low end and 16384 by 16384 at the high
  // end, while 319, 239 and 16385 give auto. Numbers are written anew, so a plus sign and leading
  // zeros vanish, however many zeros there are. The literal with the multiplication sign is split
  // in two because a hex escape would otherwise swallow the digits 600.
  const Case cases[] = {
      {" 1920 X 1080 ", "1920x1080"}, {"1280*720", "1280x720"},      {"800\xC3\x97" "600", "800x600"},
      {"+1920x01080", "1920x1080"},   {"320x240", "320x240"},         {"16384x16384", "16384x16384"},
      {"1920\tx\t1080", "1920x1080"}, {"319x240", "auto"},            {"1920x239", "auto"},
      {"16385x1080", "auto"},         {"1920x1080x60", "auto"},       {"x1080", "auto"},
      {"auto", "auto"},               {"1920x", "auto"},              {"-1920x1080", "auto"},
      {"4294967296x1080", "auto"},    {"00000000000000001920x1080", "1920x1080"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolution_text(c.value), c.text) << c.value;
}
