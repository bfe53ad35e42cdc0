// The AI-list commands through the driver program, as the page reaches them,
// on a generated map: save, view, reset, view, with the map's own files and
// the installation unchanged, and records of the wrong shape refused first.
#include <gtest/gtest.h>

#include "api_home.hpp"
#include "api_shell.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/installation.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace content = ruvo_testing::content;
namespace fs = std::filesystem;
using nlohmann::json;

// Generates an installation with the map Town, which has two AI groups and a timetable with line
// "1", the line the rules in these tests name. Each test gets its own copy, so it may save and
// reset freely.
class AiListCommands : public ApiHome {
 protected:
  void SetUp() override {
    ApiHome::SetUp();
    ruvo_testing::make_installation(game_);
    content::MapFolder m;
    m.folder = "Town";
    m.global.name = "Town";
    m.ailists = std::vector<content::AiGroupSpec>{
        {"Cars", std::nullopt, false, {"Vehicles\\Car\\a.bus\t2"}, {}},
        {"Depot", "Town", true, {"Vehicles\\Bus\\bus.bus"}, {"1\tAB 1\tRed"}},
    };
    // The timetable goes into the folder that write_map returns, so the map has to be written
    // first.
    const fs::path town = content::write_map(game_, m);
    content::TimetableSpec tt;
    tt.lines = {{"1", true, 0, {{"1", "Cars", "1023", {}}}}};
    content::write_timetable(town / "TTData", tt);
    // The only vehicle that exists as a file. The "a.bus" of the group Cars is just a name in the
    // list, which is why `ai_vehicles` finds one vehicle.
    content::write_vehicle_folder(game_, {"Bus", {{"bus.bus", content::bus_text({.manufacturer = "B", .type_name = "1"})}}});
  }

  // Every call is a new process, so nothing is remembered between two of them: an edit seen by a
  // later call must have been read from disk. The inherited ok() and error() run inside the test
  // process instead.
  ShellAnswer shell(const std::string& name, const json& args) { return shell_call(home_.path(), name, args); }

  // The order of these members matters: the paths are built from tmp_, and the environment from
  // the paths. The base class has already cleared both variables by then, so the values set here
  // are the ones in force.
  ruvo_testing::TempDir tmp_;
  fs::path game_ = tmp_.path() / "RUVO 2";
  fs::path content_ = tmp_.path() / "C";
  ruvo_testing::ScopedEnv root_{"RUVO_ROOT", game_.string()};
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
};

TEST_F(AiListCommands, SaveViewResetViewLeavesTheMapAsItWas) {
  // Taken before the first command, so that a write by any of the calls below, viewing included,
  // shows in the comparison at the end.
  const std::string installation = ruvo_testing::tree_snapshot(game_);
  const json map = "maps\\Town\\global.cfg";
  const ShellAnswer clean = shell("ai_lists", {{"map", map}, {"date", ""}});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const json before = clean.json();
  EXPECT_EQ(before["edited"], false);

  // The page sends all groups back, not just the changed one. Here the first vehicle of "Cars"
  // goes from weight 2 to 5 and "Depot" stays as it was.
  json groups = before["defaults"];
  groups[0]["vehicles"][0]["weight"] = 5;
  const json rules = json::array({{{"line", "1"}, {"mode", "only"}, {"types", {"Vehicles\\Bus\\bus.bus"}}}});
  const ShellAnswer saved = shell("ai_lists_save", {{"map", map}, {"date", ""}, {"groups", groups}, {"rules", rules}});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Two groups were sent but one is counted: a group equal to its default is not saved as an edit.
  // The view below agrees, with only the first group marked as modified.
  EXPECT_EQ(saved.json(), json({{"groups", 1}, {"rules", 1}}));

  const json edited = shell("ai_lists", {{"map", map}, {"date", ""}}).json();
  EXPECT_EQ(edited["edited"], true);
  EXPECT_EQ(edited["groups"][0]["modified"], true);
  EXPECT_EQ(edited["groups"][1]["modified"], false);
  EXPECT_EQ(edited["lines"][0]["rule"]["types"], json({"Vehicles\\Bus\\bus.bus"}));

  const ShellAnswer reset = shell("ai_lists_reset", {{"map", map}});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.json(), json::object());
  // The entire answer is compared with the first one, so a reset that left a rule or a weight
  // behind would fail here.
  EXPECT_EQ(shell("ai_lists", {{"map", map}, {"date", ""}}).json(), before);
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), installation) << "the map's own files were written";
}

