// A plugin's settings: values checked against its schema and kept in its
// settings.json, and the plugins whose settings cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ruvo_launcher_lib/plugins/plugins.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
namespace plugins = ruvo_launcher_lib::plugins;
using nlohmann::json;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

// The entries cover each kind of field together with its edge cases. Type names are matched in
// exact case, so the "Bool" of "odd" takes no value, and a choice without choices accepts nothing.
// The last two entries, a bare string and a numeric key, are malformed, yet the fields before them
// must go on working: one bad entry does not make the schema unusable.
constexpr std::string_view kSchema = R"({"title":"Tool","settings":[
  {"key":"grid","type":"number","min":0,"max":10,"step":3},
  {"key":"even","type":"number","min":0,"step":2},
  {"key":"plain","type":"number","min":0,"max":10},
  {"key":"free","type":"number"},
  {"key":"upside","type":"number","min":5,"max":1},
  {"key":"zero_step","type":"number","min":0,"step":0},
  {"key":"name","type":"text","label":"Name","default":"x"},
  {"key":"on","type":"bool"},
  {"key":"mode","type":"choice","choices":["fast","Slow"]},
  {"key":"nochoices","type":"choice"},
  {"key":"odd","type":"Bool"},
  "not an object",
  {"key":7,"type":"bool"}
]})";

// Every test starts with one usable plugin, tool.lua, whose schema lies in tool.data. Nothing
// writes settings.json beforehand, so the first save in a test has to create it unless the test
// puts a file there itself.
class PluginSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(plugins_ / "tool.lua", "");
    write_file(plugins_ / "tool.data" / "settings.schema.json", kSchema);
  }
  fs::path values_file() const { return plugins_ / "tool.data" / "settings.json"; }
  // Parsing throws when the file is missing or is not JSON, so call this only after a successful
  // save or after writing the file by hand.
  json stored() const { return json::parse(read_file(values_file())); }
  // Only the content folder is searched, and without an original folder there is no installation
  // to protect. Success says only that the save went through, not that a value was accepted, so
  // the tests also look at the stored file.
  ruvo_cfg::Result<void> save(const json& values, std::string_view name = "tool.lua",
                              const std::optional<fs::path>& original = std::nullopt) {
    return plugins::save_settings_in({plugins_}, name, values, original);
  }

  ruvo_testing::TempDir dir_;
  // Built from dir_, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  fs::path plugins_ = dir_ / "content" / "plugins";
};

TEST_F(PluginSettings, NumbersComeIntoRangeAndOntoTheirStep) {
  struct Case {
    std::string key;
    json sent;
    json kept;
  };
  // A value is first brought into the range, then rounded to the nearest step counted from the
  // minimum, without passing the maximum. For "grid", 7 is 2.33 steps and becomes 6, and 8 is 2.67
  // steps and becomes 9. 15 is first cut to 10, which is 3.33 steps and so 9: the maximum itself
  // is not on a step. For "even", 3 lies halfway at 1.5 steps and goes up to 4. A step of 0 means
  // no rounding.
  const std::vector<Case> cases = {
      {"grid", 7, 6.0},
      {"grid", 8, 9.0},
      {"grid", 15, 9.0},
      {"grid", 11, 9.0},
      {"grid", -4, 0.0},
      {"grid", 4.4, 3.0},
      {"even", 3, 4.0},
      {"even", -3, 0.0},
      {"even", 1e300, 1e300},
      {"plain", 7, 7.0},
      {"plain", 7.25, 7.25},
      {"plain", 99, 10.0},
      {"free", -12345678901234LL, -12345678901234.0},
      {"free", 0.1, 0.1},
      {"zero_step", 2.5, 2.5},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(save({{c.key, c.sent}})) << c.key << " " << c.sent;
    const json s = stored();
    // The JSON library holds 6 and 6.0 equal, so the comparison below would not notice a number
    // stored as an integer.
    EXPECT_TRUE(s[c.key].is_number_float()) << c.key << " " << c.sent;
    EXPECT_EQ(s[c.key], c.kept) << c.key << " " << c.sent;
  }
  // The cases above all saved into the same file, so keys not sent here keep their last values,
  // such as 10.0 for "plain" from the case that sent 99. The text comparison also fixes the sorted
  // keys, the indent of two and the missing final newline.
  ASSERT_TRUE(save({{"grid", 7}, {"free", 5}}));
  EXPECT_EQ(read_file(values_file()),
            "{\n  \"even\": 1e+300,\n  \"free\": 5.0,\n  \"grid\": 6.0,\n  \"plain\": 10.0,\n"
            "  \"zero_step\": 2.5\n}");
  // A maximum below the minimum takes nothing; what was stored stays.
  write_file(values_file(), R"({"upside":3})");
  ASSERT_TRUE(save({{"upside", 3.0}}));
  EXPECT_EQ(stored(), json({{"upside", 3}}));
}

