// Starting the engine and other programs: one place for how a child begins,
// and for waiting on one with a time limit.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ruvo_launcher_lib {

// Starts `program` with `argv` (its first entry is the child's own name) and
// `env` ("NAME=value" texts), applying `actions` when given; with
// `search_path` a program name without "/" is looked up in PATH. The child
// starts with no blocked signals and SIGPIPE at its default, whatever the
// calling thread had: the launcher ignores SIGPIPE, an ignored signal survives
// exec, and an engine that cannot see its pipe close or a SIGTERM would not
// end. Every descriptor above 2 is closed in the child once `actions` have
// run (the close is appended to them): whatever the launcher, its toolkit or
// its own parent left open never reaches the engine. Answers posix_spawn's
// error number, 0 when the child started.
int spawn_program(pid_t& pid, const std::filesystem::path& program, std::vector<std::string> argv,
                  std::vector<std::string> env, posix_spawn_file_actions_t* actions, bool search_path = false);

// This process's environment as "NAME=value" texts.
std::vector<std::string> environment_now();

// How a child waited for with a deadline ended: its wait status, or killed
// (SIGKILL) and reaped because the deadline passed first.
struct ChildEnd {
  int status = 0;
  bool timed_out = false;
};

// Waits for the child `pid` (of this process, not reaped yet) without
// polling: at the deadline a child still running is killed and reaped, so no
// engine outlives the command that started it.
ChildEnd wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// The time an engine run may take before it is ended: `generous`, or the
// seconds in KELVARA_ENGINE_TIME_LIMIT (a decimal number, for tests).
std::chrono::milliseconds engine_time_limit(std::chrono::milliseconds generous);

// "{n}" whole seconds of a limit, at least 1, for messages.
std::string limit_seconds_text(std::chrono::milliseconds limit);

}  // namespace ruvo_launcher_lib
