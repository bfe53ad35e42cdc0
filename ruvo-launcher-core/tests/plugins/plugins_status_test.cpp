// The plugins page's status record and switching plugins off and on through
// the off list the engine obeys.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ruvo_launcher_lib/plugins/plugins.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace plugins = ruvo_launcher_lib::plugins;
using nlohmann::json;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

// What the off list holds once nothing is switched off. Tests put the expected lines directly
// behind it.
const std::string kHeader = std::string(plugins::kOffHeader) + "\n";

// Gives each test an empty data folder path and two plugins folders, none of which exist until
// something is written there. The helpers pass these paths to the functions under test and read
// the result back from disk, so a test can change files between calls.
class PluginsStatus : public ::testing::Test {
 protected:
  ruvo_testing::TempDir dir_;
  fs::path data_ = dir_ / "data";
  fs::path content_ = dir_ / "content" / "plugins";
  fs::path game_ = dir_ / "game" / "Plugins";
  // The order matters: it is the order of "dirs" in the record, and it decides which folder's
  // plugin wins. It must stay declared after the two paths it copies.
  std::vector<fs::path> folders_{content_, game_};

  json status() { return plugins::status_in(data_, folders_); }
  // Compares the name exactly, so it also checks the reported spelling. A missing plugin is
  // recorded as a failure without ending the test, since the fatal assertions of the test library
  // cannot be used in a function that returns a value.
  json record(const std::string& name) {
    const json all = status();
    for (const json& r : all["plugins"]) {
      if (r["name"] == name) return r;
    }
    ADD_FAILURE() << "no plugin " << name;
    return nullptr;
  }
  std::string off_file() { return read_file(data_ / plugins::kOffFile); }
  ruvo_cfg::Result<void> set(std::string_view name, bool on) {
    return plugins::set_enabled_in(data_, folders_, name, on);
  }
};

TEST_F(PluginsStatus, TheRecordOfEachPlugin) {
  write_file(content_ / "sub" / "tool.rpl", "[dll]\ntool.dll\n");
  write_file(content_ / "Clock" / "main.lua", "");
  write_file(content_ / "Clock" / "data" / "settings.schema.json",
             R"({"title":"The Clock","settings":[{"key":"size","type":"number"}]})");
  write_file(content_ / "Clock" / "data" / "settings.json", R"({"size":3})");
  // The id equals the folder's name, so the version is reported. The marker in Other has the id
  // "other", which differs in case, and counts as no marker.
  write_file(content_ / "Clock" / ".catalog.json", R"({"id":"Clock","version":"1.2.0"})");
  write_file(content_ / "Other" / "main.lua", "");
  write_file(content_ / "Other" / ".catalog.json", R"({"id":"other","version":"1.0.0"})");
  write_file(content_ / "radio.lua", "");
  // An empty list of settings is reported as null, like a missing one, but an empty title is a
  // valid text and is kept.
  write_file(content_ / "radio.data" / "settings.schema.json", R"({"settings":[],"title":""})");
  write_file(content_ / "radio.data" / "settings.json", "not json");
  write_file(game_ / "meter.rop", "");
  // Both fields have the wrong type. The title falls back to the file's name without its
  // extension, and the settings become null.
  write_file(game_ / "meter.data" / "settings.schema.json", R"({"title":5,"settings":{}})");
  // A report is looked up by the plugin's lower-case name together with its kind. For the Clock
  // folder the first entry is not in lower case and the second has another kind, so the third is
  // used and the fourth comes too late. An error that is not text, as in the entry for tool.rpl,
  // becomes an empty one.
  write_file(data_ / plugins::kStatusFile, R"({"at":1700000000,"plugins":[
      {"name":"Clock/","kind":"lua","state":"loaded","error":""},
      {"name":"clock/","kind":"rop","state":"failed"},
      {"name":"clock/","kind":"lua","state":{"odd":1},"error":"boom"},
      {"name":"clock/","kind":"lua","state":"second"},
      {"name":"sub/tool.rpl","kind":"rpl","error":7},
      {"name":"radio.lua","kind":"lua","state":"switched_off","error":"off"}]})");
  write_file(data_ / plugins::kOffFile, "radio\n");

  const json s = status();
  EXPECT_EQ(s["dirs"], json::array({content_.string(), game_.string()}));
  EXPECT_EQ(s["session"], 1700000000);
  std::vector<std::string> keys;
  // Fixes the exact set of fields, so adding or renaming one has to be reflected here.
  for (const auto& [k, v] : s["plugins"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"catalog", "enabled", "error", "kind", "name", "path", "settings", "state",
                                            "title", "values"}));

  const json tool = record("sub/tool.rpl");
  // The path is inserted as a dumped JSON string so that it arrives quoted and escaped. The
  // doubled braces are literal ones to the formatter.
  EXPECT_EQ(tool, json::parse(fmt::format(R"({{"catalog":null,"enabled":true,"error":"","kind":"rpl",
      "name":"sub/tool.rpl","path":{},"settings":null,"state":null,"title":"tool","values":null}})",
                                          json((content_ / "sub" / "tool.rpl").string()).dump())));
  const json clock = record("Clock/");
  EXPECT_EQ(clock["title"], "The Clock");
  EXPECT_EQ(clock["state"], json({{"odd", 1}}));  // the first report in key form
  EXPECT_EQ(clock["error"], "boom");
  EXPECT_EQ(clock["settings"], json::parse(R"([{"key":"size","type":"number"}])"));
  EXPECT_EQ(clock["values"], json({{"size", 3}}));
  EXPECT_EQ(clock["catalog"], "1.2.0");
  EXPECT_EQ(clock["path"], (content_ / "Clock").string());
  EXPECT_EQ(record("Other/")["catalog"], nullptr);  // the marker's id is not the folder's name
  EXPECT_EQ(record("Other/")["title"], "Other");

  const json radio = record("radio.lua");
  EXPECT_EQ(radio["title"], "");
  EXPECT_EQ(radio["settings"], nullptr);
  EXPECT_EQ(radio["values"], nullptr);
  EXPECT_FALSE(radio["enabled"]);  // switched off by its alias
  // The state is what the status file reported, whereas "enabled" comes from the off list. The two
  // are independent and can disagree.
  EXPECT_EQ(radio["state"], "switched_off");
  const json meter = record("meter.rop");
  EXPECT_EQ(meter["title"], "meter");
  EXPECT_EQ(meter["settings"], nullptr);
  EXPECT_TRUE(meter["enabled"]);
}

