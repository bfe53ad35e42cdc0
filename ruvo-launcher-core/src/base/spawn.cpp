#include "ruvo_launcher_lib/base/spawn.hpp"

#include <signal.h>

namespace ruvo_launcher_lib {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

int spawn_program(pid_t& pid, const std::filesystem::path& program, std::vector<std::string> argv,
                  std::vector<std::string> env, const posix_spawn_file_actions_t* actions) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto args = pointers(argv);
  auto envp = pointers(env);
  const int rc = ::posix_spawn(&pid, program.c_str(), actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  return rc;
}

}  // namespace ruvo_launcher_lib
