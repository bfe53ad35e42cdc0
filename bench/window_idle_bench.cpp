// The window at rest, run on a virtual display (scripts/bench starts this
// under testing/display/on-display): the CPU that the launcher and every
// process it started (the web process, the network process, the engine's
// preview service) use per second while nothing changes, on a generated
// installation with maps, buses and a timetable, once with an engine that
// answers and once with one that starts and never answers; beside the same
// shell showing a blank page at rest, in the same run.
//
// Each window gets `settle` seconds after its start (start-up; with a hung
// engine, its oldest request running out of time, the 60 s warm-up sent at
// start-up, which ends it; then 20 s of rest), then its CPU ticks are counted
// over `measure` seconds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.hpp"
#include "ruvo_testing/drive_fixture.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto settle = 90s;
constexpr auto measure = 20s;
constexpr double goal_percent = 1.0;

// utime + stime of one process and its parent, from /proc/PID/stat.
bool stat_of(pid_t pid, pid_t& parent, unsigned long long& ticks) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return false;
  // The name may hold blanks: the fields after it start past the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::vector<std::string> f;
  while (rest >> field) f.push_back(field);
  // f[0] is the state (field 3); ppid is field 4, utime 14, stime 15.
  if (f.size() < 13) return false;
  parent = static_cast<pid_t>(std::stoll(f[1]));
  ticks = std::stoull(f[11]) + std::stoull(f[12]);
  return true;
}

// The CPU ticks of `root` and all its descendants, by process id.
std::map<pid_t, unsigned long long> tree_ticks(pid_t root) {
  std::map<pid_t, std::pair<pid_t, unsigned long long>> all;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (*end != '\0' || pid <= 0) continue;
      pid_t parent = 0;
      unsigned long long ticks = 0;
      if (stat_of(static_cast<pid_t>(pid), parent, ticks)) all[static_cast<pid_t>(pid)] = {parent, ticks};
    }
    ::closedir(d);
  }
  std::set<pid_t> in_tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, v] : all) {
      if (!in_tree.count(pid) && in_tree.count(v.first)) grew = in_tree.insert(pid).second || grew;
    }
  }
  std::map<pid_t, unsigned long long> out;
  for (pid_t pid : in_tree) {
    if (auto it = all.find(pid); it != all.end()) out[pid] = it->second.second;
  }
  return out;
}

pid_t start(const std::string& program, const std::vector<std::string>& env_set, const fs::path& folder) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.starts_with("HOME=") || v.starts_with("RUVO_") || v.starts_with("KELVARA_") || v.starts_with("FAKE_")) continue;
    env_text.push_back(v);
  }
  env_text.insert(env_text.end(), env_set.begin(), env_set.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string p = program;
  char* argv[] = {p.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, p.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Rest {
  double percent = -1;  // of one core
  std::size_t processes = 0;
};

// Starts the program, lets it settle, counts its tree's CPU over `measure`, ends it.
Rest at_rest(const std::string& program, const std::vector<std::string>& env_set, const fs::path& folder) {
  const pid_t pid = start(program, env_set, folder);
  if (pid <= 0) return {};
  std::this_thread::sleep_for(settle);
  const auto before = tree_ticks(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(measure);
  const auto after = tree_ticks(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  unsigned long long used = 0;
  for (const auto& [p, ticks] : after) {
    auto it = before.find(p);
    used += ticks - (it != before.end() && it->second <= ticks ? it->second : 0);
  }
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // What the program started and left behind (its engine child, its web processes).
  for (const auto& [p, ticks] : after) {
    if (p != pid) ::kill(p, SIGKILL);
  }
  Rest r;
  r.percent = static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall * 100.0;
  r.processes = after.size();
  return r;
}

// A generated installation (the Drive page's fixture: maps, buses, a timetable)
// with the launcher's content folder beside it, and a HOME of its own.
struct Installation {
  fs::path home, game, content;
  explicit Installation(const fs::path& at) : home(at / "home"), game(at / "RUVO 2"), content(at / "content") {
    fs::create_directories(home);
    bench::write_essentials(game);
    ruvo_testing::content::write_drive_fixture(game, content);
    ruvo_testing::content::write_timetable_fixture(game);
  }
  std::vector<std::string> env() const {
    return {"HOME=" + home.string(), "RUVO_ROOT=" + game.string(), "RUVO_CONTENT=" + content.string(),
            "RUVO_NO_UPDATE=1", std::string("KELVARA_BIN=") + KELVARA_FAKE_ENGINE, "FAKE_SERVICE_CITY=4"};
  }
};

}  // namespace

int main() {
  char pattern[] = "/tmp/kelvara-idle-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path top = made;
  std::printf("the window at rest: CPU of the program and every process it started, %lld s after its start, over "
              "%lld s (percent of one core; goal: under %.0f %%)\n",
              static_cast<long long>(settle.count()), static_cast<long long>(measure.count()), goal_percent);

  struct Case {
    const char* name;
    std::string program;
    bool silent;
  };
  const std::vector<Case> cases = {
      {"baseline: a blank page in the same shell", KELVARA_LAUNCHER_BLANK, false},
      {"the launcher, an engine that answers", KELVARA_LAUNCHER_APP, false},
      {"the launcher, an engine that never answers", KELVARA_LAUNCHER_APP, true},
  };
  int worst = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path at = top / std::to_string(i);
    Installation inst(at);
    std::vector<std::string> env = inst.env();
    ruvo_testing::content::write_bytes(at / "service.json", "{}");
    env.push_back("FAKE_SERVICE_SCRIPT=" + (at / "service.json").string());
    if (c.silent) {
      ruvo_testing::content::write_bytes(at / "silent", "");
      env.push_back("FAKE_SERVICE_SILENT=" + (at / "silent").string());
    }
    const Rest r = at_rest(c.program, env, at);
    if (r.percent < 0) {
      std::printf("%-46s could not start\n", c.name);
      worst = 1;
      continue;
    }
    const bool baseline = i == 0;
    std::printf("%-46s %6.2f %% of a core (%zu processes)%s\n", c.name, r.percent, r.processes,
                baseline ? "" : (r.percent < goal_percent ? "  goal met" : "  goal missed"));
  }
  std::error_code ec;
  fs::remove_all(top, ec);
  return worst;
}
