// The controls page's commands through the door: profiles, key bindings, the
// switch before a drive, and two launcher processes switching at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "api_home.hpp"
#include "ruvo_testing/fake_kelvara.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

// The tests change profiles and bindings through commands and then compare the files under Inputs.
// The keyboard.cfg directly in that folder is the set in use, while each profile keeps its own
// copy under profiles/<name>.
class Controls : public ApiHome {
 protected:
  fs::path inputs() const { return data() / "Inputs"; }
  std::string live() const { return ruvo_testing::read_file(inputs() / "keyboard.cfg"); }
  std::string log() const {
    // A log that does not exist yet reads as empty text, so a search in it finds nothing instead
    // of throwing.
    std::error_code ec;
    return fs::exists(data() / "launcher.log", ec) ? ruvo_testing::read_file(data() / "launcher.log") : "";
  }

  ruvo_testing::TempDir tmp_;
  // The game folder brings a keyboard.cfg of its own with one entry and Windows line ends.
  fs::path game_ = ruvo_testing::make_installation(
      tmp_.path() / "RUVO 2",
      ruvo_testing::InstallationSpec{}.with_file("Inputs/keyboard.cfg", "[game]\r\n[entry]\r\nmenu\r\n1\r\n0\r\n"));
  ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ScopedEnv bin_{"KELVARA_BIN", ruvo_testing::fake_kelvara().string()};
};

// Saved into one profile and left out of another, this entry makes their keyboard files differ.
const json kCity = {{"action", "city"}, {"scan_code", 2}, {"modifier", 0}};

}  // namespace

// The steps build on each other: the profile created here is assigned, refused for deletion,
// renamed and finally left for another one.
TEST_F(Controls, ProfilesAnswerTheOverviewAfterEachChange) {
  EXPECT_EQ(ok("input_profiles"),
            (json{{"profiles", json::array()}, {"active", nullptr}, {"default", nullptr}, {"buses", json::object()}}));
  ok("keybindings_save", {{"bindings", {{"game", json::array()}, {"vehicles", json::array()}}}});
  // The outer spaces of the name are dropped, and Default is listed beside the new profile.
  EXPECT_EQ(ok("input_profile_create", {{"name", " Stadt "}})["profiles"], (json{"Default", "Stadt"}));
  // The bus becomes a key in lower case with forward slashes, so Vehicles\City\C.bus is kept as
  // vehicles/city/c.bus and other spellings of the same path meet the same entry.
  const json assigned = ok("input_profile_assign", {{"bus", "Vehicles\\City\\C.bus"}, {"name", "Stadt"}});
  EXPECT_EQ(assigned["buses"], (json{{"vehicles/city/c.bus", "Stadt"}}));
  // Names are compared without regard to case, so "default" collides with "Default". The message
  // repeats the name as it was typed.
  EXPECT_EQ(error("input_profile_rename", {{"old", "Stadt"}, {"new", "default"}}),
            "there is a profile default already");
  // Creating Stadt also made it the active profile, which is why it cannot be deleted here.
  EXPECT_EQ(error("input_profile_delete", {{"name", "Stadt"}}),
            "the profile in use cannot be deleted: switch to another one first");
  // A null name is a valid argument and clears the default.
  EXPECT_EQ(ok("input_profile_default", {{"name", nullptr}})["default"], nullptr);
  // A rename has to carry along the places that refer to the profile by name: the active one and
  // the assignments of buses.
  const json renamed = ok("input_profile_rename", {{"old", "Stadt"}, {"new", "City"}});
  EXPECT_EQ(renamed["active"], "City");
  EXPECT_EQ(renamed["buses"], (json{{"vehicles/city/c.bus", "City"}}));
  EXPECT_EQ(ok("input_profile_switch", {{"name", "Default"}})["active"], "Default");
  EXPECT_EQ(error("input_profile_switch", {{"name", 3}}).substr(0, 5), "name:");
}

TEST_F(Controls, KeybindingsSaveAnswersWhatReadsBack) {
  const json got = ok("keybindings_save", {{"bindings", {{"game", {kCity}}, {"vehicles", json::array()}}}});
  EXPECT_EQ(got["game"][0], kCity);
  // One game binding was sent but more come back, so the answer is what the saved file reads as
  // and not an echo of the argument.
  EXPECT_GT(got["game"].size(), 1U);
  EXPECT_EQ(ok("keybindings_get"), got);
  const std::string before = live();
  // The list vehicles is missing. The bindings are refused before anything is written, which the
  // unchanged file below shows.
  EXPECT_EQ(error("keybindings_save", {{"bindings", {{"game", json::array()}}}}),
            "the key bindings need the lists game and vehicles");
  EXPECT_EQ(live(), before);
}

