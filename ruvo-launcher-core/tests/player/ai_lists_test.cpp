// The AI-lists editor on a generated map of the installation: its view on a
// date, the records read strictly, and saves that rebuild the user files in
// the content folder without ever writing the map's own.
#include "ruvo_launcher_lib/player/ai_lists.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"
#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_testing/timetable_content.hpp"

namespace {

namespace content = ruvo_testing::content;
namespace ai = ruvo_launcher_lib::ai_lists;
namespace fs = std::filesystem;
using nlohmann::json;

// Written with backslashes, as the game's own files do; the editor has to find the folder on a
// system that separates with slashes.
constexpr const char* kMap = "maps\\Town\\global.cfg";

class AiListsEditor : public CatalogHome {
 protected:
  // The base class sets up the folders first, since the map is written below game. The map is
  // built so that each rule of the view has a case: a default group, a depot group, a scenario
  // with dates, shared tour groups and a line with its own car-use file.
  void SetUp() override {
    CatalogHome::SetUp();
    content::MapFolder m;
    m.folder = "Town";
    m.global.name = "Town";
    // The order matters, as the tests address groups by position: Cars 0, Buses 1, Depot 2, Trucks
    // 3. In the vehicle lines a tab separates the file from its weight.
    m.ailists = std::vector<content::AiGroupSpec>{
        {"Cars", std::nullopt, false, {"Vehicles\\Car\\a.bus\t2", "Vehicles\\Car\\b.bus\t1"}, {}},
        {"Buses", "Town", false, {"Vehicles\\Bus\\bus.bus\t1"}, {}},
        {"Depot", "Town", true, {"Vehicles\\Bus\\bus.bus"}, {"1\tAB 1\tRed\t19800101"}},
        {"Trucks", std::nullopt, false, {"Vehicles\\Truck\\t.bus\t1"}, {}},
    };
    // Valid from 1 June to 31 August 1989. The view's default date, 30 May 1989, falls just before
    // it, so the update shows up only when a test asks for a summer day.
    m.chrono["Summer"] = content::ChronoSpec{"19890601", "19890831", {}};
    map_dir = content::write_map(game, m);
    // The summer scenario's update changes a group and brings one.
    content::write_bytes(map_dir / "Chrono" / "Summer" / "ailists_#upd.cfg",
                         content::ailists_text({{"trucks", std::nullopt, false, {"Vehicles\\Truck\\t.bus\t3"}, {}},
                                                {"Summer", std::nullopt, false, {"Vehicles\\Car\\a.bus\t1"}, {}}}));
    content::TimetableSpec tt;
    tt.lines = {{"1", true, 0, {{"1", "A", "1023", {}}, {"2", " a ", "1023", {}}, {"3", "B", "1023", {}}}},
                {"2", true, 0, {{"1", "Cars", "1023", {}}}},
                {"3", true, 0, {}}};
    content::write_timetable(map_dir / "TTData", tt);
    content::write_bytes(map_dir / "car_use" / "own.rcu",
                         content::crlf({"[line]", "2", "[onlytypes]", "Vehicles\\Car\\a.bus", "[end]"}));
    installation_done();
  }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and a
  // null value is handed back.
  json view(const std::string& date = "") {
    auto answer = ai::view(kMap, date);
    EXPECT_TRUE(answer) << (answer ? "" : ruvo_cfg::err(answer.error()));
    return answer ? *answer : json();
  }

  // content is the folder from the base class here, although a namespace has the same name: before
  // "::" the compiler looks for namespaces and types alone, elsewhere it finds the member.
  fs::path user_dir() const { return content / "maps" / "Town"; }
  fs::path rule_file(int n) const {
    // The number is padded to three digits, so rule 1 is in !kelvara-ai-lists-001.rcu.
    return user_dir() / "car_use" / fmt::format("!kelvara-ai-lists-{:03}.rcu", n);
  }

  static json names(const json& groups) {
    json out = json::array();
    for (const json& g : groups) out.push_back(g["name"]);
    return out;
  }

  // Returns a reference into the view passed in, so that view must outlive its use. A line that is
  // not listed gives a static null, which makes the comparison fail instead of leaving the
  // reference without an object.
  static const json& line(const json& view, const std::string& name) {
    for (const json& l : view["lines"]) {
      if (l["name"] == name) return l;
    }
    static const json none;
    return none;
  }

