// The settings pages' commands over the settings store.
#include <gtest/gtest.h>

#include <thread>

#include "api_home.hpp"
#include "ruvo_launcher_lib/settings/optimise.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

class SettingsCommands : public ApiHome {
 protected:
  // The raw text of the store, so that a test can see what reached the disk and whether a refused
  // command left the file alone.
  std::string file() const { return ruvo_testing::read_file(data() / "settings.cfg"); }
};

// Both commands answer with the settings as stored, not with an echo of the request. The test
// flips whatever value vsync has by default, so it does not depend on that default.
TEST_F(SettingsCommands, SaveAndPatchAnswerWhatWasStored) {
  const json defaults = ok("settings_get");
  ASSERT_TRUE(defaults.contains("vsync"));
  const bool vsync = defaults["vsync"].get<bool>();

  json changed = defaults;
  changed["vsync"] = !vsync;
  EXPECT_EQ(ok("settings_save", {{"settings", changed}})["vsync"], !vsync);
  // Booleans are stored as 0 and 1. The line break in front ties the match to the start of a line,
  // so a longer key that ends in "vsync" cannot satisfy it.
  EXPECT_NE(file().find(vsync ? "\nvsync=0" : "\nvsync=1"), std::string::npos);

  // An empty patch rewrites the file and changes nothing; a patch that is no
  // object merges nothing.
  const json stored = ok("settings_get");
  for (const json& patch : {json::object(), json::array({1}), json("x"), json(3)}) {
    EXPECT_EQ(ok("settings_patch", {{"patch", patch}}), stored) << patch;
  }
  // A patch names only the keys to change, while a save hands over the whole object.
  EXPECT_EQ(ok("settings_patch", {{"patch", {{"vsync", vsync}}}})["vsync"], vsync);
}

// Anything but an object would put every setting back to its default.
TEST_F(SettingsCommands, SaveRefusesSettingsThatAreNoObject) {
  // Sets known values first, so that a save which fell back to the defaults would show in the
  // file.
  ok("settings_patch", {{"patch", {{"vsync", true}, {"max_fps", 75}}}});
  const std::string before = file();
  for (const json& settings : {json(nullptr), json(5), json("x"), json::array(), json::array({1})}) {
    EXPECT_EQ(error("settings_save", {{"settings", settings}}), "the settings to save must be an object") << settings;
    EXPECT_EQ(error("settings_save"), "the settings to save must be an object") << "absent";
  }
  EXPECT_EQ(file(), before);
  EXPECT_EQ(ok("settings_get")["max_fps"], 75);
}

// A patch reads the settings, merges one key and writes them all back. If two of them could
// interleave, the later write would bring back the other key's old value. Both keys start as true
// and must end as false, so a lost last patch shows.
TEST_F(SettingsCommands, ConcurrentPatchesOfDifferentKeysAllLand) {
  const auto patcher = [&](const char* key) {
    // The key is captured by value because patcher returns while its thread is still running. The
    // lambda returns nothing, as ASSERT_TRUE requires; a failed assertion ends only that thread's
    // loop.
    return std::thread([this, key] {
      for (int i = 0; i < 100; ++i) {
        auto answer = ruvo_launcher_api::call("settings_patch", {{"patch", {{key, i % 2 == 0}}}}, host_);
        ASSERT_TRUE(answer) << answer.error();
      }
    });
  };
  ok("settings_patch", {{"patch", {{"vsync", true}, {"fullscreen", true}}}});
  std::thread a = patcher("vsync");
  std::thread b = patcher("fullscreen");
  a.join();
  b.join();
  const json after = ok("settings_get");
  EXPECT_EQ(after["vsync"], false) << "the last of 100 patches (i = 99)";
  EXPECT_EQ(after["fullscreen"], false);
}