TEST_F(PluginsStatus, SessionOnlyFromANonNegativeWholeNumber) {
  write_file(content_ / "a.lua", "");
  // Covers a negative number, a fraction, a text, a top level that is no object, cut-off JSON and
  // an empty file. Each gives a null session, and the plugin is still listed.
  for (const char* text : {R"({"at":-1,"plugins":[]})", R"({"at":1.5})", R"({"at":"5"})", "[1]", "{", ""}) {
    write_file(data_ / plugins::kStatusFile, text);
    EXPECT_EQ(status()["session"], nullptr) << text;
    EXPECT_EQ(record("a.lua")["state"], nullptr) << text;
  }
  // Zero is a valid session and must stay distinct from null.
  write_file(data_ / plugins::kStatusFile, R"({"at":0})");
  EXPECT_EQ(status()["session"], 0);
  fs::remove(data_ / plugins::kStatusFile);
  EXPECT_EQ(status(), json::parse(fmt::format(R"({{"dirs":[{},{}],"plugins":[{{"catalog":null,"enabled":true,
      "error":"","kind":"lua","name":"a.lua","path":{},"settings":null,"state":null,"title":"a","values":null}}],
      "session":null}})",
                                              json(content_.string()).dump(), json(game_.string()).dump(),
                                              json((content_ / "a.lua").string()).dump())));
}

TEST_F(PluginsStatus, BrokenSchemasAreAbsentAndNeverCrash) {
  write_file(content_ / "deep.lua", "");
  write_file(content_ / "deep.data" / "settings.schema.json", std::string(10000, '[') + std::string(10000, ']'));
  // Ten thousand opened objects that are never closed. Like the deep schema above, this must end
  // as a null field, not in a stack overflow.
  write_file(content_ / "deep.data" / "settings.json", std::string(10000, '{'));
  write_file(content_ / "dir.lua", "");
  fs::create_directories(content_ / "dir.data" / "settings.schema.json");
  const json s = status();
  // A broken schema costs a plugin its settings but not its place in the list.
  ASSERT_EQ(s["plugins"].size(), 2U);
  for (const json& r : s["plugins"]) {
    EXPECT_EQ(r["settings"], nullptr);
    EXPECT_EQ(r["values"], nullptr);
  }
}

TEST_F(PluginsStatus, ReadingTheOffList) {
  // Lines are trimmed, with tabs, carriage returns and the no-break space (bytes C2 A0) counting
  // as blanks, and then put in lower case. The # is tested after trimming, so an indented comment
  // is skipped too. Repeated lines stay repeated on reading, and the last line needs no newline.
  write_file(data_ / plugins::kOffFile,
             "  Lua/Clock \t\r\n\n#comment\n #also nothing\nlua/clock\n\xC2\xA0X.rpl\xC2\xA0");
  EXPECT_EQ(plugins::off_list(data_), (std::vector<std::string>{"lua/clock", "lua/clock", "x.rpl"}));
  EXPECT_EQ(plugins::key("  Tool.LUA\n"), "tool.lua");
  EXPECT_TRUE(plugins::off_list(dir_ / "missing").empty());
  fs::remove(data_ / plugins::kOffFile);
  // For reading, a folder in place of the list is the same as no list. Writing treats it
  // differently and fails.
  fs::create_directories(data_ / plugins::kOffFile);
  EXPECT_TRUE(plugins::off_list(data_).empty());
}

