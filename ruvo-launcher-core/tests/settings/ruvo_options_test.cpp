/*
 * Checks ruvo_options(), which reads options.cfg from a game folder and turns its bracketed
 * keywords into settings, the last map and the last driver. The tests pass their text through
 * imported(), which writes it to a temporary folder, so no case sees another's file. They fix
 * which unusable values drop a key, which fall back to a default and which are pulled into range.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_testing/fixtures.hpp"

using ruvo_launcher_lib::ruvo_options;
using nlohmann::json;

namespace {

json imported(const std::string& options_text) {
  ruvo_testing::TempDir game;
  ruvo_testing::write_file(game / "options.cfg", options_text);
  auto result = ruvo_options(game.path());
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After
  // a failure the caller gets a null json.
  EXPECT_TRUE(result);
  return result.value_or(json());
}

// These keys are present whatever the file says. The four flags apart from driverview_smooth are
// flipped by a keyword alone, with no value line, as the last cases of the value table show.
const json kAlwaysSet = {{"sound_maxcount", 100}, {"head_movement", false},   {"driverview_smooth", false},
                         {"collision_vehicles", true}, {"collision_objects", true}, {"driver", false}};

}  // namespace

TEST(RuvoOptions, AFileWithoutKnownKeywordsGivesTheSixFixedKeys) {
  const json r = imported("[something]\n1\n");
  // Compares the whole object, so an extra key would fail as well as a missing one.
  EXPECT_EQ(r["settings"], kAlwaysSet);
  EXPECT_TRUE(r["last_map"].is_null());
  EXPECT_TRUE(r["last_driver"].is_null());
}

TEST(RuvoOptions, AMissingFileGivesNothing) {
  ruvo_testing::TempDir game;
  EXPECT_FALSE(ruvo_options(game.path()));
}

// Each case: the options file's lines, the settings key, and the value it must
// hold (null: the key is left out).
TEST(RuvoOptions, ValuesAreReadStrictlyAndHeldInRange) {
  struct Case { std::string lines; const char* key; json value; };
  // Rounding depends on the key: 899.5 becomes "900" for max_obj_dist, but 7.9 becomes 7 for
  // ai_max_parked. Values out of range are held at the limit: the AIPassFactor is a percentage, so
  // 150 gives 1.5, while 500 would be 5.0 and stops at 3.0. The mirror size is an exponent: 8
  // gives 256, 3 gives 8 and is raised to 64. Text that is no number drops max_fps, but
  // sound_maxcount falls back to 100. An unknown language becomes "ENG", a blank one is left out.
  const Case cases[] = {
      {"[maxFPS]\n60,5\n", "max_fps", 60},
      {"[maxFPS]\n-30\n", "max_fps", 0},
      {"[maxFPS]\n60 fps\n", "max_fps", nullptr},
      {"[maxFPS]\n1,000\n", "max_fps", 1},
      {"[maxFPS]\n inf\n", "max_fps", nullptr},
      {"[maxFPS]\n.5e1\n", "max_fps", 5},
      {"[performance_maxObjDist]\n899.5\n", "max_obj_dist", "900"},
      {"[performance_maxObjDist]\n-20\n", "max_obj_dist", "0"},
      {"[performance_maxObjDist]\n1e30\n", "max_obj_dist", "9223372036854775807"},
      {"[performance_minObjSize]\n0.5\n", "min_obj_size", 0.2},
      {"[performance_minObjSize]\n-1\n", "min_obj_size", 0.0},
      {"[texFilter]\n2\n", "anisotropy", nullptr},
      {"[texFilter]\n2\n0\n", "anisotropy", 1},
      {"[texFilter]\n2\n32\n", "anisotropy", 16},
      {"[texFilter]\n2\n+4\n", "anisotropy", 4},
      {"[texFilter]\n2\n 8\n", "anisotropy", 8},
      {"[texFilter]\n2\n4.0\n", "anisotropy", nullptr},
      {"[performance_reflTexSize]\n8\n", "mirror_size", 256},
      {"[performance_reflTexSize]\n3\n", "mirror_size", 64},
      {"[performance_reflTexSize]\n20\n", "mirror_size", 2048},
      {"[performance_realreflexions]\neco\n", "mirror_refresh", "eco"},
      {"[sound_vol_master]\n1.5\n", "volume", 1.0},
      {"[sound_doppler]\nOFF\n", "doppler", false},
      {"[sound_doppler]\n0\n", "doppler", true},
      {"[sound_maxcount]\nabc\n", "sound_maxcount", 100},
      {"[sound_maxcount]\n-5\n", "sound_maxcount", -5},
      {"[language]\n Deutsch \n", "language", "DEU"},
      {"[language]\nklingon\n", "language", "ENG"},
      {"[language]\n   \n", "language", nullptr},
      {"[wear_lifespan]\n9\n", "maintenance", 4},
      {"[AIUnschedFactor]\n301.9\n", "ai_unsched_factor", 300},
      {"[AIMaxCountScheduled]\n-4\n", "ai_max_scheduled", 0},
      {"[AIMaxCountRandom]\n5\n0\n1\n1\n1\n1\n1\n1\n1\n", "ai_max_humans", 1},
      {"[AIMaxCountRandom]\n5\n12\n", "ai_max_humans", 12},
      {"[AIMaxCountParked]\n7.9\n", "ai_max_parked", 7},
      {"[AIPassFactor]\n150\n", "pax_density", 1.5},
      {"[AIPassFactor]\n500\n", "pax_density", 3.0},
      {"[ticketselling]\n0.5\n", "boarding", "auto"},
      {"[ticketselling]\n1\n", "boarding", "pay"},
      {"[driverview_moving]\n", "head_movement", true},
      {"[no_collision_vehToVeh]\n", "collision_vehicles", false},
      {"[no_collision]\n", "collision_objects", false},
      {"[see_own_driver]\n", "driver", true},
  };
  for (const Case& c : cases) {
    const json s = imported(c.lines)["settings"];
    if (c.value.is_null()) {
      EXPECT_FALSE(s.contains(c.key)) << c.lines;
    } else {
      // Must stop the test: s is const, and the operator[] below needs the key to be there.
      ASSERT_TRUE(s.contains(c.key)) << c.lines;
      EXPECT_EQ(s[c.key], c.value) << c.lines;
      // json holds 1 and 1.0 to be equal, so the type is compared too: volume must stay a float
      // and max_fps a whole number.
      EXPECT_EQ(s[c.key].type(), c.value.type()) << c.lines;
    }
  }
}

TEST(RuvoOptions, LastMapAndDriver) {
  struct Case { const char* lines; json map; json driver; };
  // The map is trimmed and its backslashes become slashes. The driver is the last part of the path
  // without its last extension, so "a.b.rdr" gives "a.b". A leading point starts no extension,
  // which keeps ".hidden" whole; a backslash at the end is skipped, which leaves "Drivers"; and
  // ".." names no driver.
  const Case cases[] = {
      {"[last_map]\n maps\\Haselmark \n", "maps/Haselmark", nullptr},
      {"[last_map]\n  \n", nullptr, nullptr},
      {"[last_driver]\nDrivers\\Default.rdr\n", nullptr, "Default"},
      {"[last_driver]\nDrivers\\.hidden\n", nullptr, ".hidden"},
      {"[last_driver]\nDrivers\\a.b.rdr\n", nullptr, "a.b"},
      {"[last_driver]\nDrivers\\\n", nullptr, "Drivers"},
      {"[last_driver]\n..\n", nullptr, nullptr},
      {"[last_driver]\n\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const json r = imported(c.lines);
    // Both fields are checked in every case, so a map line that also set a driver would be
    // noticed.
    EXPECT_EQ(r["last_map"], c.map) << c.lines;
    EXPECT_EQ(r["last_driver"], c.driver) << c.lines;
  }
}
