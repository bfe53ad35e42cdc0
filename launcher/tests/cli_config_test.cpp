// The program itself, run as a player would run it: `--cli config` with a
// fresh home folder, a generated installation and a fake engine.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct AppRun {
  int code = -1;
  std::string out;
};

AppRun run_app(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string app = KELVARA_LAUNCHER_APP;
  argv.push_back(app.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, app.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  AppRun run;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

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
