// Starting the engine and other programs: one place for how a child begins.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo_launcher_lib {

// Starts `program` with `argv` (its first entry is the child's own name) and
// `env` ("NAME=value" texts), applying `actions` when given. The child starts
// with no blocked signals and SIGPIPE at its default, whatever the calling
// thread had: the launcher ignores SIGPIPE, an ignored signal survives exec,
// and an engine that cannot see its pipe close or a SIGTERM would not end.
// Answers posix_spawn's error number, 0 when the child started.
int spawn_program(pid_t& pid, const std::filesystem::path& program, std::vector<std::string> argv,
                  std::vector<std::string> env, const posix_spawn_file_actions_t* actions);

}  // namespace ruvo_launcher_lib
