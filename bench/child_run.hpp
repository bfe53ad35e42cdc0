// One child process with its standard output thrown away, timed from outside:
// its wall time, its CPU time and its peak memory. The child gets this
// process's environment without HOME and the RUVO_ and KELVARA_ variables, then
// the ones given (a generated installation's HOME, RUVO_ROOT, RUVO_CONTENT).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun {
  double seconds = 0;  // wall
  double cpu = 0;      // user and system time of the process
  double peak_mb = 0;
  int code = -1;
};

// `err_to`, when given, receives the child's standard error.
inline ChildRun run_child(const std::vector<std::string>& args, const std::vector<std::string>& env_set,
                          const std::string& err_to = {}) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v = *e;
    if (v.starts_with("HOME=") || v.starts_with("RUVO_") || v.starts_with("KELVARA_")) continue;
    env_text.emplace_back(v);
  }
  env_text.insert(env_text.end(), env_set.begin(), env_set.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!err_to.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun r;
  if (spawned != 0) return r;
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  r.cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// `cat` of many files, as one `cat` would read them: as few processes as the
// limit on one command line allows (one for a few thousand paths), one after
// another, each given at most 1 MiB of paths. Their wall and processor times
// add up; the peak memory is the largest.
inline ChildRun run_cat(const std::vector<std::string>& files, const std::vector<std::string>& env_set) {
  constexpr std::size_t kMaxArgumentBytes = 1 << 20;
  ChildRun total;
  total.code = 0;
  std::size_t next = 0;
  do {
    std::vector<std::string> args{"cat"};
    std::size_t bytes = 0;
    for (; next < files.size() && (args.size() == 1 || bytes + files[next].size() + 1 <= kMaxArgumentBytes); ++next) {
      bytes += files[next].size() + 1;
      args.push_back(files[next]);
    }
    const ChildRun r = run_child(args, env_set);
    total.seconds += r.seconds;
    total.cpu += r.cpu;
    total.peak_mb = std::max(total.peak_mb, r.peak_mb);
    if (r.code != 0) total.code = r.code;
  } while (next < files.size());
  return total;
}

inline ChildRun run_cat(const std::vector<std::filesystem::path>& files, const std::vector<std::string>& env_set) {
  std::vector<std::string> texts;
  texts.reserve(files.size());
  for (const std::filesystem::path& p : files) texts.push_back(p.string());
  return run_cat(texts, env_set);
}

// Runs a program with this process's environment and its output thrown away
// (a baseline tool such as curl); false when it could not run or failed.
inline bool run_quiet(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
