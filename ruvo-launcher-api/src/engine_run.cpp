#include "engine_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "ruvo_launcher_lib/base/spawn.hpp"

extern char** environ;

namespace ruvo_launcher_api::detail {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> environment(const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& s : set) {
      const std::string_view name = std::string_view(s).substr(0, s.find('=') + 1);
      replaced = replaced || entry.starts_with(name);
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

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
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return ruvo_launcher_lib::spawn_program(pid, program, std::move(argv), std::move(env), actions);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Reads both pipes to their ends at once, so that a child that fills one
// while the launcher waits on the other never stalls.
void drain(int out_fd, int err_fd, Captured& into) {
  std::array<pollfd, 2> fds = {{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks = {&into.out, &into.err};
  std::array<char, 65536> buffer{};
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ruvo_cfg::Result<Captured> run_captured(const fs::path& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& set) {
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
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, environment(set), &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc));
  out_write.reset();
  err_write.reset();

  Captured captured;
  drain(out_read.get(), err_read.get(), captured);
  wait_for(pid);
  return captured;
}

ruvo_cfg::Result<std::optional<int>> run_sharing(const fs::path& program, const std::vector<std::string>& args) {
  pid_t pid = 0;
  const int rc = spawn(pid, program, args, environment({}), nullptr);
  if (rc != 0) return ruvo_cfg::fail(ruvo_cfg::os_error(rc));
  const int status = wait_for(pid);
  if (status < 0 || !WIFEXITED(status)) return std::optional<int>();
  return std::optional<int>(WEXITSTATUS(status));
}

}  // namespace ruvo_launcher_api::detail
