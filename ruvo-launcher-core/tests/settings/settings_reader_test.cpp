/*
 * Checks how the text of a settings file becomes the JSON object the launcher works with. Most
 * tests pass text straight to settings_from_text_on, where std::nullopt stands for no file and the
 * flag picks the alternative defaults. The object read without text is the baseline that other
 * results are compared with, whole or by size. The last two tests call the route arrow and per-key
 * converters directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "ruvo_launcher_lib/settings/settings_file.hpp"

using nlohmann::json;
using namespace ruvo_launcher_lib;

TEST(SettingsReader, NoTextGivesEveryDefault) {
  const json none = settings_from_text_on(std::nullopt, false);
  EXPECT_EQ(none.size(), 278u);
  EXPECT_EQ(none["disable_plugins"], true);
  EXPECT_EQ(none["ui_theme"], "dark");
  EXPECT_EQ(none["graphics"], "vanilla_plus");
  EXPECT_EQ(none["enhanced"], false);
  EXPECT_EQ(none["nav_dynamic_arrows"], false);
  EXPECT_EQ(none["nav_map_arrows"], false);
  // Defaults keep the kind the tables give them.
  EXPECT_TRUE(none["triple_width_mm"].is_number_integer());
  EXPECT_TRUE(none["wheel_range"].is_number_float());
  EXPECT_EQ(none["time_speed"], "1");
  EXPECT_EQ(none["remote_cockpit_port"], 8642);
  EXPECT_EQ(none["pax_entry_doors"], "as_bus");

  // An existing file, empty or holding nothing but comments, differs only in the plugins.
  for (const char* text : {"", "\n# Kelvara settings\n; msaa=2\n\n   \nmsaa\n=2\n"}) {
    SCOPED_TRACE(text);
    json read = settings_from_text_on(std::string_view(text), false);
    EXPECT_EQ(read["disable_plugins"], false);
    // Setting the one differing member back allows a comparison of the whole object. That also
    // proves the commented msaa=2 and the pair of lines "msaa" and "=2" left msaa at its default.
    read["disable_plugins"] = true;
    EXPECT_EQ(read, none);
  }
}

TEST(SettingsReader, AlternativeDefaultsAreOnlyAStart) {
  const json alt = settings_from_text_on(std::nullopt, true);
  const json expected_changes = {{"msaa", 2},          {"anisotropy", 4},         {"ssao", false},
                                 {"shadow_size", 1024}, {"mirror_size", 128},     {"max_fps", 60},
                                 {"max_obj_dist", "900"}, {"pax_density", 0.7}, {"navigator_corner", "top-center"}};
  json plain = settings_from_text_on(std::nullopt, false);
  // update replaces just the nine listed members, so a further difference between the two sets of
  // defaults fails the comparison.
  plain.update(expected_changes);
  EXPECT_EQ(alt, plain);
  EXPECT_EQ(settings_from_text_on(std::string_view("msaa=8"), true)["msaa"], 8);
}

TEST(SettingsReader, OnlyKnownKeysReachTheObject) {
  const json s = settings_from_text_on(
      std::string_view("imported_from_ruvo=1\ntemporal_upscalers=dlss\ntexture_memory=512\nTexMemLimit=9\n"
                       "nav_arrows=1\nrenderer=enhanced\nrt=1\nwindow_size=800x600\nversion=4\nmy_key=1\n"),
      false);
  for (const char* absent : {"imported_from_ruvo", "temporal_upscalers", "texture_memory", "texmemlimit",
                             "nav_arrows", "renderer", "rt", "window_size", "version", "my_key"}) {
    EXPECT_FALSE(s.contains(absent)) << absent;
  }
  // The size catches an extra member under a name the loop above does not list.
  EXPECT_EQ(s.size(), 278u);
}

TEST(SettingsReader, RouteArrowsFallBackToTheOldSwitch) {
  struct Case {
    const char* text;
    bool dynamic, map;
  };
  // A key's own line wins and nav_arrows fills in just what is missing. In the third case map
  // stays false from its own 0, while dynamic has no line and takes the yes.
  const Case cases[] = {{"", false, false},
                        {"nav_arrows=1", true, true},
                        {"nav_map_arrows=0\nNAV_ARROWS = yes", true, false},
                        {"nav_dynamic_arrows=1\nnav_arrows=0", true, false},
                        {"; nav_arrows=1\n#nav_map_arrows=1", false, false}};
  for (const Case& c : cases) {
    const RouteArrows a = route_arrows_from_text(c.text);
    EXPECT_EQ(a.dynamic, c.dynamic) << c.text;
    EXPECT_EQ(a.map, c.map) << c.text;
  }
}

TEST(SettingsReader, PerKeyConverters) {
  EXPECT_EQ(head_tracking_source(" Tobii "), "tobii");
  EXPECT_EQ(head_tracking_value("head_tracking_smoothing", std::nullopt), 0.5);
  // Too large a number gives the fallback, not the nearest limit: 1.01 becomes 0.1. Within range
  // it is rounded to steps of 0.05, so 0.974 becomes 0.95.
  EXPECT_EQ(head_tracking_value("anything", 1.01), 0.1);
  EXPECT_EQ(head_tracking_value("anything", 0.974), 0.95);
  // Weights are clamped instead: 250 drops to 200 and minus infinity rises to 0.
  EXPECT_EQ(weight_value("passenger_weight_kg", "250"), json(200.0));
  EXPECT_EQ(weight_value("passenger_weight_spread", "-inf"), json(0.0));
}
