// The program itself, run as a player would run it: `--cli config` with a
// fresh home folder, a generated installation and a fake engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;

using app_test::AppRun;
using app_test::run_app;

}  // namespace

TEST(LauncherApp, CliConfigAnswersTheFilledConfiguration) {
  ruvo_testing::TempDir home;
  ruvo_testing::TempDir t;
  const fs::path game = ruvo_testing::make_installation(t / "RUVO 2");
  const fs::path engine = t / "engine" / "kelvara-fake";
  ruvo_testing::write_file(engine, "#!/bin/sh\nexit 0\n");
  fs::permissions(engine, fs::perms::owner_all);
  const std::string before = ruvo_testing::tree_snapshot(game);

  ruvo_testing::ScopedEnv h("HOME", home.path().string());
  ruvo_testing::ScopedEnv r("RUVO_ROOT", game.string());
  ruvo_testing::ScopedEnv b("KELVARA_BIN", engine.string());
  ruvo_testing::ScopedEnv c("RUVO_CONTENT", std::nullopt);

  const AppRun run = run_app({"--cli", "config"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "{\n  \"game\": \"" + engine.string() + "\",\n  \"profile\": \"Driver\",\n  \"root\": \"" +
                         game.string() + "\"\n}\n");
  EXPECT_EQ(ruvo_testing::read_file(home.path() / ".kelvara-root"), game.string());
  EXPECT_FALSE(fs::exists(home.path() / ".kelvara" / "launcher.json")) << "reading the configuration writes nothing";
  EXPECT_EQ(ruvo_testing::tree_snapshot(game), before);
}

// What every start does before the mode is chosen: the data folder of the former
// name moves into place, and the key bindings left beside the configured engine
// program become the launcher's own.
TEST(LauncherApp, StartMovesTheFormerDataFolderAndAdoptsBindings) {
  ruvo_testing::TempDir home;
  ruvo_testing::TempDir t;
  const fs::path game = ruvo_testing::make_installation(t / "RUVO 2");
  const fs::path engine = t / "engine" / "kelvara-fake";
  ruvo_testing::write_file(engine, "#!/bin/sh\nexit 0\n");
  fs::permissions(engine, fs::perms::owner_all);
  ruvo_testing::write_file(t / "engine" / "Inputs" / "keyboard.cfg", "engine's bindings");
  const std::string config = "{\"root\": \"\", \"game\": \"  " + engine.string() + "\\t\", \"profile\": \"\"}";
  ruvo_testing::write_file(home.path() / ".dunmere" / "launcher.json", config);

  ruvo_testing::ScopedEnv h("HOME", home.path().string());
  ruvo_testing::ScopedEnv r("RUVO_ROOT", game.string());
  ruvo_testing::ScopedEnv c("RUVO_CONTENT", std::nullopt);

  const AppRun run = run_app({"--cli", "config"});
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(fs::exists(home.path() / ".dunmere"));
  EXPECT_EQ(ruvo_testing::read_file(home.path() / ".kelvara" / "launcher.json"), config);
  EXPECT_EQ(ruvo_testing::read_file(home.path() / ".kelvara" / "Inputs" / "keyboard.cfg"), "engine's bindings");
}
