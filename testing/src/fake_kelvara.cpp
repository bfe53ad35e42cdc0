/*
 * Starts the fake engine program as a child process and collects its exit code. The child gets
 * this process's environment with the caller's variables laid over it, and its output goes to a
 * log file. A process started with spawn_fake_kelvara has to be passed once to wait_fake_kelvara,
 * or it stays behind as a zombie; run_fake_kelvara does both steps.
 */
#include "ruvo_testing/fake_kelvara.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace ruvo_testing {

std::filesystem::path fake_kelvara() { return RUVO_FAKE_KELVARA; }

pid_t spawn_fake_kelvara(const std::vector<std::string>& args, const EnvVars& env, const std::filesystem::path& log) {
  // Keyed by name so that a variable in env replaces the inherited one and no name reaches the
  // child twice.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Split at the first equals sign, since a value may hold more of them: A=b=c gives the name A
    // and the value b=c.
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) vars[name] = value;
  std::vector<std::string> env_text;
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  // Pointers are taken only once env_text is complete; a later push_back could move the strings
  // and leave them dangling. The argument list below follows the same order.
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string program = fake_kelvara().string();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::error_code ec;
  std::filesystem::create_directories(log.parent_path(), ec);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // Has to come after the open: descriptor 2 becomes a copy of the log's descriptor 1, so both
  // streams share one file position and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("fake-kelvara did not start: " + std::string(std::strerror(rc)));
  return pid;
}

std::optional<int> wait_fake_kelvara(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("fake-kelvara could not be waited for");
  }
  // A child ended by a signal has no exit code and gives none.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

std::optional<int> run_fake_kelvara(const std::vector<std::string>& args, const EnvVars& env,
                                    const std::filesystem::path& log) {
  return wait_fake_kelvara(spawn_fake_kelvara(args, env, log));
}

}  // namespace ruvo_testing
