// What the launcher's own writers put into the content folder is never a mod
// on the Mods page: the controls, a driver profile, the AI-lists and timetable
// editors on a map of the installation (and what their resets leave), and a
// plugin's settings. Each writer is the real command.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "timetable_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using timetable_fixture::kHaselmark;
using timetable_fixture::kSummer;

class ModsOwnFiles : public TimetableHome {
 protected:
  // The ids the Mods page lists, with the paths of each.
  std::map<std::string, std::vector<std::string>> listed() {
    std::map<std::string, std::vector<std::string>> out;
    const json status = done("mods_status", json::object());
    for (const json& m : status["installed"]) out[m["id"]] = m["paths"];
    return out;
  }
};

TEST_F(ModsOwnFiles, NoWriterOfTheLauncherMakesAMod) {
  ruvo_testing::write_file(content_ / "Plugins" / "tool.lua", "");
  ruvo_testing::write_file(content_ / "Plugins" / "tool.data" / "settings.schema.json",
                           R"({"settings":[{"key":"volume","type":"number","min":0,"max":10}]})");
  const std::map<std::string, std::vector<std::string>> mods = {{"found:maps/Eigen", {"maps/Eigen"}},
                                                                {"found-loose:Plugins", {"Plugins/tool.lua"}}};
  EXPECT_EQ(listed(), mods);

  done("keybindings_save", {{"bindings", {{"game", json::array()}, {"vehicles", json::array()}}}});
  done("input_profile_create", {{"name", "City"}});
  done("input_profile_create", {{"name", "Night"}});
  done("input_profile_switch", {{"name", "Night"}});
  done("profile_create", {{"name", "Ana"}, {"sex", "F"}});
  done("plugin_settings_save", {{"name", "tool.lua"}, {"values", {{"volume", 4}}}});
  const json group = {{"name", "Own"}, {"vehicles", json::array({json::array({"Vehicles\\Bus\\bus.bus", 1})})}};
  const json rule = json::array({"5", "only", 1, json::array({"Vehicles\\Bus\\bus.bus"})});
  done("ai_lists_save", {{"map", kHaselmark}, {"date", ""}, {"groups", json::array({group})}, {"rules", json::array({rule})}});
  const json tour = {{"number", "1"}, {"ai_group", "G"}, {"trips", json::array({{{"trip", "t1"}, {"departure", 60}}})}};
  done("timetable_save", {{"map", kHaselmark}, {"lines", json::array({{{"name", "N5"}, {"tours", {tour}}}})}});
  done("timetable_save",
       {{"map", kHaselmark}, {"date", kSummer}, {"lines", json::array({{{"name", "S1"}, {"tours", {tour}}}})}});
  ASSERT_TRUE(fs::exists(content_ / "Inputs" / "profiles" / "City"));
  ASSERT_TRUE(fs::exists(content_ / "Drivers" / "Ana.rdr"));
  ASSERT_TRUE(fs::exists(content_ / "Plugins" / "tool.data" / "settings.json"));
  ASSERT_TRUE(fs::exists(copy() / "ailists_#user.cfg"));
  ASSERT_TRUE(fs::exists(copy() / "chrono" / "Summer" / "Chrono.cfg"));
  EXPECT_EQ(listed(), mods);

  // The resets leave empty folders behind.
  done("ai_lists_reset", {{"map", kHaselmark}});
  done("timetable_reset", {{"map", kHaselmark}});
  ASSERT_TRUE(fs::exists(copy()));
  EXPECT_EQ(listed(), mods);
  EXPECT_EQ(failed("mod_remove", {{"id", "found:maps/Haselmark"}}),
            "maps/Haselmark is not a mod: it is empty or holds only the launcher's own files (controls, saves, "
            "editor files), which stay where they are");
  EXPECT_EQ(failed("mod_set_enabled", {{"id", "found:Inputs/profiles"}, {"on", false}}),
            "Inputs/profiles is not a mod: it is empty or holds only the launcher's own files (controls, saves, "
            "editor files), which stay where they are");
  EXPECT_EQ(done("input_profiles", json::object())["profiles"], json({"City", "Default", "Night"}));
}

}  // namespace