TEST_F(AiListCommands, RecordsOfTheWrongShapeFailBeforeAnythingIsWritten) {
  const json map = "maps\\Town\\global.cfg";
  // Records may also come as arrays with their fields in order, as the vehicle and the rule do
  // here; the other tests send them as objects.
  const json good_group = {{"name", "New"}, {"vehicles", json::array({json::array({"a.bus", 1})})}};
  const json good_rule = json::array({"1", "prefer", 0.5, json::array({"a.bus"})});
  const json bad_rule = json::array({"1", "only", 1, json::array({"a"}), "extra"});
  // In the first two cases a good record stands before the bad one, so writing record by record
  // would leave something behind. The message gives the position, counted from 0. Rules that are
  // missing altogether are reported as null.
  const std::pair<json, std::string> cases[] = {
      {{{"groups", json::array({good_group, {{"name", 1}}})}, {"rules", json::array({good_rule})}},
       "groups: [1].name: invalid type: integer `1`, expected a string"},
      {{{"groups", json::array({good_group})}, {"rules", json::array({good_rule, bad_rule})}},
       "rules: [1]: invalid length 5, expected struct RuleJson with 4 elements"},
      {{{"groups", json::array({good_group})}}, "rules: invalid type: null, expected a sequence"},
  };
  for (const auto& [args, text] : cases) {
    json all = args;
    all["map"] = map;
    all["date"] = "";
    EXPECT_EQ(error("ai_lists_save", all), text);
  }
  // Checked after all the refusals and before the good save, which creates files. That save uses
  // the same good records, so it was the bad ones that caused the errors.
  EXPECT_FALSE(fs::exists(content_ / "maps" / "Town")) << "nothing was written";
  EXPECT_EQ(ok("ai_lists_save", {{"map", map}, {"date", ""}, {"groups", json::array({good_group})},
                                 {"rules", json::array({good_rule})}}),
            json({{"groups", 1}, {"rules", 1}}));
}

TEST_F(AiListCommands, TheUserFilesGoWhereTheContentFolderSpellsTheMap) {
  // The content folder holds the map's folder in another case (a mod put it there).
  const fs::path own = content_ / "MAPS" / "town";
  // On a case-sensitive file system "MAPS/town" and "maps/Town" are two folders, but to the game
  // they are one map. The files must join the folder that is already there.
  ruvo_testing::write_file(own / "readme.txt", "a mod's");
  const json map = "maps\\Town\\global.cfg";
  json groups = ok("ai_lists", {{"map", map}, {"date", ""}})["defaults"];
  groups[0]["vehicles"][0]["weight"] = 5;
  const json rules = json::array({{{"line", "1"}, {"mode", "only"}, {"types", {"Vehicles\\Bus\\bus.bus"}}}});
  EXPECT_EQ(ok("ai_lists_save", {{"map", map}, {"date", ""}, {"groups", groups}, {"rules", rules}}),
            json({{"groups", 1}, {"rules", 1}}));
  EXPECT_TRUE(fs::exists(own / "ailists_#user.cfg"));
  EXPECT_TRUE(fs::exists(own / "car_use" / "!kelvara-ai-lists-001.rcu"));
  EXPECT_FALSE(fs::exists(content_ / "maps" / "Town")) << "a second folder of the map beside the first";
  EXPECT_EQ(ok("ai_lists", {{"map", map}, {"date", ""}})["edited"], true);
  ok("ai_lists_reset", {{"map", map}});
  // A reset has to find the files under the same spelling as the save did, or the edit would stay
  // in force.
  EXPECT_FALSE(fs::exists(own / "ailists_#user.cfg"));
  EXPECT_EQ(ok("ai_lists", {{"map", map}, {"date", ""}})["edited"], false);
}

TEST_F(AiListCommands, VehiclesAndPaintsAnswerTheirLists) {
  const json list = ok("ai_vehicles");
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0], json({{"file", "Vehicles\\Bus\\bus.bus"}, {"name", "B 1"}, {"folder", "Bus"}, {"kind", "bus"}}));
  // Added after the list was first asked for. The count stays at 1 until a refresh is requested,
  // since these calls share one process and the list is remembered there.
  content::write_vehicle_folder(content_, {"Van", {{"van.rvh", content::bus_text({.friendly = false})}}});
  EXPECT_EQ(ok("ai_vehicles", {{"refresh", nullptr}}).size(), 1U) << "null is no refresh";
  EXPECT_EQ(ok("ai_vehicles", {{"refresh", true}}).size(), 2U);
  // A vehicle without paints is a normal case and answers an empty list.
  EXPECT_EQ(ok("ai_vehicle_paints", {{"file", "Vehicles\\Bus\\bus.bus"}}), json::array());
  EXPECT_EQ(error("ai_vehicle_paints", {{"file", "../x.bus"}}), "../x.bus: not a game path");
  // A file that cannot be read: named once, with the reason.
  fs::create_directories(game_ / "Vehicles" / "Bus" / "folder.bus");
  // A folder with a vehicle's name cannot be read as a file whatever rights the user running the
  // tests has, so the failure is dependable.
  EXPECT_EQ(error("ai_vehicle_paints", {{"file", "Vehicles\\Bus\\folder.bus"}}),
            "Vehicles\\Bus\\folder.bus: not a regular file");
}

}  // namespace