  // The groups as the page sends them back: the view's without its two flags.
  static std::vector<ai::GroupJson> sent_back(const json& view) {
    std::vector<ai::GroupJson> out;
    // Each group is copied, so erasing the flags leaves the caller's view as it was.
    for (json g : view["groups"]) {
      g.erase("random");
      g.erase("modified");
      out.push_back(*ai::read_group(g));
    }
    return out;
  }

  fs::path map_dir;
};

TEST_F(AiListsEditor, TheViewOfADateWithItsGroupsLinesAndRules) {
  // A date of blanks counts as none, and the view falls back to its default day.
  const json plain = view("  ");
  EXPECT_EQ(plain["date"], "1989-05-30");
  EXPECT_EQ(plain["map"], kMap);
  EXPECT_EQ(names(plain["groups"]), json({"Cars", "Buses", "Depot", "Trucks"}));
  EXPECT_EQ(plain["default_group"], 0);
  EXPECT_EQ(plain["edited"], false);
  // Without the unscheduled list only the default group is random traffic.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plain["groups"][i]["random"], i == 0) << i;
  json own = plain["groups"];
  for (json& g : own) {
    g.erase("random");
    g.erase("modified");
  }
  // With no user files yet, the groups shown and the map's defaults must agree in everything but
  // the two flags.
  EXPECT_EQ(plain["defaults"], own);

  // Lines with tours only, their groups once each.
  ASSERT_EQ(plain["lines"].size(), 2U);
  EXPECT_EQ(line(plain, "1")["groups"], json({"A", "B"}));
  // Tours are counted one by one, so there are three although they share two groups.
  EXPECT_EQ(line(plain, "1")["tours"], 3);
  EXPECT_EQ(line(plain, "1")["rule"], nullptr);
  EXPECT_EQ(line(plain, "1")["map_rule"], false);
  EXPECT_EQ(line(plain, "2")["map_rule"], true);

  const json summer = view("1989-07-01");
  // The update's "trucks" matches Trucks in spite of the case and takes its place with the new
  // spelling; the unknown Summer goes to the end.
  EXPECT_EQ(names(summer["groups"]), json({"Cars", "Buses", "Depot", "trucks", "Summer"}));
  EXPECT_EQ(summer["groups"][3]["vehicles"][0]["weight"], 3.0);

  // The unscheduled list decides random traffic, names in any case and blanks.
  content::write_bytes(map_dir / "unsched_vehgroups.txt", content::crlf({"[group]", " trucks ", "1"}));
  installation_done();
  const json listed = view();
  // Once the list exists it decides alone: Trucks at position 3 becomes random, and the default
  // group Cars, which is not named in it, stops being so.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(listed["groups"][i]["random"], i == 3) << i;
}

TEST_F(AiListsEditor, UserGroupsReplaceOnlyGroupsOfTheirKindAndRulesMarkTheirLines) {
  content::write_bytes(user_dir() / "ailists_#user.cfg",
                       content::ailists_text({{"CARS", std::nullopt, false, {"Vehicles\\Car\\b.bus\t1"}, {}},
                                              {" buses ", "Town", true, {"Vehicles\\Bus\\bus.bus"}, {"7"}}}));
  content::write_bytes(user_dir() / "car_use" / "!Kelvara-AI-Lists-001.RCU",
                       content::crlf({"[line]", " 1 ", "[types_prefered]", "0.5", "Vehicles\\Bus\\bus.bus", "[end]"}));
  content::write_bytes(user_dir() / "car_use" / "!kelvara-ai-lists-002.rcu",
                       content::crlf({"[line]", "2", "[onlytypes]", "Vehicles\\Bus\\bus.bus", "[end]"}));
  const json v = view();
  // CARS keeps the place of the group it replaces. The added group loses the blank after its name
  // but keeps the one before it.
  EXPECT_EQ(names(v["groups"]), json({"CARS", "Buses", "Depot", "Trucks", " buses"}));
  const bool modified[] = {true, false, false, false, true};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(v["groups"][i]["modified"], modified[i]) << i;
  // The defaults still show the map's own spelling, so the page can offer a way back.
  EXPECT_EQ(v["defaults"][0]["name"], "Cars");
  EXPECT_EQ(v["edited"], true);
  EXPECT_EQ(line(v, "1")["rule"], json({{"line", "1"}, {"mode", "prefer"}, {"factor", 0.5}, {"types", {"Vehicles\\Bus\\bus.bus"}}}));
  // Line 1: the player's rule is the only car-use file; line 2 has the map's own as well.
  EXPECT_EQ(line(v, "1")["map_rule"], false);
  EXPECT_EQ(line(v, "2")["map_rule"], true);
  EXPECT_EQ(line(v, "2")["rule"]["mode"], "only");
}

TEST_F(AiListsEditor, BadMapsAndDatesFailBeforeAnythingIsRead) {
  // Each of these is refused by its form: no maps folder in front, a leading slash, a climb
  // through "..", and a leading "." part.
  const std::pair<std::string, std::string> cases[] = {
      {"global.cfg", "global.cfg is not a map file"},
      {"/maps/Town/global.cfg", "/maps/Town/global.cfg is not a map file"},
      {"maps\\..\\Town\\global.cfg", "maps\\..\\Town\\global.cfg is not a map file"},
      {"./maps/Town/global.cfg", "./maps/Town/global.cfg is not a map file"},
  };
  for (const auto& [map, text] : cases) {
    auto answer = ai::view(map, "");
    ASSERT_FALSE(answer) << map;
    EXPECT_EQ(ruvo_cfg::err(answer.error()), text);
    // Saving and resetting check the path as well, since they change files and may be called
    // without a view before them.
    EXPECT_FALSE(ai::save(map, "", {}, {})) << map;
    EXPECT_FALSE(ai::reset(map)) << map;
  }
  auto date = ai::view(kMap, "2024-02-3x");
  ASSERT_FALSE(date);
  EXPECT_EQ(ruvo_cfg::err(date.error()), "'2024-02-3x' is not a date (YYYY-MM-DD)");
  // Doubled separators and inner "." parts are ordinary path reading.
  EXPECT_TRUE(ai::view("maps//./Town/global.cfg", ""));
  EXPECT_FALSE(fs::exists(content / "maps" / "Town")) << "a view writes nothing";
}

TEST_F(AiListsEditor, RecordsReadAsObjectsOrArraysAndNothingElse) {
  // A record may be an array of its fields in order or an object, mixed at any depth. The array
  // ["1"] is short, and its missing fields take their defaults.
  const auto group = ai::read_group(json::parse(R"(["G", true, null, [], [["V.bus", [["1"], {"number":"2","to":5}]]]])"));
  ASSERT_TRUE(group) << ruvo_cfg::err(group.error());
  EXPECT_EQ(group->typgroups[0].entries[1].to, 5);
  // An unknown field is passed over, and a missing factor becomes 1.
  EXPECT_EQ(ai::read_rule(json::parse(R"({"line":"1","mode":"only","types":[],"x":1})"))->factor, 1.0F);

  // The error names the way to the bad value. A missing field may have a default, but null in its
  // place, as for depot, is an error; 3000000000 is above 2147483647, the largest 32-bit signed
  // integer.
  const std::pair<const char*, const char*> bad[] = {
      {R"([{"depot":true}])", "[0]: missing field `name`"},
      {R"([["G", false, null, [], [], 1]])", "[0]: invalid length 6, expected struct GroupJson with 5 elements"},
      {R"([{"name":"G","vehicles":[{"file":"a","weight":"2"}]}])",
       "[0].vehicles[0].weight: invalid type: string \"2\", expected f32"},
      {R"([{"name":"G","typgroups":[{"file":"a","entries":[{"number":"1","from":3000000000}]}]}])",
       "[0].typgroups[0].entries[0].from: invalid value: integer `3000000000`, expected i32"},
      {R"([{"name":"G","depot":null}])", "[0].depot: invalid type: null, expected a boolean"},
      {R"({"name":"G"})", "invalid type: a map, expected a sequence"},
  };
  for (const auto& [text, error] : bad) {
    auto read = ai::read_groups(json::parse(text));
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(ruvo_cfg::err(read.error()), error);
  }
  EXPECT_EQ(ruvo_cfg::err(ai::read_rules(json::parse(R"([{"line":"1","mode":"only"}])")).error()),
            "[0]: missing field `types`");
}

TEST_F(AiListsEditor, ADepotGroupsClearedHofReadsBackAsNone) {
  std::vector<ai::GroupJson> groups = sent_back(view());
  ASSERT_TRUE(groups[2].depot);
  // The map gives this group the HOF Town. Clearing it has to be stored as a choice of its own and
  // not filled in again from the map.
  groups[2].hof.reset();
  ASSERT_TRUE(ai::save(kMap, "", groups, {}));
  // The HOF has a fixed line after the name, so none is written as an empty line and not left out,
  // which would shift the lines after it.
  EXPECT_NE(ruvo_testing::read_file(user_dir() / "ailists_#user.cfg").find("[aigroup_depot]\r\nDepot\r\n\r\n"),
            std::string::npos);
  const json after = view();
  EXPECT_EQ(after["groups"][2]["hof"], nullptr);
  EXPECT_EQ(after["groups"][2]["modified"], true);
  // The user's file covers the map's value without changing it.
  EXPECT_EQ(after["defaults"][2]["hof"], "Town");
}

TEST_F(AiListsEditor, SavingWritesOnlyWhatDiffersAndNumbersTheRulesWritten) {
  std::vector<ai::GroupJson> groups = sent_back(view());
  // An old lists file and old rules: the save rebuilds everything.
  content::write_bytes(user_dir() / "ailists_#user.cfg", content::ailists_text({{"Cars", {}, false, {"x.bus\t1"}, {}}}));
  // Four old files, more than any save below writes, so that leftovers with higher numbers can be
  // noticed.
  for (int n : {1, 2, 3, 4}) content::write_bytes(rule_file(n), "[line]\r\nold\r\n");

  // All groups equal to the map's own: no lists file, the old one deleted.
  auto same = ai::save(kMap, "", groups, {});
  ASSERT_TRUE(same) << ruvo_cfg::err(same.error());
  // Groups equal to the map's own are not counted or stored, so a later change to the map still
  // reaches the player.
  EXPECT_EQ(*same, json({{"groups", 0}, {"rules", 0}}));
  EXPECT_FALSE(fs::exists(user_dir() / "ailists_#user.cfg"));
  EXPECT_FALSE(fs::exists(rule_file(1)));

  groups[0].name = "CARS";                  // only the case changed: written
  groups[3].vehicles[0].weight = -3;        // written as 0
  groups[1].hof = "   ";                    // a blank HOF is none
  const std::vector<ai::RuleJson> rules = {
      {"1", "prefer", 1.5F, {"Vehicles\\Bus\\bus.bus", " a\r\nb "}},
      {"2", "Only", 1, {"x.bus"}},
      {"2", "ONLY", 1, {"x.bus"}},
      {"  ", "only", 1, {"x.bus"}},
      {"2", "only", 1, {}},
      {"3\r\nx", "prefer", -0.2F, {"x.bus"}},
      {"4", "prefer", 0.5F, {"y.bus"}},
  };
  auto saved = ai::save(kMap, "", groups, rules);
  ASSERT_TRUE(saved) << ruvo_cfg::err(saved.error());
  EXPECT_EQ(*saved, json({{"groups", 3}, {"rules", 3}}));
  const std::string lists = ruvo_testing::read_file(user_dir() / "ailists_#user.cfg");
  EXPECT_EQ(lists, content::crlf({"[aigroup_2]", "CARS", "", "Vehicles\\Car\\a.bus\t2", "Vehicles\\Car\\b.bus\t1", "[end]",
                                  "[aigroup_2]", "Buses", "", "Vehicles\\Bus\\bus.bus\t1", "[end]",
                                  "[aigroup_2]", "Trucks", "", "Vehicles\\Truck\\t.bus\t0", "[end]"}));
  // The validity runs from the year 1000 to the end of 9999, so the rule applies on whatever date
  // is played.
  EXPECT_EQ(ruvo_testing::read_file(rule_file(1)),
            "[valid]\r\n10000101\r\n99991231\r\n\r\n[line]\r\n1\r\n\r\n"
            "[types_prefered]\r\n1\r\nVehicles\\Bus\\bus.bus\r\na  b\r\n[end]\r\n");
  EXPECT_NE(ruvo_testing::read_file(rule_file(2)).find("[line]\r\n3  x\r\n\r\n[types_prefered]\r\n0\r\n"), std::string::npos);
  EXPECT_NE(ruvo_testing::read_file(rule_file(3)).find("[types_prefered]\r\n0.5\r\ny.bus\r\n[end]\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(rule_file(4))) << "no old rule with a higher number";

  // The view reads them back as the player's.
  const json after = view();
  EXPECT_EQ(after["groups"][0]["modified"], true);
  EXPECT_EQ(after["groups"][2]["modified"], false);
  // The view shows the factor as stored, not the 1.5 that was sent.
  EXPECT_EQ(line(after, "1")["rule"]["factor"], 1.0);

  // Fewer rules: no file with a higher number stays; one "only" rule.
  ASSERT_TRUE(ai::save(kMap, "", {}, {{"2", "only", 1, {"a.bus"}}}));
  EXPECT_EQ(ruvo_testing::read_file(rule_file(1)),
            "[valid]\r\n10000101\r\n99991231\r\n\r\n[line]\r\n2\r\n\r\n[onlytypes]\r\na.bus\r\n[end]\r\n");
  EXPECT_FALSE(fs::exists(rule_file(2)));
  EXPECT_FALSE(fs::exists(user_dir() / "ailists_#user.cfg"));
  for (const auto& e : fs::directory_iterator(user_dir() / "car_use")) EXPECT_NE(e.path().extension(), ".tmp");
}

TEST_F(AiListsEditor, AFileThatCannotBeWrittenLeavesThePreviousSaveAsItWas) {
  const std::vector<ai::RuleJson> two = {{"1", "only", 1, {"a.bus"}}, {"2", "only", 1, {"b.bus"}}};
  ASSERT_TRUE(ai::save(kMap, "", {{"New", false, std::nullopt, {{"a.bus", 1}}, {}}}, two));
  // Collects path and content of each regular file, sorted because the directory order may differ
  // between two calls. A folder is skipped, so the obstacle made below does not appear.
  const auto files = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(user_dir())) {
      if (e.is_regular_file()) out.emplace_back(e.path().string(), ruvo_testing::read_file(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = files();
  // The lists file and two rule files.
  ASSERT_EQ(before.size(), 3U);
  // A folder where the third rule's temporary file should go, so opening that file for writing
  // fails, even for root.
  fs::create_directories(user_dir() / "car_use" / "!kelvara-ai-lists-003.tmp");

  const std::vector<ai::RuleJson> three = {two[0], two[1], {"3", "only", 1, {"c.bus"}}};
  // With no groups, a successful save would delete the lists file. That it is still there
  // afterwards shows that nothing is removed until the writing has succeeded.
  auto failed = ai::save(kMap, "", {}, three);
  ASSERT_FALSE(failed);
  // The message names the final .rcu file, not the temporary one; what follows the colon is the
  // system's error and is not compared.
  EXPECT_TRUE(ruvo_cfg::err(failed.error()).starts_with("writing " + rule_file(3).string() + ": ")) << ruvo_cfg::err(failed.error());
  EXPECT_EQ(files(), before) << "the previous files as they were, no temporary file";
}

TEST_F(AiListsEditor, AGeneratedRuleFileThatIsALinkIsRemovedAsALink) {
  const fs::path target = t / "elsewhere.rcu";
  ruvo_testing::write_file(target, "[line]\r\n9\r\n");
  fs::create_directories(user_dir() / "car_use");
  fs::create_symlink(target, rule_file(1));
  // Number 1 is replaced by the new rule, and number 7 is a leftover to delete, so both ways of
  // dealing with an old file meet a link.
  fs::create_symlink(target, rule_file(7));
  ASSERT_TRUE(ai::save(kMap, "", {}, {{"1", "only", 1, {"a.bus"}}}));
  EXPECT_FALSE(fs::is_symlink(rule_file(1))) << "renamed over the link, not written through it";
  // exists on the path alone would follow the link and ask about its target; symlink_status asks
  // about the link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(rule_file(7))));
  ASSERT_TRUE(ai::reset(kMap));
  EXPECT_FALSE(fs::exists(fs::symlink_status(rule_file(1))));
  // Neither the save nor the reset has reached through the links.
  EXPECT_EQ(ruvo_testing::read_file(target), "[line]\r\n9\r\n");
  EXPECT_TRUE(ai::reset(kMap)) << "a reset without user files changes nothing";
}

// The map's folder in the content folder (or its car_use folder) as a link
// that leads out of it: the user files would land where it points, in the
// original installation above all. Saving and resetting refuse.
TEST_F(AiListsEditor, AMapFolderLinkedOutOfTheContentFolderIsNeverWritten) {
  ASSERT_TRUE(ruvo_launcher_lib::content_dir());  // the content folder's layout
  const fs::path outside = t / "outside";
  fs::create_directories(outside);
  const std::vector<ai::RuleJson> rule = {{"1", "only", 1, {"a.bus"}}};
  // A group and a rule together, so a save would have something to write both in the map's folder
  // and in car_use.
  const std::vector<ai::GroupJson> group = {{"New", false, std::nullopt, {{"a.bus", 1}}, {}}};
  struct Case {
    fs::path link;
    fs::path to;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {content / "maps" / "Town", map_dir, "its copy would go into the RUVO 2 folder"},
      {content / "maps", game / "maps", "its copy would go into the RUVO 2 folder"},
      {user_dir() / "car_use", outside,
       (user_dir() / "car_use").string() + " is a link to " + outside.string() +
           ", outside the content folder; nothing is changed through it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.string());
    // Clears what an earlier case left in place of the link. The second case removes the whole
    // maps folder, so the next line makes the parents again as real folders for the third.
    fs::remove_all(c.link);
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(c.to, c.link);
    const auto saved = ai::save(kMap, "", group, rule);
    ASSERT_FALSE(saved);
    EXPECT_EQ(ruvo_cfg::err(saved.error()), c.refusal);
    const auto reset = ai::reset(kMap);
    ASSERT_FALSE(reset);
    EXPECT_EQ(ruvo_cfg::err(reset.error()), c.refusal);
    // Removes the link and not what it points to, which for the first two cases is the map in the
    // installation.
    fs::remove(c.link);
  }
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace

namespace {

// The command-line mode answers through the same services.
TEST_F(AiListsEditor, TheCommandLineModeSavesViewsAndResets) {
  std::string out, err;
  // Group and rule use the short array form. The group gives its name alone and takes the defaults
  // for the rest, and since the map has no group called New, it counts as changed.
  const std::string save = R"({"map":"maps\\Town\\global.cfg","date":"","groups":[["New"]],"rules":[["1","only",1,["a.bus"]]]})";
  ASSERT_EQ(ruvo_launcher_lib::run_cli("ai_lists_save", save, out, err), 0) << err;
  EXPECT_EQ(json::parse(out), json({{"groups", 1}, {"rules", 1}}));
  out.clear();
  // No date is given, which the command accepts like an empty one.
  ASSERT_EQ(ruvo_launcher_lib::run_cli("ai_lists", R"({"map":"maps\\Town\\global.cfg"})", out, err), 0) << err;
  EXPECT_EQ(json::parse(out)["edited"], true);
  out.clear();
  EXPECT_EQ(ruvo_launcher_lib::run_cli("ai_lists_save", R"({"map":"maps\\Town\\global.cfg","groups":[{}],"rules":[]})",
                                       out, err),
            1);
  // The message starts with the argument at fault, then gives the path within it. The exact
  // comparison also shows that the calls that succeeded left nothing in err.
  EXPECT_EQ(err, "error: groups: [0]: missing field `name`\n");
  ASSERT_EQ(ruvo_launcher_lib::run_cli("ai_lists_reset", R"({"map":"maps\\Town\\global.cfg"})", out, err), 0);
  // A reset has nothing to report, so it answers with an empty object rather than with no output.
  EXPECT_EQ(json::parse(out), json::object());
  EXPECT_FALSE(fs::exists(rule_file(1)));
}

}  // namespace
