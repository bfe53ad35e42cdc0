// The plugin commands through the driver program, with a content folder and a
// generated installation: the status, switching, settings, and the original
// installation left untouched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "api_home.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One finished run of the driver program: its exit status, or -1 when the shell did not exit
// normally, and the full text of both output streams.
struct PluginCall {
  int status;
  std::string out, err;
};

// The tests compare the whole switch-off file byte for byte, so this text must equal the program's
// header down to the final newline.
constexpr std::string_view kOffHeader =
    "# Plugins switched off in the launcher (one path under plugins a line); the game leaves them out.\n";

}  // namespace

// Each test writes files below content_ and game_, runs commands through api_call and then reads
// the answer and the files on disk. Every call is a separate process, so whatever one call leaves
// for the next must have been stored in files.
class PluginCommands : public ApiHome {
 protected:
  // One call of the driver program with this test's HOME, content folder and game folder.
  PluginCall api_call(const std::string& name, const json& args = json::object()) const {
    // Both capture files are reused: the shell empties them at the start of a call, and they are
    // read back before api_call returns.
    const fs::path out = home_.path() / "call.out";
    const fs::path err = home_.path() / "call.err";
    std::string quoted = args.dump();
    // Inside single quotes the shell takes everything literally except the quote itself, which is
    // replaced by four characters: close, escaped quote, reopen. Moving on by 4 skips the quotes
    // just inserted, which the search would otherwise find again without end. In a'b the quote is
    // at 1, and the search goes on at 5, the b.
    for (std::size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 4) quoted.replace(at, 1, "'\\''");
    const std::string command =
        fmt::format("{} {} '{}' >{} 2>{}", RUVO_API_CALL, name, quoted, out.string(), err.string());
    const int status = std::system(command.c_str());
    return PluginCall{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ruvo_testing::read_file(out),
                      ruvo_testing::read_file(err)};
  }
  json status() const {
    // EXPECT is used since ASSERT cannot return from a method with a result. A failed call gives
    // null JSON instead of parsing output that may be empty.
    const PluginCall s = api_call("plugins_status");
    EXPECT_EQ(s.status, 0) << s.err;
    return s.status == 0 ? json::parse(s.out) : json();
  }

  // Members are built in this order and destroyed in reverse: the paths need tmp_ first, and the
  // variables are restored before the folder is removed.
  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_ / "content";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  // Set in the test process, these variables reach the driver program because std::system passes
  // the environment on.
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv root_env_{"RUVO_ROOT", game_.string()};
};

TEST_F(PluginCommands, StatusListsTheContentFolderFirstThenTheGameFolder) {
  ruvo_testing::write_file(content_ / "Plugins" / "a" / "b" / "x.rpl", "[dll]\nx.dll\n");
  ruvo_testing::write_file(content_ / "Plugins" / "clock.lua", "");
  ruvo_testing::write_file(game_ / "Plugins" / "x.rpl", "[dll]\nother.dll\n");
  ruvo_testing::write_file(game_ / "Plugins" / "a" / "b" / "x.rpl", "[dll]\nx.dll\n");
  ruvo_testing::write_file(game_ / "Plugins" / "meter.rop", "");
  // A loop of links below the game's plugins folder.
  fs::create_directory_symlink(game_ / "Plugins", game_ / "Plugins" / "a" / "b" / "loop");

  const json s = status();
  EXPECT_EQ(s["dirs"], json::array({(content_ / "Plugins").string(), (game_ / "Plugins").string()}));
  // The game's a/b/x.rpl is missing because the content folder already supplied that relative
  // path, while the game's own x.rpl stays, since only its file name is the same. x.rpl before
  // meter.rop shows that a folder's plugins are not simply sorted by name.
  std::vector<std::string> names;
  for (const json& p : s["plugins"]) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/x.rpl", "clock.lua", "x.rpl", "meter.rop"}));
  EXPECT_EQ(s["session"], nullptr);
}