TEST_F(PluginSettings, TextsBoolsAndChoices) {
  std::string long_text = "\xC3\xA9";  // one character of two bytes
  // Gives 300 characters in 301 bytes. The running alphabet makes a cut at the wrong place show up
  // as different text.
  for (int i = 0; i < 299; ++i) long_text += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(save({{"name", long_text}, {"on", true}, {"mode", "Slow"}}));
  json s = stored();
  // The first character takes two bytes and the other 255 take one each, which makes 257. A limit
  // counted in bytes would stop one letter earlier.
  EXPECT_EQ(s["name"], long_text.substr(0, 257));  // 256 characters
  EXPECT_EQ(s["on"], true);
  EXPECT_EQ(s["mode"], "Slow");

  // Values of the wrong kind or outside the choices leave what is stored, and the save still succeeds.
  for (const json& wrong :
       {json{{"mode", "slow"}}, json{{"on", 1}}, json{{"grid", "5"}}, json{{"name", 5}}, json{{"nochoices", "a"}},
        json{{"odd", true}}, json{{"7", true}}, json::array({1}), json("text"), json(nullptr)}) {
    ASSERT_TRUE(save(wrong)) << wrong;
    // Comparing the whole object also shows that no new key appeared: "grid", "nochoices", "odd"
    // and "7" are all absent from it. The key "7" does not match the schema entry whose key is the
    // number 7.
    EXPECT_EQ(stored(), s) << wrong;
  }
}

TEST_F(PluginSettings, UnknownStoredKeysSurviveAndUnknownSentKeysAreNotStored) {
  // "zeta" and "Alpha" are not in the schema. "grid" holds 4, which is off its step of 3, and must
  // still read 4 afterwards: only values that are sent get checked and adjusted, not those already
  // stored.
  write_file(values_file(), R"({"zeta":{"deep":[1,2]},"Alpha":1,"on":false,"grid":4})");
  ASSERT_TRUE(save({{"on", true}, {"extra", 1}, {"zeta", 2}}));
  EXPECT_EQ(read_file(values_file()),
            "{\n  \"Alpha\": 1,\n  \"grid\": 4,\n  \"on\": true,\n  \"zeta\": {\n    \"deep\": [\n      1,\n      2\n"
            "    ]\n  }\n}");
  // Values that are not an object start from nothing.
  write_file(values_file(), "[1,2]");
  ASSERT_TRUE(save({{"on", false}}));
  EXPECT_EQ(stored(), json({{"on", false}}));
}

TEST_F(PluginSettings, TheWrittenFileMatchesTheGoldenFile) {
  // 8 is off the step of "grid" and is stored as 9.0, while 10 already fits "even". The comparison
  // is byte for byte, so a change to the number format, the indent or the handling of text beyond
  // ASCII shows here. The golden file is found through the path of this source file, so the source
  // tree must be present when the test runs.
  ASSERT_TRUE(
      save({{"grid", 8}, {"name", "Nacht \xE2\x80\x93 Linie 5"}, {"on", true}, {"mode", "fast"}, {"even", 10}}));
  EXPECT_EQ(read_file(values_file()), read_file(fs::path(__FILE__).parent_path() / "data" / "settings-golden.json"));
}