TEST_F(Controls, ALaunchSwitchesToTheBusesProfileBeforeTheEngineStarts) {
  // The order makes two different profiles. The empty bindings are saved first, City becomes
  // active when it is created and so receives the second save, and the switch back to Default
  // leaves the launch something to change.
  ok("keybindings_save", {{"bindings", {{"game", json::array()}, {"vehicles", json::array()}}}});
  ok("input_profile_create", {{"name", "City"}});
  ok("keybindings_save", {{"bindings", {{"game", {kCity}}, {"vehicles", json::array()}}}});
  ok("input_profile_switch", {{"name", "Default"}});
  ok("input_profile_assign", {{"bus", "Vehicles\\C\\c.bus"}, {"name", "City"}});

  // The game has to be still running for the second half of the test, so it sleeps for a minute.
  ScopedEnv sleep("FAKE_KELVARA_SLEEP_MS", "60000");
  const json duty = {{"map", "maps\\A"}, {"bus", "Vehicles\\C\\c.bus"}, {"time", "08:15"}};
  const json launched = ok("launch", {{"duty", duty}});
  ASSERT_TRUE(launched.contains("pid"));
  EXPECT_EQ(ok("input_profiles")["active"], "City");
  const std::string text = log();
  const auto switched = text.find("controls profile City for Vehicles\\C\\c.bus");
  ASSERT_NE(switched, std::string::npos) << text;
  // The order of the two log lines stands for the order of the events: first the switch, then the
  // start of the game with this process id.
  EXPECT_LT(switched, text.find("game " + std::to_string(launched["pid"].get<int>())));

  // While that game runs nothing switches; the next launch still starts.
  const json other = {{"map", "maps\\A"}, {"bus", "Vehicles\\D\\d.bus"}, {"time", "08:15"}};
  const std::string keyboard = live();
  ok("launch", {{"duty", other}});
  EXPECT_EQ(live(), keyboard);
  // The launch itself succeeded; the reason why the controls stayed as they were is found in the
  // log alone.
  EXPECT_NE(log().find("controls profile for Vehicles\\D\\d.bus: a game is running: switch the controls profile "
                       "once it has ended"),
            std::string::npos);
  // Asked for directly, the same refusal is the command's error.
  EXPECT_EQ(error("input_profile_switch", {{"name", "Default"}}),
            "a game is running: switch the controls profile once it has ended");
  EXPECT_EQ(ok("input_profiles")["active"], "City");
}

TEST_F(Controls, TwoProcessesSwitchingNeverMixTwoProfiles) {
  fs::create_directories(inputs() / "profiles");
  ok("input_profile_create", {{"name", "Default"}});
  // Two profiles whose two files tell which profile they belong to.
  for (const char* name : {"a", "b"}) {
    // A file made of one repeated letter shows a mixture at once, as a second letter in it. The
    // keyboard file is large so that a write takes longer and the two processes have more chance
    // to meet.
    ruvo_testing::write_file(inputs() / "profiles" / name / "keyboard.cfg", std::string(65536, name[0]));
    ruvo_testing::write_file(inputs() / "profiles" / name / "gamectrler.cfg", std::string(1000, name[0]));
  }
  const auto run = [&](const char* name, const fs::path& out) {
    // The doubled braces are one brace each after formatting, so the shell passes {"name":"a"} in
    // single quotes. Each process repeats its switch 50 times.
    return fmt::format("{} --repeat 50 input_profile_switch '{{\"name\":\"{}\"}}' >{} 2>&1", RUVO_API_CALL, name,
                       out.string());
  };
  // Both run in the background, and wait holds the shell until they have ended, so the files are
  // read after the last switch.
  const std::string both = fmt::format("{} & {} & wait", run("a", tmp_.path() / "a.out"), run("b", tmp_.path() / "b.out"));
  ASSERT_EQ(std::system(both.c_str()), 0);
  const std::string keyboard = live();
  const std::string controller = ruvo_testing::read_file(inputs() / "gamectrler.cfg");
  ASSERT_EQ(keyboard.size(), 65536U);
  // Either process may be the last one. The first letter tells which profile won, and both live
  // files must then belong to that profile from end to end.
  EXPECT_EQ(keyboard, std::string(65536, keyboard[0]));
  EXPECT_EQ(controller, std::string(1000, keyboard[0]));
  for (const char* name : {"a", "b"}) {
    // The stored copies must keep their own letter too: a switch that saved the other profile's
    // live file into this one would show here.
    EXPECT_EQ(ruvo_testing::read_file(inputs() / "profiles" / name / "keyboard.cfg"), std::string(65536, name[0]));
  }
  // Helper files of a switch must be gone from the profile folders as well, hence the search
  // through the subfolders.
  for (const auto& entry : fs::recursive_directory_iterator(inputs())) {
    const std::string n = entry.path().filename().string();
    EXPECT_FALSE(n.ends_with(".tmp") || n.ends_with(".bak") || n.ends_with(".deleted")) << entry.path();
  }
}
