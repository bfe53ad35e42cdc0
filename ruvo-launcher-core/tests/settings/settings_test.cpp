/*
 * Runs loading, saving, updating and the content language lookup against real files in a fresh
 * data folder. get_settings reads settings.cfg, or starts from the defaults and the connected
 * game's options.cfg while there is no such file, and adds members found at run time.
 * save_settings writes an object over the file, and update_settings loads, changes and saves in
 * one step. Once settings.cfg exists, the game's options no longer count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "ruvo_cfg/upscaler_files.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"
#include "ruvo_testing/installation.hpp"
#include "settings/settings_home.hpp"

using namespace ruvo_launcher_lib;
using nlohmann::json;
namespace fs = std::filesystem;
using ruvo_testing::read_file;
using ruvo_testing::write_file;

namespace {

// ASSERT macros cannot be used in a function that returns a value, so a failed load is recorded
// with its message and the caller gets a null value.
json loaded() {
  auto settings = get_settings();
  EXPECT_TRUE(settings) << ruvo_cfg::err(settings.error());
  return settings ? *settings : json();
}

}  // namespace

TEST_F(SettingsHome, WithoutAFileTheDefaultsAndTheRuntimeMembersAreLoaded) {
  const json s = loaded();
  EXPECT_EQ(s["temporal_upscalers"], json::array());
  EXPECT_TRUE(s["frame_generators"].is_array());
  EXPECT_FALSE(s.contains("imported_from_ruvo"));
  // These two members are added while loading and do not come from the settings text, so they are
  // removed before the comparison with the plain defaults.
  json without = s;
  without.erase("temporal_upscalers");
  without.erase("frame_generators");
  EXPECT_EQ(without, settings_from_text_on(std::nullopt, false));
  // Loading alone must not create the file, since its existence would end the takeover of the
  // game's options.
  EXPECT_FALSE(fs::exists(data() / "settings.cfg"));
}

TEST_F(SettingsHome, TheEngineFolderDecidesTheUpscalers) {
  ruvo_testing::TempDir engine;
  // The lookup gives the path of the engine program, and the upscalers are expected from the
  // folder that holds it. The lambda refers to the local engine folder, so it must not be called
  // after the test body ends.
  set_game_lookup({{}, [&]() -> std::optional<fs::path> { return engine / "kelvara"; }});
  EXPECT_EQ(loaded()["temporal_upscalers"], json(ruvo_cfg::upscaler_files::available(engine.path())));
}

TEST_F(SettingsHome, TheGamesOptionsAreTakenOverUntilTheFirstSave) {
  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(
      game.path(), ruvo_testing::InstallationSpec{}.with_file("options.cfg",
                                                              "[maxFPS]\r\n75\r\n[sound_vol_master]\r\n0.4\r\n"
                                                              "[last_driver]\r\nDrivers\\Default.rdr\r\n"));
  // The snapshot is compared again after the save to prove that the game folder is only read.
  const std::string before = ruvo_testing::tree_snapshot(game.path());
  connect_game_folder(game.path());

  json s = loaded();
  EXPECT_EQ(s["max_fps"], 75);
  EXPECT_EQ(s["volume"], 0.4);
  EXPECT_EQ(s["imported_from_ruvo"], true);
  // An option that has no matching setting is dropped, not passed through under its own name.
  EXPECT_FALSE(s.contains("last_driver"));

  s["vsync"] = false;
  ASSERT_TRUE(save_settings(s));
  // The marker describes one load and must not reach the file, or later loads could claim an
  // import that did not happen.
  EXPECT_EQ(read_file(data() / "settings.cfg").find("imported_from_ruvo"), std::string::npos);
  EXPECT_EQ(ruvo_testing::tree_snapshot(game.path()), before);

  // The game now says 30, but the saved file exists, so 75 has to come from settings.cfg.
  write_file(game / "options.cfg", "[maxFPS]\r\n30\r\n");
  const json again = loaded();
  EXPECT_FALSE(again.contains("imported_from_ruvo"));
  EXPECT_EQ(again["max_fps"], 75);
  EXPECT_EQ(again["vsync"], false);
}

TEST_F(SettingsHome, AGameFolderWithoutOptionsImportsNothing) {
  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(game.path());
  connect_game_folder(game.path());
  // The marker stands for options that were taken over, not for a game folder being connected.
  EXPECT_FALSE(loaded().contains("imported_from_ruvo"));
}

// A file that is there but cannot be read must neither load as defaults nor be
// replaced by them: the player's settings would be gone at the next save.
TEST_F(SettingsHome, AFileThatCannotBeReadIsReportedAndKept) {
  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(game.path(),
                                  ruvo_testing::InstallationSpec{}.with_file("options.cfg", "[maxFPS]\n75\n"));
  connect_game_folder(game.path());
  const fs::path file = data() / "settings.cfg";
  // Writing a file below settings.cfg turns that path into a folder, which exists but cannot be
  // read as text. Taking away read permission would not do, as a test run by root could still read
  // it.
  write_file(file / "inside", "x");
  auto s = get_settings();
  ASSERT_FALSE(s);
  EXPECT_NE(ruvo_cfg::err(s.error()).find(file.string()), std::string::npos);
  EXPECT_FALSE(save_settings(json::object()));
  // The change itself succeeds, so the failure can only come from loading or saving around it.
  EXPECT_FALSE(update_settings([](json&) -> ruvo_cfg::Result<void> { return {}; }));
  // content_language has no way to report an error and falls back to ENG here.
  EXPECT_EQ(content_language(), "ENG");
  EXPECT_TRUE(fs::is_directory(file));
}

// A dangling link is no file yet: the settings load (with the game's options)
// and the first save creates the file where the link points.
TEST_F(SettingsHome, ADanglingLinkIsAFileStillToBeMade) {
  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(game.path(),
                                  ruvo_testing::InstallationSpec{}.with_file("options.cfg", "[maxFPS]\n75\n"));
  connect_game_folder(game.path());
  const fs::path file = data() / "settings.cfg";
  fs::create_directories(data() / "kept");
  // A relative target is resolved from the folder that holds the link, so this points to
  // data()/kept/elsewhere.cfg. The folder exists and the file does not.
  fs::create_symlink("kept/elsewhere.cfg", file);
  auto s = get_settings();
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["max_fps"], 75);
  ASSERT_TRUE(update_settings([](json& settings) -> ruvo_cfg::Result<void> {
    settings["max_fps"] = 50;
    return {};
  }));
  // Renaming a new file over the link would replace the link itself. Both checks are needed: the
  // link is still there, and the text arrived at its target.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_NE(read_file(data() / "kept" / "elsewhere.cfg").find("max_fps=50"), std::string::npos);
}

TEST_F(SettingsHome, BytesThatAreNotUtf8DoNotCostTheOtherLines) {
  ruvo_testing::TempDir game;
  ruvo_testing::make_installation(game.path(),
                                  ruvo_testing::InstallationSpec{}.with_file("options.cfg", "[maxFPS]\n75\n"));
  connect_game_folder(game.path());
  // The single byte \xE9 is not valid UTF-8 and sits on a line of another program. Refusing the
  // text as a whole would lose the language and frame rate as well.
  write_file(data() / "settings.cfg", "version=4\nlanguage=de\nmax_fps=50\nmy_tool=caf\xE9 au lait\n");

  const json s = loaded();
  EXPECT_EQ(s["language"], "DEU");
  EXPECT_EQ(s["max_fps"], 50);
  // A damaged line does not make the file count as absent, so the game's 75 is not imported over
  // the saved 50.
  EXPECT_FALSE(s.contains("imported_from_ruvo"));
  EXPECT_EQ(content_language(), "DEU");

  ASSERT_TRUE(save_settings(s));
  const std::string text = read_file(data() / "settings.cfg");
  // The bad byte comes back as the UTF-8 replacement character and the rest of the line is kept.
  // The line feeds on both sides make the search match the whole line.
  EXPECT_NE(text.find("\nmy_tool=caf\xEF\xBF\xBD au lait\n"), std::string::npos);
  EXPECT_NE(text.find("\nmax_fps=50\n"), std::string::npos);
}

TEST_F(SettingsHome, SavingReplacesTheFileWholeAndLeavesNothingBeside) {
  write_file(data() / "settings.cfg", "# mine\nvsync=0\nother_tool=1\n");
  ASSERT_TRUE(save_settings(json{{"vsync", true}}));
  const std::string text = read_file(data() / "settings.cfg");
  // The store must write exactly what settings_to_text makes from the object and the old text,
  // adding nothing of its own.
  EXPECT_EQ(text, settings_to_text(json{{"vsync", true}}, "# mine\nvsync=0\nother_tool=1\n"));
  std::vector<std::string> names;
  // Listing the folder would show a temporary or lock file left behind by the save.
  for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.cfg"});

  // A value that is no object still keeps the lines of other programs.
  ASSERT_TRUE(save_settings(json::array()));
  EXPECT_EQ(read_file(data() / "settings.cfg"), settings_to_text(json::array(), text));
  EXPECT_NE(read_file(data() / "settings.cfg").find("\nother_tool=1\n"), std::string::npos);
}

TEST_F(SettingsHome, ContentLanguageReadsTheFileEveryTime) {
  struct Case { const char* line; const char* code; };
  EXPECT_EQ(content_language(), "ENG");
  // The same path is rewritten each time, so a remembered answer would show up as the code of the
  // case before. Unknown and empty values give ENG, and the third case also covers the old key
  // name and spaces around the equals sign.
  for (auto c : {Case{"language=xyz\n", "ENG"}, Case{"language=de\n", "DEU"}, Case{"Lang = cz\n", "CZE"},
                 Case{"language=\n", "ENG"}}) {
    write_file(data() / "settings.cfg", c.line);
    EXPECT_EQ(content_language(), c.code) << c.line;
  }
  ASSERT_TRUE(save_settings(json{{"language", "DEU"}}));
  EXPECT_EQ(content_language(), "DEU");
}

TEST_F(SettingsHome, ConcurrentChangesAllLand) {
  constexpr int kRounds = 100;
  // Both threads rewrite the same file, though for different keys. If the load, change and save of
  // one could mix with those of the other, the later save would bring back an old count and the
  // total would fall short of 100.
  const auto bump = [](const char* key) {
    for (int i = 0; i < kRounds; ++i) {
      auto changed = update_settings([key](json& s) -> ruvo_cfg::Result<void> {
        s[key] = s[key].get<std::int64_t>() + 1;
        return {};
      });
      // A failed ASSERT leaves just this lambda, so the other thread runs on and both can still be
      // joined.
      ASSERT_TRUE(changed) << ruvo_cfg::err(changed.error());
    }
  };
  std::thread a(bump, "max_fps");
  std::thread b(bump, "ai_max_parked");
  a.join();
  b.join();
  const json s = loaded();
  // The count starts from the loaded default of 0, so 100 rounds must give exactly 100.
  EXPECT_EQ(s["max_fps"], kRounds);
  EXPECT_EQ(s["ai_max_parked"], kRounds);
}

TEST_F(SettingsHome, AFailedChangeSavesNothing) {
  auto changed = update_settings([](json& s) -> ruvo_cfg::Result<void> {
    // The object is changed before the failure is returned, which shows that the altered copy is
    // thrown away.
    s["vsync"] = false;
    return ruvo_cfg::fail("no");
  });
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message, "no");
  EXPECT_FALSE(fs::exists(data() / "settings.cfg"));
}
