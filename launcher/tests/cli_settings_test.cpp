// The settings through the program, as a player starting it for the first time
// would meet them: the game's own options taken over until the first save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program's answer on standard output, parsed; null when it failed.
json cli(std::vector<std::string> args) {
  args.insert(args.begin(), "--cli");
  const app_test::AppRun run = app_test::run_app(args);
  if (run.code != 0) return nullptr;
  return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}
}  // namespace

TEST(LauncherApp, CliSettingsTakeOverTheGamesOptionsUntilTheFirstSave) {
  ruvo_testing::TempDir home;
  ruvo_testing::TempDir t;
  const fs::path game = ruvo_testing::make_installation(
      t / "RUVO 2", ruvo_testing::InstallationSpec{}.with_file(
                        "options.cfg", "[maxFPS]\r\n75\r\n[sound_vol_master]\r\n0,4\r\n[texFilter]\r\n2\r\n32\r\n"));
  const std::string before = ruvo_testing::tree_snapshot(game);
  ruvo_testing::ScopedEnv h("HOME", home.path().string());
  ruvo_testing::ScopedEnv r("RUVO_ROOT", game.string());
  ruvo_testing::ScopedEnv c("RUVO_CONTENT", std::nullopt);
  const fs::path settings_file = home.path() / ".kelvara" / "settings.cfg";

  const json first = cli({"settings"});
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["max_fps"], 75);
  EXPECT_EQ(first["volume"], 0.4);
  EXPECT_EQ(first["anisotropy"], 16);
  EXPECT_EQ(first["imported_from_ruvo"], true);
  EXPECT_FALSE(fs::exists(settings_file));

  const json saved = cli({"save_settings", R"({"vsync": false})"});
  ASSERT_TRUE(saved.is_object());
  EXPECT_FALSE(saved.contains("imported_from_ruvo"));
  EXPECT_EQ(saved["max_fps"], 75);
  EXPECT_EQ(saved["vsync"], false);

  EXPECT_EQ(ruvo_testing::tree_snapshot(game), before);

  // From now on the launcher's own file counts, not the game's.
  ruvo_testing::write_file(game / "options.cfg", "[maxFPS]\r\n30\r\n");
  const std::string changed = ruvo_testing::tree_snapshot(game);
  EXPECT_EQ(cli({"settings"}), saved);
  EXPECT_EQ(ruvo_testing::tree_snapshot(game), changed);
}
