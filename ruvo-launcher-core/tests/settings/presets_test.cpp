/*
 * Checks two kinds of presets: the built-in graphics list, and those read from the .rop files in a
 * game's option_presets folder. For the built-in list the tests fix order, key sets and value
 * types, and they address presets by index, so the order matters. The .rop tests go through real
 * files: option_presets() uses the connected game folder, option_presets_in() the folder it is
 * given.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/settings/presets.hpp"
#include "ruvo_testing/installation.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib;
using nlohmann::json;

TEST(GraphicsPresets, SixPresetsFromLowToUltra) {
  const auto presets = graphics_presets();
  std::vector<std::string> names;
  for (const auto& p : presets) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Low", "Medium", "High", "Extra", "Max", "Ultra"}));

  const json& low = presets[0].settings;
  // Low lacks the three keys named below, so it has 28 - 3 = 25.
  EXPECT_EQ(low.size(), 25U);
  for (const char* kept : {"ssao", "shadows", "detail_textures"}) EXPECT_FALSE(low.contains(kept)) << kept;
  for (std::size_t i = 1; i < presets.size(); ++i) EXPECT_EQ(presets[i].settings.size(), 28U) << names[i];

  // Each preset has the same keys as Medium, apart from Low's three.
  for (const auto& p : presets) {
    for (const auto& [key, value] : p.settings.items()) {
      // Must stop the test: the presets are const, and operator[] on a const json may not be used
      // with a missing key.
      ASSERT_TRUE(presets[1].settings.contains(key)) << key;
      EXPECT_EQ(value.type(), presets[1].settings[key].type()) << p.name << " " << key;
    }
  }
}

TEST(GraphicsPresets, ColumnsThatDiffer) {
  const auto presets = graphics_presets();
  // The six values stand in the order of the presets, from Low to Ultra.
  struct Case { const char* key; json values[6]; };
  // The columns do not all rise from left to right: Medium has msaa 4 and high puddles, High only
  // msaa 2 and low puddles.
  const Case cases[] = {
      {"graphics", {"vanilla", "vanilla_plus", "enhanced", "enhanced", "enhanced", "enhanced"}},
      {"ray_tracing", {false, false, false, false, false, true}},
      {"msaa", {1, 4, 2, 4, 4, 4}},
      {"cloud_shadows", {false, false, false, true, true, true}},
      {"light_glow", {false, false, false, true, true, true}},
      {"puddles", {"off", "high", "low", "high", "high", "high"}},
      {"view_distance", {"300", "auto", "auto", "auto", "2000", "2000"}},
      {"min_obj_size", {0.03, 0.013, 0.013, 0.01, 0.005, 0.005}},
      {"render_scale", {"0.75", "auto", "auto", "auto", "auto", "auto"}},
      {"street_light", {"off", "off", "off", "auto", "on", "on"}},
      {"reflections", {1.0, 1.0, 1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(presets[i].settings[c.key], c.values[i]) << presets[i].name << " " << c.key;
      // Needed beside the comparison above, because json treats 1 and 1.0 as equal. Without it,
      // reflections could turn into a whole number unnoticed.
      EXPECT_EQ(presets[i].settings[c.key].type(), c.values[i].type()) << presets[i].name << " " << c.key;
    }
  }
  EXPECT_EQ(preset_json(presets[5]), (json{{"name", "Ultra"}, {"settings", presets[5].settings}}));
}

TEST_F(SettingsHome, OptionPresetsComeFromTheGamesRopFilesInByteOrder) {
  // With no game connected the list is empty, which is not an error.
  EXPECT_TRUE(option_presets().empty());

  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(game.path(), ruvo_testing::InstallationSpec{}
                                                   .with_file("option_presets/B.rop", "[maxFPS]\n60 fps\n")
                                                   .with_file("option_presets/A.ROP", "")
                                                   .with_file("option_presets/a.rop", "[maxFPS]\n-5\n")
                                                   .with_file("option_presets/notes.txt", "[maxFPS]\n1\n"));
  connect_game_folder(game.path());
  const auto presets = option_presets();
  std::vector<std::string> names;
  for (const auto& p : presets) names.push_back(p.name);
  // Capitals sort before small letters in byte order, so "B" comes before "a". The extension may
  // be in either case, and notes.txt is ignored.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a"}));

  // A.ROP is empty, so it shows the values that a preset gets without any keyword. 0.013F widened
  // to double is not the same number as 0.013, hence the cast.
  const json defaults = {{"max_fps", 0},
                         {"min_obj_size", static_cast<double>(0.013F)},
                         {"max_obj_dist", "900"},
                         {"mirror_size", 256}};
  EXPECT_EQ(presets[0].settings, defaults);
  // The number is read from the front of "60 fps". An options.cfg with the same line gives no
  // max_fps at all.
  EXPECT_EQ(presets[1].settings["max_fps"], 60);
  // The -5 in a.rop is raised to 0.
  EXPECT_EQ(presets[2].settings["max_fps"], 0);
}

TEST(OptionPresets, PatchValues) {
  struct Case { std::string lines; const char* key; json value; };
  // Presets are read by other rules than options.cfg: max_obj_dist keeps "-20" instead of stopping
  // at "0", min_obj_size 1 is not held to 0.2, and " 8" with its leading blank gives no
  // anisotropy. The mirror size is a power of two held between 64 and 2048: 12 means 4096 and
  // becomes 2048, 4 means 16 and becomes 64.
  const Case cases[] = {
      {"[performance_maxObjDist]\n-20\n", "max_obj_dist", "-20"},
      {"[performance_maxObjDist]\n899.5\n", "max_obj_dist", "900"},
      {"[texFilter]\n2\n 8\n", "anisotropy", nullptr},
      {"[texFilter]\n2\n32\n", "anisotropy", 16},
      {"[texFilter]\n2\n", "anisotropy", nullptr},
      {"[performance_reflTexSize]\n12\n", "mirror_size", 2048},
      {"[performance_reflTexSize]\n4\n", "mirror_size", 64},
      {"[performance_realreflexions]\neco\n", "mirror_refresh", "eco"},
      {"[performance_minObjSize]\n1\n", "min_obj_size", 1.0},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that p.rop is the only preset found.
    ruvo_testing::TempDir game;
    ruvo_testing::write_file(game / "option_presets" / "p.rop", c.lines);
    const auto presets = option_presets_in(game.path());
    ASSERT_EQ(presets.size(), 1U);
    const json& s = presets[0].settings;
    if (c.value.is_null()) {
      EXPECT_FALSE(s.contains(c.key)) << c.lines;
    } else {
      // value() with a null default turns a missing key into a failed comparison instead of an
      // exception.
      EXPECT_EQ(s.value(c.key, json()), c.value) << c.lines;
    }
  }
}