TEST_F(PluginsStatus, SwitchingOffAndOnWritesKeysUnderTheHeader) {
  write_file(content_ / "Tool.lua", "");
  ASSERT_TRUE(set(" Tool.LUA ", false));
  EXPECT_EQ(off_file(), kHeader + "tool.lua\n");
  EXPECT_FALSE(record("Tool.lua")["enabled"]);
  ASSERT_TRUE(set("tool.lua", true));
  // Switching on the last plugin leaves the file with its header and does not delete it.
  EXPECT_EQ(off_file(), kHeader);
  EXPECT_TRUE(record("Tool.lua")["enabled"]);

  // Unknown names are written too; lines come sorted and once; comments and case are not kept.
  write_file(data_ / plugins::kOffFile, "# mine\nZed.rpl\n\nzed.rpl\nb.lua\n");
  ASSERT_TRUE(set("Nobody", false));
  EXPECT_EQ(off_file(), kHeader + "b.lua\nnobody\nzed.rpl\n");
}

TEST_F(PluginsStatus, SwitchingOnThroughASharedAliasKeepsTheOthersOff) {
  write_file(content_ / "clock.lua", "");
  write_file(content_ / "clock" / "main.lua", "");
  write_file(game_ / "Clock.rop", "");
  // All three plugins have the alias "clock", so this one line switches all of them off.
  write_file(data_ / plugins::kOffFile, "clock\n");
  for (const char* name : {"clock.lua", "clock/", "Clock.rop"}) EXPECT_FALSE(record(name)["enabled"]) << name;

  ASSERT_TRUE(set("CLOCK.lua", true));
  // The alias line had to go, as it would have kept clock.lua off. The other two are now listed by
  // their own names so that they stay off. The lines are in byte order, in which the dot comes
  // before the slash.
  EXPECT_EQ(off_file(), kHeader + "clock.rop\nclock/\n");
  EXPECT_TRUE(record("clock.lua")["enabled"]);
  EXPECT_FALSE(record("clock/")["enabled"]);

  // Switching on by the alias itself changes only the alias's line.
  write_file(data_ / plugins::kOffFile, "clock\n");
  write_file(content_ / "clock.rpl", "");
  // "clock" is the alias and not the name of a plugin, so its line is removed without listing the
  // others: all the plugins that share it come on.
  ASSERT_TRUE(set("clock", true));
  EXPECT_EQ(off_file(), kHeader);
}

TEST_F(PluginsStatus, RefusedNamesAndUnreadableListsChangeNothing) {
  write_file(data_ / plugins::kOffFile, "keep\n");
  // A line break inside a name would turn into two entries in the list, which holds one name per
  // line. Names of nothing but blanks are empty after trimming.
  for (const char* name : {"", "  \t ", "a\nb", "a\rb"}) {
    const auto refused = set(name, false);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().text(), "no plugin name");
  }
  EXPECT_EQ(off_file(), "keep\n");

  fs::remove(data_ / plugins::kOffFile);
  // The inner folder makes this one non-empty, so it cannot simply be replaced by a file. The call
  // has to report the failure and leave it in place.
  fs::create_directories(data_ / plugins::kOffFile / "inside");
  EXPECT_FALSE(set("x", false));
  EXPECT_TRUE(fs::is_directory(data_ / plugins::kOffFile / "inside"));

  // A missing data folder is made.
  const fs::path fresh = dir_ / "fresh" / "data";
  ASSERT_TRUE(plugins::set_enabled_in(fresh, folders_, "x", false));
  EXPECT_EQ(read_file(fresh / plugins::kOffFile), kHeader + "x\n");
}

TEST_F(PluginsStatus, SwitchesAtTheSameMomentLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      // Each call reads the whole list, changes it and writes it back. Without a lock around all
      // of that, two threads could start from the same list and the later write would drop the
      // other's line.
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(set(fmt::format("p{}-{}", t, i), false));
    });
  }
  for (auto& th : threads) th.join();
  // Eight threads with ten different names each make 80 lines. As reading does not merge repeated
  // lines, an entry written twice would show here as well.
  EXPECT_EQ(plugins::off_list(data_).size(), 80U);
  // No temporary file is left behind; the lock file of the launcher's processes stays.
  for (const auto& e : fs::directory_iterator(data_)) {
    EXPECT_TRUE(e.path().filename() == plugins::kOffFile || e.path().filename() == ".plugins.lock") << e.path();
  }
}

}  // namespace
