// The launcher's state files under pressure from outside, through the program
// and the command API's driver: files kept elsewhere through links, two
// launcher processes at once, saves killed half-way, and the original
// installation named as the content folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/installation.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ruvo_testing::ScopedEnv;

json state_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "--cli");
  const app_test::AppRun run = app_test::run_app(args);
  if (run.code != 0) return nullptr;
  return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

// A program running beside the test, its standard output read line by line.
class Running {
 public:
  explicit Running(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Running() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The next line of its output; none once the output has ended.
  std::optional<std::string> line() {
    for (;;) {
      if (const std::size_t lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string text = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return text;
      }
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Its exit code (-1 when a signal ended it).
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void kill_now() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

std::vector<std::string> api_call(const std::string& command, const std::string& args, int repeat) {
  return {RUVO_API_CALL, "--repeat", std::to_string(repeat), command, args};
}

// Every file below `folder` whose name ends in ".tmp" or ".part.glb".
std::vector<std::string> temporaries_below(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".part.glb")) found.push_back(it->path().string());
  }
  return found;
}

// A home folder with a generated installation, for the command API's driver and the program.
struct StateHome {
  ruvo_testing::TempDir home;
  ruvo_testing::TempDir t;
  fs::path game = ruvo_testing::make_installation(t / "RUVO 2");
  ScopedEnv h{"HOME", home.path().string()};
  ScopedEnv r{"RUVO_ROOT", game.string()};
  ScopedEnv c{"RUVO_CONTENT", (t / "content").string()};
  ScopedEnv b{"KELVARA_BIN", std::nullopt};
  fs::path data() const { return home.path() / ".kelvara"; }
};

}  // namespace

// A settings file kept elsewhere through a link is saved where it lies, with
// its permissions; a link to nothing is a file still to be made.
TEST(LauncherState, LinkedSettingsAreSavedAtTheirTarget) {
  StateHome h;
  fs::create_directories(h.data());
  const fs::path kept = h.t / "dotfiles" / "settings.cfg";
  ruvo_testing::write_file(kept, "max_fps=30\nmy_tool=kept\n");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(kept, h.data() / "settings.cfg");

  const json saved = state_cli({"save_settings", R"({"max_fps": 50})"});
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["max_fps"], 50);
  EXPECT_TRUE(fs::is_symlink(h.data() / "settings.cfg"));
  const std::string text = ruvo_testing::read_file(kept);
  EXPECT_NE(text.find("max_fps=50\n"), std::string::npos) << text;
  EXPECT_NE(text.find("my_tool=kept\n"), std::string::npos) << text;
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A link to nothing: the settings read, and the save makes the file there.
  fs::remove(h.data() / "settings.cfg");
  fs::create_symlink(h.t / "dotfiles" / "new.cfg", h.data() / "settings.cfg");
  ASSERT_TRUE(state_cli({"settings"}).is_object());
  ASSERT_EQ(state_cli({"save_settings", R"({"max_fps": 60})"})["max_fps"], 60);
  EXPECT_TRUE(fs::is_symlink(h.data() / "settings.cfg"));
  EXPECT_NE(ruvo_testing::read_file(h.t / "dotfiles" / "new.cfg").find("max_fps=60\n"), std::string::npos);
  EXPECT_EQ(state_cli({"settings"})["max_fps"], 60);
}

// Two launcher processes patching different keys at once lose nothing.
TEST(LauncherState, TwoProcessesPatchingDifferentKeysLoseNothing) {
  StateHome h;
  Running a(api_call("settings_patch", R"({"patch": {"max_fps": @N@}})", 100));
  Running b(api_call("settings_patch", R"({"patch": {"sound_maxcount": @N@}})", 100));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  const json settings = state_cli({"settings"});
  EXPECT_EQ(settings["max_fps"], 99);
  EXPECT_EQ(settings["sound_maxcount"], 99);
}

// Saves of one profile from two processes each write a temporary file of their
// own: none fails, and the profile is whole.
TEST(LauncherState, TwoProcessesSavingOneProfileBothSucceed) {
  StateHome h;
  Running a(api_call("graphics_profile_save", R"({"name": "Same", "settings": {"max_fps": @N@}})", 60));
  Running b(api_call("graphics_profile_save", R"({"name": "Same", "settings": {"vsync": true}})", 60));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  const fs::path folder = h.data() / "graphics_profiles";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1U) << testing::PrintToString(names);
  const json profile = json::parse(ruvo_testing::read_file(folder / names[0]), nullptr, false);
  ASSERT_TRUE(profile.is_object());
  EXPECT_EQ(profile["name"], "Same");
}

// Two starts that find different game folders leave one whole path behind.
TEST(LauncherState, TwoConfigRunsLeaveOneWholeRootPath) {
  StateHome h;
  const fs::path other = ruvo_testing::make_installation(h.t / "a much longer folder name" / "of another RUVO 2");
  const std::string paths[] = {h.game.string(), other.string()};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<Running>> runs;
    for (int i = 0; i < 4; ++i) {
      ScopedEnv root("RUVO_ROOT", paths[i % 2]);
      runs.push_back(std::make_unique<Running>(std::vector<std::string>{KELVARA_LAUNCHER_APP, "--cli", "config"}));
    }
    for (auto& run : runs) EXPECT_EQ(run->wait(), 0);
    const std::string stored = ruvo_testing::read_file(h.home / ".kelvara-root");
    EXPECT_TRUE(stored == paths[0] || stored == paths[1]) << stored;
  }
  EXPECT_EQ(temporaries_below(h.home.path()), std::vector<std::string>{});
}

