/*
 * Runs the settings commands through run_cli() on a settings.cfg in the test's data folder. Saving
 * reads the file, lays the JSON argument over it, writes the result back and answers with it. The
 * tests compare that answer, the text on disk and a later read with each other.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_syntax.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib;
using nlohmann::json;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// Mixes what an old file may hold: both line endings, blanks round a key, names in other case, the
// older key AF, comments and a key the launcher does not know.
constexpr const char* kOldFile =
    "# my own notes\r\nversion=3\r\n  MSAA = 8  \r\n\r\n; off for now\nVsync=1\nAF=4\n"
    "passenger_animation=enhanced\nTexMemLimit=512\nmy_tool_setting=keep me\n";

}  // namespace

TEST_F(SettingsHome, CliSaveSettingsMergesTheArgumentAndAnswersTheFile) {
  write_file(data() / "settings.cfg", kOldFile);
  std::string out, err;
  ASSERT_EQ(run_cli("save_settings", R"({"vsync": false, "my_tool_setting": "ignored"})", out, err), 0) << err;

  // What the writer makes of the old file with the one change laid over it.
  json expected = settings_from_text_on(kOldFile, false);
  expected["vsync"] = false;
  const std::string text = read_file(data() / "settings.cfg");
  EXPECT_EQ(text, settings_to_text(expected, kOldFile));
  // The line breaks on both sides make these searches match a whole line, so the old "  MSAA = 8
  // " would not pass.
  EXPECT_NE(text.find("\nmsaa=8\n"), std::string::npos);
  EXPECT_NE(text.find("\nanisotropy=4\n"), std::string::npos);
  EXPECT_NE(text.find("\npassenger_animation=original\n"), std::string::npos);
  EXPECT_NE(text.find("\nvsync=0\n"), std::string::npos);
  // A key unknown to the launcher keeps the file's value; the "ignored" sent in the argument does
  // not replace it.
  EXPECT_TRUE(text.ends_with("\nmy_tool_setting=keep me\n"));

  std::string again;
  ASSERT_EQ(run_cli("settings", "", again, err), 0) << err;
  // A fresh read gives the very text that saving answered with, so a caller need not ask again
  // after a save.
  EXPECT_EQ(again, out);
  EXPECT_EQ(json::parse(out)["vsync"], false);
}

TEST_F(SettingsHome, CliSaveSettingsWithoutAnObjectWritesTheSettingsBack) {
  write_file(data() / "settings.cfg", "msaa=8\n");
  // An array, a string and broken JSON all count as no change: the command still succeeds and
  // rewrites the file, which gains the header.
  for (const char* args : {"[1, 2]", "\"text\"", "not json"}) {
    std::string out, err;
    ASSERT_EQ(run_cli("save_settings", args, out, err), 0) << err;
    EXPECT_EQ(json::parse(out)["msaa"], 8);
  }
  EXPECT_TRUE(read_file(data() / "settings.cfg").starts_with(kSettingsHeader));
}

TEST_F(SettingsHome, CliSettingsReportsAnUnreadableFile) {
  // Writing a file below settings.cfg turns that name into a folder. Reading it then fails, and
  // the save has to report that instead of writing defaults.
  write_file(data() / "settings.cfg" / "inside", "");
  std::string out, err;
  EXPECT_EQ(run_cli("save_settings", "{}", out, err), 1);
  EXPECT_TRUE(err.starts_with("error: the settings could not be read: ")) << err;
  EXPECT_EQ(run_cli("settings", "{}", out, err), 1);
}