TEST_F(PluginSettings, PluginsWithoutSettingsAreRefusedWithTheNameAsSent) {
  write_file(plugins_ / "sub" / "x.rpl", "");
  write_file(plugins_ / "bare.lua", "");
  write_file(plugins_ / "broken.rop", "");
  write_file(plugins_ / "broken.data" / "settings.schema.json", "{\"title\":");
  write_file(plugins_ / "deep.lua", "");
  // Brackets nested ten thousand deep are well-formed JSON but no schema. They must end in the
  // ordinary refusal and not exhaust the stack.
  write_file(plugins_ / "deep.data" / "settings.schema.json", std::string(10000, '[') + std::string(10000, ']'));
  // The lookup ignores surrounding spaces and letter case, so " Sub/X.RPL " does find sub/x.rpl.
  // The message repeats the name as it was sent, not the one that was found.
  for (const char* name : {" Sub/X.RPL ", "bare.lua", "BROKEN.rop", "deep.lua"}) {
    const auto refused = save({{"on", true}}, name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().text(), std::string(name) + " has no settings");
  }
  // A refused save must not leave an empty data folder behind.
  EXPECT_FALSE(fs::exists(plugins_ / "bare.data"));
  const auto unknown = save({{"on", true}}, "Ghost.lua ");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "no plugin Ghost.lua ");
}

TEST_F(PluginSettings, TheValuesFileIsMadeWhereMissingButAnUnreadableOneIsKept) {
  // A loose plugin keeps its schema, so its settings too, in the folder beside it.
  write_file(plugins_ / "Fresh.lua", "");
  // The plugin is found despite the different case, but it has no schema yet. Once the schema is
  // there, the same call succeeds and writes into Fresh.data, spelled after the plugin's file and
  // not after the name sent.
  ASSERT_FALSE(save({{"on", true}}, "fresh.lua"));
  EXPECT_FALSE(fs::exists(plugins_ / "Fresh.data"));
  write_file(plugins_ / "Fresh.data" / "settings.schema.json", kSchema);
  ASSERT_TRUE(save({{"on", true}}, "fresh.lua"));
  EXPECT_EQ(read_file(plugins_ / "Fresh.data" / "settings.json"), "{\n  \"on\": true\n}");

  write_file(plugins_ / "Folder" / "MAIN.lua", "");
  write_file(plugins_ / "Folder" / "data" / "settings.schema.json", kSchema);
  // A folder stands where the values file belongs. It can be neither read as settings nor replaced
  // by a file, so the save has to fail and leave the folder's content alone.
  fs::create_directories(plugins_ / "Folder" / "data" / "settings.json" / "inside");
  EXPECT_FALSE(save({{"on", true}}, "folder/"));
  EXPECT_TRUE(fs::is_directory(plugins_ / "Folder" / "data" / "settings.json" / "inside"));
}

TEST_F(PluginSettings, APluginOfTheOriginalInstallationIsNeverWritten) {
  const fs::path game = ruvo_testing::make_installation(dir_ / "RUVO 2");
  write_file(game / "Plugins" / "radio.lua", "");
  write_file(game / "Plugins" / "radio.data" / "settings.schema.json", kSchema);
  // A content plugin whose data folder is a link into the installation counts as inside it.
  write_file(plugins_ / "linked.lua", "");
  fs::create_directory_symlink(game / "Plugins" / "radio.data", plugins_ / "linked.data");
  // Taken before the first attempt and compared after the last refusal, so it covers all three
  // refused saves.
  const std::string before = ruvo_testing::tree_snapshot(game);
  for (const char* name : {"radio.lua", "linked.lua"}) {
    const auto refused = plugins::save_settings_in({plugins_, game / "Plugins"}, name, {{"on", true}}, game);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(
        refused.error().text(),
        std::string(name) + " keeps its settings in the original RUVO folder, which the launcher does not change");
  }
  // Nor a content plugin whose values file is a link into the installation.
  fs::create_symlink(game / "Plugins" / "radio.data" / "settings.schema.json", values_file());
  const auto linked = plugins::save_settings_in({plugins_, game / "Plugins"}, "tool.lua", {{"on", true}}, game);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().text(),
            "tool.lua keeps its settings in the original RUVO folder, which the launcher does not change");
  EXPECT_EQ(ruvo_testing::tree_snapshot(game), before);
  // Removes the link, not its target. The same call then succeeds, so the refusal depended on
  // where the values file really lies and not on an original folder being given.
  fs::remove(values_file());
  ASSERT_TRUE(plugins::save_settings_in({plugins_, game / "Plugins"}, "tool.lua", {{"on", true}}, game));
}

}  // namespace
