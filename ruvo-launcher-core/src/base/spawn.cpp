/*
 * Starts child programs through posix_spawn, waits for a child against a steady-clock deadline,
 * and reads and words time limits. The caller carries the pid from spawn_program to
 * wait_child_until, which kills a child that outlives the deadline and collects its status, so
 * that pid must not be waited for again.
 */
#include "ruvo_launcher_lib/base/spawn.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

extern char** environ;

namespace ruvo_launcher_lib {

namespace {

// The pointers borrow the strings' own buffers, so texts must outlive the result and stay
// unchanged. The closing null is the end mark posix_spawn needs for argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Gives the raw wait status, not an exit code, or -1 when waitpid fails for a reason other than an
// interruption.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Milliseconds left until the deadline, for poll(): 0 when it has passed.
int left_ms(std::chrono::steady_clock::time_point deadline) {
  // Rounding up keeps poll() from getting 0 while time remains: 0.3 ms left becomes 1.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

}  // namespace

int spawn_program(pid_t& pid, const std::filesystem::path& program, std::vector<std::string> argv,
                  std::vector<std::string> env, posix_spawn_file_actions_t* actions, bool search_path) {
  posix_spawn_file_actions_t own;
  if (actions == nullptr) {
    posix_spawn_file_actions_init(&own);
    actions = &own;
  }
  // Added last because file actions run in order: the caller's own can still use descriptors from
  // 3 up before the child closes them. This also changes the caller's actions object.
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so these two are set back to their default action
  // for the child.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto args = pointers(argv);
  auto envp = pointers(env);
  // The result is an error number, with 0 for success; pid names a child only then.
  const int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), actions, &attr, args.data(), envp.data())
                             : ::posix_spawn(&pid, program.c_str(), actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (actions == &own) posix_spawn_file_actions_destroy(&own);
  return rc;
}

std::vector<std::string> environment_now() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

ChildEnd wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // The process descriptor turns readable when the child ends: one wait for
  // the end or the deadline, whichever comes first. (Called directly: the C
  // library's header of this platform lacks C linkage for C++ callers.)
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&p, 1, left_ms(deadline));
      // The time left is worked out again after an interruption, so signals cannot stretch the
      // deadline.
      if (ready < 0 && errno == EINTR) continue;
      ended = ready > 0;
      break;
    }
    ::close(fd);
  } else {
    // Without process descriptors: look again every 20 ms.
    int status = 0;
    for (;;) {
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      // This waitpid has already collected the child, so reap() must not follow.
      if (got == pid) return ChildEnd{status, false};
      if ((got < 0 && errno != EINTR) || left_ms(deadline) == 0) break;
      ::poll(nullptr, 0, std::min(20, left_ms(deadline)));
    }
  }
  if (ended) return ChildEnd{reap(pid), false};
  ::kill(pid, SIGKILL);
  return ChildEnd{reap(pid), true};
}

std::chrono::milliseconds engine_time_limit(std::chrono::milliseconds generous) {
  const char* text = std::getenv("KELVARA_ENGINE_TIME_LIMIT");
  if (text == nullptr) return generous;
  const std::string_view s(text);
  double seconds = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
  // The whole text must be a number from 0 to 1e7: "2.5" gives 2500 ms, while "2.5s" falls back to
  // the generous limit.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) {
    return generous;
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

std::string limit_seconds_text(std::chrono::milliseconds limit) {
  // Rounds up and shows at least 1: 1500 ms reads as 2, and 0 ms as 1.
  const auto seconds = std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(limit).count());
  return fmt::format("{}", seconds);
}

}  // namespace ruvo_launcher_lib
