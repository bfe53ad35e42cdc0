// The command line's install as separate processes: a file-size limit, a
// process killed while it stages, and two installs at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/cli/cli.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the command line's install of `source` in a child process, as the
// program does: a file-size limit fails the write rather than the process.
pid_t install_in_child(const fs::path& source, std::optional<rlim_t> file_limit = std::nullopt) {
  // The parent gets the pid and returns at once, so several installs can run side by side;
  // everything below happens in the child only.
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limit get the same value. With SIGXFSZ ignored, a write past it returns an error
  // that the install can report.
  if (file_limit) {
    const rlimit limit{*file_limit, *file_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Both texts are dropped; only the exit code reaches the parent. The child leaves through _exit,
  // so it neither returns into the test nor runs the exit handlers it inherited.
  std::string out;
  std::string err;
  const std::string args = nlohmann::json{{"path", source.string()}}.dump();
  ::_exit(ruvo_launcher_lib::run_cli("install", args, out, err));
}

// Waits for the child and reaps it. A child ended by a signal gives -1, which no real exit code (0
// to 255) can equal.
int child_exit_code(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

class CliInstall : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    fs::create_directories(content_);
    (void)ruvo_launcher_lib::content_dir();  // laid out before the snapshots
    // Compared again in TearDown, so each test also shows that its installs, child processes
    // included, wrote nothing into the installation.
    game_before_ = ruvo_testing::tree_snapshot(game_);
  }
  void TearDown() override {
    EXPECT_EQ(ruvo_testing::tree_snapshot(game_), game_before_);
    CoreHome::TearDown();
  }

  ruvo_testing::TempDir tmp_;
  fs::path content_ = tmp_ / "content";
  fs::path game_ = ruvo_testing::make_installation(tmp_ / "RUVO 2");
  std::string game_before_;
  // Set in this process before a test body runs, so forked children inherit both variables.
  ruvo_testing::ScopedEnv content_env_{"RUVO_CONTENT", content_.string()};
  ruvo_testing::ScopedEnv root_env_{"RUVO_ROOT", game_.string()};
};

TEST_F(CliInstall, AFileSizeLimitFailsAndChangesNoContent) {
  // 65536 bytes against a limit of 4096: the file cannot be copied whole.
  ruvo_testing::write_file(tmp_ / "Big" / "Sceneryobjects" / "Big" / "b.sco", std::string(64 * 1024, 'b'));
  const std::string before = ruvo_testing::tree_snapshot(content_);
  EXPECT_EQ(child_exit_code(install_in_child(tmp_ / "Big", 4096)), 1);
  EXPECT_EQ(ruvo_testing::tree_snapshot(content_), before);
}

TEST_F(CliInstall, TwoInstallsAtOnceKeepBothRecords) {
  ruvo_testing::write_file(tmp_ / "One" / "one.bus", "1");
  ruvo_testing::write_file(tmp_ / "Two" / "two.bus", "2");
  // Both children are started before either is waited for, so the installs can overlap, and
  // neither may lose the other's entry in the list of mods.
  const pid_t one = install_in_child(tmp_ / "One");
  const pid_t two = install_in_child(tmp_ / "Two");
  EXPECT_EQ(child_exit_code(one), 0);
  EXPECT_EQ(child_exit_code(two), 0);
  std::vector<std::string> names;
  for (const auto& mod : ruvo_launcher_lib::mods::load(content_).mods) names.push_back(mod.name);
  // Which install finishes first is open, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
}

// Killed half-way through a copy: the next start's clean-up removes the
// partial files and says so; the content holds nothing of the mod.
TEST_F(CliInstall, AKilledInstallIsCleanedUpAtTheNextStart) {
  ruvo_testing::write_file(tmp_ / "Huge" / "Sceneryobjects" / "Huge" / "h.sco", "");
  // 4 GiB, but sparse: the source takes hardly any disk space, while copying it lasts long enough
  // for the kill to land.
  fs::resize_file(tmp_ / "Huge" / "Sceneryobjects" / "Huge" / "h.sco", 4ULL << 30);
  const pid_t child = install_in_child(tmp_ / "Huge");
  const fs::path staging = content_ / ".install-staging";
  // True once a file with content lies in the staging area. The child changes the tree during the
  // walk, so errors go to ec and end this walk; the next poll starts afresh.
  const auto staged = [&] {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->file_size(ec) > 0) return true;
    }
    return false;
  };
  int status = 0;
  while (!staged()) {
    // WNOHANG gives 0 while the child still runs. Without this check an install that ended early
    // would leave the loop waiting for a staged file for ever.
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the install ended before it was killed";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));

  // The child was reaped above, so its process is gone for good when the clean-up runs.
  ruvo_launcher_lib::cleanup();
  const std::string log = ruvo_testing::read_file(data() / "launcher.log");
  EXPECT_NE(log.find("cleanup: removed "), std::string::npos) << log;
  EXPECT_NE(log.find(" of partial files of an interrupted install ("), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_FALSE(fs::exists(content_ / "Sceneryobjects" / "Huge"));
}
