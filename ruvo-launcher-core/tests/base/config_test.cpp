#include <gtest/gtest.h>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/base/config.hpp"
#include "ruvo_testing/installation.hpp"

using namespace ruvo_launcher_lib;
using ruvo_testing::ScopedEnv;
using ruvo_testing::TempDir;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

using LauncherConfig = CoreHome;

TEST_F(LauncherConfig, SavedFormReadsBackUnchanged) {
  const Config stored{"/games/RUVO 2", "/opt/kelvara/kelvara", "Anna \"Ace\""};
  ASSERT_TRUE(save_config(stored));
  EXPECT_EQ(read_file(config_path()),
            "{\n  \"root\": \"/games/RUVO 2\",\n  \"game\": \"/opt/kelvara/kelvara\",\n  \"profile\": \"Anna "
            "\\\"Ace\\\"\"\n}");
  EXPECT_EQ(load_config_raw(), stored);
  ASSERT_TRUE(save_config(Config{}));
  EXPECT_EQ(load_config_raw(), Config{});
  EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(LauncherConfig, UnreadableFilesReadAsEmpty) {
  const std::string cases[] = {
      R"({"root": "/r"})",                                           // keys missing
      R"({"root": "/r", "game": "/g", "profile": "p", "root": "/x"})",  // a key twice
      R"({"root": "/r", "game": 5, "profile": "p"})",                 // not a string
      R"({"root": "/r", "game": "/g", "profile": "p"} x)",            // something after the object
      R"(["/r", "/g", "p"])",
      "{\"root\": \"/r\", \"game\": \"/g\", \"prof",  // cut short
      "",
  };
  for (const std::string& text : cases) {
    write_file(config_path(), text);
    EXPECT_EQ(load_config_raw(), Config{}) << text;
  }
  write_file(config_path(), R"( {"profile": "p", "extra": [1], "game": "/g", "root": "/r"} )");
  EXPECT_EQ(load_config_raw(), (Config{"/r", "/g", "p"}));
}

TEST_F(LauncherConfig, SaveReplacesTheFileWholeAndReportsFailure) {
  ASSERT_TRUE(save_config(Config{"/a", "", "x"}));
  // A hard link to the old file keeps the old content: the file was replaced, not rewritten.
  fs::create_hard_link(config_path(), data() / "old.json");
  ASSERT_TRUE(save_config(Config{"/b", "", "y"}));
  EXPECT_EQ(load_config_raw().root, "/b");
  EXPECT_NE(read_file(data() / "old.json").find("\"/a\""), std::string::npos);

  // The remembered search is forgotten only by a save that worked.
  TempDir t;
  const fs::path later = t / "later";
  EXPECT_EQ(find_root(later.string()), std::nullopt);
  ruvo_testing::make_installation(later);

  // A folder where the file belongs: the save fails, reports the file, leaves
  // no temporary file behind, and the remembered search stays.
  fs::rename(config_path(), data() / "saved.json");
  fs::create_directories(config_path() / "x");
  auto failed = save_config(Config{"/c", "", "z"});
  ASSERT_FALSE(failed);
  EXPECT_NE(ruvo_cfg::err(failed.error()).find("launcher.json"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), 3);
  EXPECT_EQ(find_root(later.string()), std::nullopt);
}

TEST_F(LauncherConfig, LoadFillsTheGaps) {
  TempDir t;
  const fs::path game = ruvo_testing::make_installation(t / "RUVO 2");
  const fs::path engine = program(t / "engine" / "kelvara");
  ScopedEnv root("RUVO_ROOT", game.string());
  ScopedEnv bin("KELVARA_BIN", engine.string());
  set_launcher_program_for_tests(t / "launcher" / "app");

  write_file(config_path(), R"({"root": ""})");  // unreadable: every field is filled
  EXPECT_EQ(load_config(), (Config{game.string(), engine.string(), "Driver"}));

  // A stored engine path that is not accepted is replaced; blanks are no profile.
  ASSERT_TRUE(save_config(Config{"", (t / "elsewhere" / "run").string(), "  "}));
  EXPECT_EQ(load_config(), (Config{game.string(), engine.string(), "Driver"}));

  ASSERT_TRUE(save_config(Config{"", "", " Kim "}));
  EXPECT_EQ(load_config().profile, " Kim ");

  // Nothing found anywhere: the stored texts stay.
  ScopedEnv unset_root("RUVO_ROOT", std::nullopt);
  ScopedEnv unset_bin("KELVARA_BIN", std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");
  ASSERT_TRUE(save_config(Config{"/nowhere", "/nowhere/kelvara", ""}));
  EXPECT_EQ(load_config(), (Config{"/nowhere", "/nowhere/kelvara", "Driver"}));
}
