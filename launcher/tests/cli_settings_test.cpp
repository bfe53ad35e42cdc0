// The settings through the program, as a player starting it for the first time
// would meet them: the game's own options taken over until the first save.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program's answer on standard output, parsed; null when it failed.
json cli(std::vector<std::string> args) {
  std::string app = KELVARA_LAUNCHER_APP;
  std::string flag = "--cli";
  std::vector<char*> argv{app.data(), flag.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, app.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (spawned != 0) return nullptr;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
  return json::parse(out, nullptr, /*allow_exceptions=*/false);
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
