/*
 * Drives the optimise functions through the files they work on in the data directory: the armed
 * target, the last result, the backup of the settings and the marker of a running optimisation.
 * Status is worked out from these files, so a test creates a state by writing or removing them and
 * then asks status(), armed() or restore().
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/settings/optimise.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib;
using nlohmann::json;
using ruvo_testing::write_file;

TEST_F(SettingsHome, OptimiseStatusFollowsTheFiles) {
  EXPECT_EQ(optimise::status(), (json{{"armed", nullptr}, {"backup", false}, {"last", nullptr}}));

  ASSERT_TRUE(optimise::arm(0));
  EXPECT_EQ(ruvo_testing::read_file(data() / "optimise-next-drive.json"), "{\"target\":0}");
  // Zero is a real target and must not be confused with null, which means that nothing is armed.
  EXPECT_EQ(optimise::status()["armed"], 0);
  ASSERT_TRUE(optimise::arm(144));
  EXPECT_EQ(optimise::armed(), 144U);
  optimise::disarm();
  EXPECT_EQ(optimise::status()["armed"], nullptr);
  // Disarming again with no file left must do no harm.
  optimise::disarm();

  // What the engine leaves behind.
  write_file(data() / "optimise.json", R"({"before_fps": 31, "after_fps": 58, "changes": []})");
  write_file(data() / "settings-before-optimise.json", R"({"msaa": 8})");
  const json done = optimise::status();
  EXPECT_EQ(done["backup"], true);
  EXPECT_EQ(done["last"]["after_fps"], 58);
}

TEST_F(SettingsHome, OnlyANonNegativeWholeTargetIsArmed) {
  // Wrong types, broken JSON and a missing key all count as not armed, without an error.
  for (const char* text : {R"({"target":-1})", R"({"target":2.5})", R"({"target":"60"})", "[60]", "60", "{",
                           R"({"goal":60})"}) {
    write_file(data() / "optimise-next-drive.json", text);
    EXPECT_EQ(optimise::armed(), std::nullopt) << text;
  }
  // 4294967356 is 2^32 + 60. It passes as a whole number, and only its low 32 bits are kept, which
  // gives 60.
  write_file(data() / "optimise-next-drive.json", R"({"target":4294967356})");
  EXPECT_EQ(optimise::armed(), 60U);
}

TEST_F(SettingsHome, RestoreFollowsTheStates) {
  ASSERT_TRUE(save_settings(json{{"msaa", 2}, {"vsync", false}}));
  // A lambda that returns void, because ASSERT_FALSE needs a plain return; it leaves only the
  // lambda, not the test.
  const auto refused = [](const char* why) {
    auto r = optimise::restore();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, why);
  };

  // Nothing saved yet, or a backup that is no object.
  refused("No settings were saved before an optimisation.");
  write_file(data() / "settings-before-optimise.json", "[1]");
  EXPECT_EQ(optimise::status()["backup"], false);
  refused("No settings were saved before an optimisation.");

  // The engine is optimising.
  write_file(data() / "settings-before-optimise.json", R"({"msaa": 8, "shadow_size": 4096})");
  write_file(data() / "optimise.json", R"({"after_fps": 58})");
  // The file is empty: its presence is enough to block a restore.
  write_file(data() / "optimise-running.json", "");
  refused("Close the game first: it is optimising the settings.");
  // The refusal comes before anything is merged, so the 2 saved at the start is still there.
  EXPECT_EQ(get_settings()->at("msaa"), 2);

  // Done: the backup is laid over the settings, and the state is forgotten.
  std::filesystem::remove(data() / "optimise-running.json");
  // Armed so that the status check at the end can show that a restore disarms as well.
  ASSERT_TRUE(optimise::arm(60));
  auto restored = optimise::restore();
  ASSERT_TRUE(restored) << ruvo_cfg::err(restored.error());
  // Three cases of the merge: msaa is in both and the backup wins, shadow_size is only in the
  // backup, vsync only in the current settings.
  EXPECT_EQ((*restored)["msaa"], 8);
  EXPECT_EQ((*restored)["shadow_size"], 4096);
  EXPECT_EQ((*restored)["vsync"], false);
  // Asked for again, to show that the merged settings were saved and not just returned.
  const json now = *get_settings();
  EXPECT_EQ(now["msaa"], 8);
  EXPECT_EQ(now["vsync"], false);
  EXPECT_EQ(optimise::status(), (json{{"armed", nullptr}, {"backup", false}, {"last", nullptr}}));
  refused("No settings were saved before an optimisation.");
}

TEST_F(SettingsHome, AFailedRestoreKeepsTheState) {
  write_file(data() / "settings-before-optimise.json", R"({"msaa": 8})");
  // Creates settings.cfg as a folder, so the settings cannot be written there.
  write_file(data() / "settings.cfg" / "inside", "");
  EXPECT_FALSE(optimise::restore());
  // The backup may go only after the settings are saved; otherwise a failed restore would lose the
  // old values.
  EXPECT_EQ(optimise::status()["backup"], true);
}