TEST_F(PluginCommands, SwitchingOffAndOnAndTheArgumentError) {
  ruvo_testing::write_file(content_ / "Plugins" / "Tool.lua", "");
  const fs::path off = data() / "plugins-off.txt";
  // The name is given with spaces and other capitals; it is stored trimmed and in lower case, and
  // status still matches it to Tool.lua on disk.
  PluginCall c = api_call("plugin_set_enabled", {{"name", " Tool.LUA "}, {"on", false}});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(json::parse(c.out), true);
  EXPECT_EQ(ruvo_testing::read_file(off), std::string(kOffHeader) + "tool.lua\n");
  EXPECT_FALSE(status()["plugins"][0]["enabled"]);

  // A missing "on" is reported as null rather than taken as false, and the file keeps its content.
  c = api_call("plugin_set_enabled", {{"name", "tool.lua"}});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "error: on: invalid type: null, expected a boolean\n");
  EXPECT_EQ(ruvo_testing::read_file(off), std::string(kOffHeader) + "tool.lua\n");
  // The file holds one path a line, so a name with a line break would become two entries; it is
  // refused.
  c = api_call("plugin_set_enabled", {{"name", "a\nb"}, {"on", false}});
  EXPECT_EQ(c.err, "error: no plugin name\n");

  c = api_call("plugin_set_enabled", {{"name", "TOOL.lua"}, {"on", true}});
  ASSERT_EQ(c.status, 0) << c.err;
  // Switching the last plugin back on removes its line but leaves the file with its header.
  EXPECT_EQ(ruvo_testing::read_file(off), kOffHeader);
}

TEST_F(PluginCommands, SettingsAreSavedAndShownButNeverWrittenIntoTheInstallation) {
  // With a minimum of 0 and a step of 3 the permitted values are 0, 3, 6 and 9, so the 8 saved
  // below becomes 9.0. The key "other" is not in the schema and is dropped.
  const std::string schema =
      R"({"title":"Radio","settings":[{"key":"volume","type":"number","min":0,"max":10,"step":3}]})";
  ruvo_testing::write_file(content_ / "Plugins" / "Radio" / "main.lua", "");
  ruvo_testing::write_file(content_ / "Plugins" / "Radio" / "data" / "settings.schema.json", schema);
  ruvo_testing::write_file(game_ / "Plugins" / "meter.lua", "");
  ruvo_testing::write_file(game_ / "Plugins" / "meter.data" / "settings.schema.json", schema);
  const std::string before = ruvo_testing::tree_snapshot(game_);

  // "radio/" finds the folder plugin Radio in spite of the small letter and the trailing slash.
  PluginCall c = api_call("plugin_settings_save", {{"name", "radio/"}, {"values", {{"volume", 8}, {"other", 1}}}});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(json::parse(c.out), true);
  EXPECT_EQ(ruvo_testing::read_file(content_ / "Plugins" / "Radio" / "data" / "settings.json"),
            "{\n  \"volume\": 9.0\n}");
  const json s = status();
  ASSERT_EQ(s["plugins"].size(), 2U);
  EXPECT_EQ(s["plugins"][0]["values"], json({{"volume", 9.0}}));
  EXPECT_EQ(s["plugins"][0]["title"], "Radio");

  // The message repeats the name as the caller typed it, not as the file is spelled.
  c = api_call("plugin_settings_save", {{"name", "Meter.lua"}, {"values", {{"volume", 2}}}});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err,
            "error: Meter.lua keeps its settings in the original RUVO folder, which the launcher does not change\n");
  c = api_call("plugin_settings_save", {{"name", "nobody"}, {"values", json::object()}});
  EXPECT_EQ(c.err, "error: no plugin nobody\n");
  // Taken after the accepted and the refused saves, the snapshot shows that none of them changed
  // the game folder.
  EXPECT_EQ(ruvo_testing::tree_snapshot(game_), before);
}

// Each process has to read the list, add its name and write it back. Without exclusion between
// processes, two could start from the same list and the later write would drop the other's name.
TEST_F(PluginCommands, SwitchesFromManyProcessesAtOnceLoseNothing) {
  std::string command = "(";
  for (int i = 0; i < 8; ++i) {
    command += fmt::format("{} plugin_set_enabled '{{\"name\":\"p{}\",\"on\":false}}' >/dev/null & ", RUVO_API_CALL, i);
  }
  // A plain wait returns 0 whatever the background calls returned, so the real check is the file's
  // content.
  command += "wait)";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string want(kOffHeader);
  // The processes finish in no fixed order, yet the names are expected sorted, p0 to p7.
  for (int i = 0; i < 8; ++i) want += fmt::format("p{}\n", i);
  EXPECT_EQ(ruvo_testing::read_file(data() / "plugins-off.txt"), want);
}