// Saves killed at random moments: each file is the one before or the one
// after, never lost or cut, and the next start clears the temporary files the
// killed saves left.
TEST(LauncherState, SavesKilledHalfWayLoseNothing) {
  StateHome h;
  std::mt19937 random(std::random_device{}());
  struct Kind {
    std::string command;
    std::string args;
    // The number the stored file holds, none when it is missing or cut.
    std::function<std::optional<long>()> stored;
  };
  const auto number_after = [](const std::string& text, const std::string& key) -> std::optional<long> {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(key + "([0-9]+)"))) return std::nullopt;
    return std::stol(m[1]);
  };
  const fs::path profile = h.data() / "graphics_profiles";
  const Kind kinds[] = {
      {"settings_patch", R"({"patch": {"max_fps": @N@}})",
       [&]() -> std::optional<long> {
         const fs::path file = h.data() / "settings.cfg";
         if (!fs::exists(file)) return std::nullopt;
         const std::string text = ruvo_testing::read_file(file);
         if (!text.ends_with("\n") || text.find("version=") == std::string::npos) return std::nullopt;
         return number_after(text, "\nmax_fps=");
       }},
      {"config_save", R"({"root": "", "game": "/opt/kelvara-@N@"})",
       [&]() -> std::optional<long> {
         const json config = json::parse(ruvo_testing::read_file(h.data() / "launcher.json"), nullptr, false);
         if (!config.is_object() || config.size() != 3 || !config["game"].is_string()) return std::nullopt;
         return number_after(config["game"].get<std::string>(), "kelvara-");
       }},
      {"graphics_profile_save", R"({"name": "Kill", "settings": {"max_fps": @N@}})",
       [&]() -> std::optional<long> {
         for (const auto& e : fs::directory_iterator(profile)) {
           if (e.path().extension() != ".json") continue;
           const json p = json::parse(ruvo_testing::read_file(e.path()), nullptr, false);
           if (!p.is_object() || p["name"] != "Kill" || !p["graphics"]["max_fps"].is_number()) return std::nullopt;
           return p["graphics"]["max_fps"].get<long>();
         }
         return std::nullopt;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.command);
    int saves = 0;
    std::optional<long> last;  // the number of the last save known to have finished
    while (saves < 200) {
      // Each round's numbers begin with a prefix of its own, so rounds never repeat a value.
      const long base = saves + 1;
      std::string args = kind.args;
      args.replace(args.find("@N@"), 3, std::to_string(base) + "@N@");
      Running run(api_call(kind.command, args, 1000));
      const int wanted = std::uniform_int_distribution<int>(15, 60)(random);
      int done = 0;
      while (done < wanted) {
        const auto line = run.line();
        ASSERT_TRUE(line) << "the saves ended early";
        last = std::stol(std::to_string(base) + *line);
        ++done;
      }
      // The next save has begun; the kill lands somewhere in it.
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
      run.kill_now();
      saves += done;
      const auto stored = kind.stored();
      ASSERT_TRUE(stored) << "the file is missing or cut after " << saves << " saves";
      // The writer's lines run ahead of this reader, so more saves than were read
      // may have finished: what is stored is a whole value of this round, never
      // older than the last save known to have finished.
      const std::string shown = std::to_string(*stored);
      const std::string prefix = std::to_string(base);
      long number = -1;
      if (shown.starts_with(prefix) && shown.size() > prefix.size()) {
        std::from_chars(shown.data() + prefix.size(), shown.data() + shown.size(), number);
      }
      EXPECT_TRUE(number >= done - 1 && number < 1000) << *stored << " after " << *last;
    }
  }

  // The next start (a window mode start, which ends at once without a display)
  // clears the temporaries of the killed writers.
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EQ(app_test::run_app({}).code, 1);
  EXPECT_EQ(temporaries_below(h.home.path()), std::vector<std::string>{});
}

// The original installation named as the content folder is read, never written.
TEST(LauncherState, TheOriginalInstallationAsContentFolderStaysUntouched) {
  StateHome h;
  const std::string before = ruvo_testing::tree_snapshot(h.game);
  ScopedEnv content("RUVO_CONTENT", h.game.string());
  EXPECT_TRUE(state_cli({"poll"}).is_object());
  EXPECT_TRUE(state_cli({"config"}).is_object());
  EXPECT_EQ(ruvo_testing::tree_snapshot(h.game), before);
  const std::string log = ruvo_testing::read_file(h.data() / "launcher.log");
  EXPECT_NE(log.find("is the original RUVO 2 installation; the launcher reads it but writes nothing there"),
            std::string::npos)
      << log;
}

// Arguments nested past the shared reader's limit are refused; the program lives.
TEST(LauncherState, ArgumentsNestedTooDeepAreRefused) {
  StateHome h;
  const std::string deep = "{\"x\": " + std::string(60000, '[') + std::string(60000, ']') + "}";
  const app_test::AppRun run = app_test::run_app({"--cli", "save_settings", deep});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "error: the arguments: the JSON text nests deeper than 256 levels\n");
  EXPECT_FALSE(fs::exists(h.data() / "settings.cfg"));
}
