/*
 * Starts the engine as a child process and waits for it up to a deadline, either capturing its
 * outputs through two pipes or letting it share the launcher's own. The captured run must keep its
 * order: create the pipes, spawn, close the launcher's write ends, drain both outputs, then wait
 * for the child. Draining and waiting use the same deadline, so together they stay within one
 * limit.
 */
#include "engine_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "ruvo_launcher_lib/base/spawn.hpp"

extern char** environ;

namespace ruvo_launcher_api::detail {

namespace {

namespace fs = std::filesystem;

// Builds the child's environment as a new list, leaving the launcher's own untouched. Inherited
// entries that set redefines are dropped first, so that no name appears twice with different
// values.
std::vector<std::string> environment(const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& s : set) {
      // The "=" is part of the compared name, so setting "AB=1" replaces "AB=0" but leaves "ABC=0"
      // alone.
      const std::string_view name = std::string_view(s).substr(0, s.find('=') + 1);
      replaced = replaced || entry.starts_with(name);
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Owns one descriptor and closes it once, also on the early error returns. Copying is forbidden
// because two owners would close the same number twice, the second time perhaps after it was
// reused.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int spawn(pid_t& pid, const fs::path& program, const std::vector<std::string>& args, std::vector<std::string> env,
          posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argv;
  // By convention the first argument is the program itself; the real arguments start after it.
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return ruvo_launcher_lib::spawn_program(pid, program, std::move(argv), std::move(env), actions);
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, for poll(): 0 once it has passed.
int ms_left(Clock::time_point deadline) {
  // Rounded up so that a remaining 0.4 ms gives 1 and not 0, which would end the wait early. The
  // lower bound matters as well, because poll() takes a negative time as "wait for ever".
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// Reads both pipes to their ends at once, so that a child that fills one
// while the launcher waits on the other never stalls; stops at the deadline.
void drain(int out_fd, int err_fd, Captured& into, Clock::time_point deadline) {
  std::array<pollfd, 2> fds = {{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&into.out, &into.err};
  std::array<char, 65536> buffer{};
  int open = 2;
  while (open > 0) {
    const int ready = ::poll(fds.data(), fds.size(), ms_left(deadline));
    // Zero means the deadline passed; what was read so far stays in the strings.
    if (ready == 0) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // A closed pipe is reported by poll() too, and this read then returns 0. The read does not
      // block, since it runs only for a descriptor that poll() reported.
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll() skips negative descriptors, so a finished pipe is left out while the other is
        // still read. An interrupted read does not count as an end and is tried again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ruvo_cfg::Result<Captured> run_captured(const fs::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& set, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // Close-on-exec, so that engines started at the same time by other
  // commands never hold these pipes open.
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made as 1 and 2 do not inherit close-on-exec, so the child keeps them while the
  // original pipe ends close when the program starts.
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, environment(set), &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc));
  // The launcher must give up its write ends before draining: a pipe reports its end only when
  // every writer has closed it, so drain would otherwise run until the deadline.
  out_write.reset();
  err_write.reset();

  Captured captured;
  drain(out_read.get(), err_read.get(), captured, deadline);
  // Needed even when both pipes have ended, because a child can close its outputs and go on
  // running.
  captured.timed_out = ruvo_launcher_lib::wait_child_until(pid, deadline).timed_out;
  return captured;
}

ruvo_cfg::Result<Shared> run_sharing(const fs::path& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit) {
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, environment({}), nullptr);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc));
  const auto end = ruvo_launcher_lib::wait_child_until(pid, Clock::now() + limit);
  Shared shared;
  shared.timed_out = end.timed_out;
  if (!end.timed_out && end.status >= 0 && WIFEXITED(end.status)) shared.exit_code = WEXITSTATUS(end.status);
  return shared;
}

}  // namespace ruvo_launcher_api::detail