TEST_F(SettingsCommands, PresetsAndProfiles) {
  const json graphics = ok("graphics_presets", {{"mode", 5}});
  ASSERT_EQ(graphics.size(), 6U);
  for (const json& preset : graphics) {
    EXPECT_EQ(preset.size(), 2U);
    EXPECT_TRUE(preset["name"].is_string() && preset["settings"].is_object());
  }
  EXPECT_EQ(ok("option_presets"), json::array()) << "no game folder";

  // The answer is the name as stored, trimmed of its blanks. The later calls have to use this
  // form.
  EXPECT_EQ(ok("graphics_profile_save", {{"name", "  Night "}, {"settings", {{"vsync", true}}}}), "Night");
  EXPECT_TRUE(ok("graphics_profiles").contains("Night"));
  EXPECT_EQ(ok("graphics_profile_delete", {{"name", "Night"}}), true);
  // Deleting a profile that does not exist counts as success, so a repeated delete does no harm.
  EXPECT_EQ(ok("graphics_profile_delete", {{"name", "never there"}}), true);
  EXPECT_EQ(error("graphics_profile_save", {{"name", "  "}, {"settings", nullptr}}), "Give the profile a name.");
  // A missing name is an argument error that starts with the argument's name, unlike a blank one,
  // which gets a sentence meant for the user.
  EXPECT_TRUE(error("graphics_profile_save").starts_with("name: "));
}

// A saved profile holds values an import would take, and stays small enough
// to list, export and import again.
TEST_F(SettingsCommands, ProfileValuesAreCheckedOnSave) {
  // Builds the number 1 inside 200 nested arrays, a value that must be refused for its kind before
  // it can reach a file.
  json nested = 1;
  for (int i = 0; i < 200; ++i) nested = json::array({std::move(nested)});
  const struct {
    json settings;
    std::string error;
  } refused[] = {
      {{{"msaa", nested}}, "Invalid graphics profile value: msaa."},
      {{{"vsync", "yes"}}, "Invalid graphics profile value: vsync."},
      {{{"upscaler", std::string(129, 'a')}}, "Invalid graphics profile value: upscaler."},
      {{{"upscaler", "two\nlines"}}, "Invalid graphics profile value: upscaler."},
  };
  // The error names the offending key. One bad value refuses the whole profile instead of being
  // left out.
  for (const auto& c : refused) {
    EXPECT_EQ(error("graphics_profile_save", {{"name", "Bad"}, {"settings", c.settings}}), c.error) << c.settings.dump().substr(0, 60);
  }
  EXPECT_FALSE(ok("graphics_profiles").contains("Bad"));
  EXPECT_FALSE(fs::exists(data() / "graphics_profiles")) << "nothing written";

  // Every graphics value the settings hold passes, and numbers in text become numbers.
  json current = ok("settings_get");
  // The text "4" comes back as the number 4. The settings also hold keys that are not graphics
  // values; those are dropped without an error, which is why a profile with only a language is
  // saved as an empty object.
  current["msaa"] = "4";
  ASSERT_EQ(ok("graphics_profile_save", {{"name", "Now"}, {"settings", current}}), "Now");
  EXPECT_EQ(ok("graphics_profiles")["Now"]["msaa"], 4);
  EXPECT_EQ(ok("graphics_profile_save", {{"name", "Empty"}, {"settings", {{"language", "de"}}}}), "Empty");
  EXPECT_EQ(ok("graphics_profiles")["Empty"], json::object());

  // A file no import would read (over 64 KiB) is skipped when listing, unread.
  const std::string big = R"({"graphics": {"msaa": 4}, "name": "Big", "pad": ")" + std::string(70000, ' ') + "\"}";
  ruvo_testing::write_file(data() / "graphics_profiles" / "Big-0b1cb5a4.json", big);
  const json listed = ok("graphics_profiles");
  EXPECT_FALSE(listed.contains("Big"));
  EXPECT_TRUE(listed.contains("Now"));
}

// Target 0 is a real target and must not be confused with "nothing armed", which is null. The
// armed target is kept between calls until it is cancelled.
TEST_F(SettingsCommands, OptimisationState) {
  EXPECT_EQ(ok("optimise_arm", {{"target", 0}})["armed"], 0);
  EXPECT_EQ(ok("optimise_status")["armed"], 0);
  EXPECT_EQ(ok("optimise_cancel")["armed"], nullptr);
  EXPECT_TRUE(error("optimise_arm", {{"target", -1}}).starts_with("target: invalid value"));

  // Makes sure there is a settings file, so the comparison after the failed restore has real
  // content to protect.
  ok("settings_patch", {{"patch", {{"vsync", true}}}});
  const std::string before = file();
  EXPECT_EQ(error("optimise_restore"), "No settings were saved before an optimisation.");
  EXPECT_EQ(file(), before);
}
