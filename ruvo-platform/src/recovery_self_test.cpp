// The self-test of a freshly unpacked launcher and the search for the program
// to test. The answer file lives in a folder of its own, made fresh and
// private, so that no other user can have put a link where it is written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "ruvo_platform/recovery.hpp"

extern char** environ;

namespace ruvo_platform::recovery {

namespace {

namespace fs = std::filesystem;
using Failed = tl::unexpected<SelfTestFailed>;

constexpr std::string_view kAnswer = "self-test ok";
constexpr auto kPollEvery = std::chrono::milliseconds(50);

std::string system_text(int errnum) { return std::system_category().message(errnum); }

bool ascii_iequal_app(std::string_view ext) {
  if (ext.size() != 4 || ext[0] != '.') return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[1]) == 'a' && lower(ext[2]) == 'p' && lower(ext[3]) == 'p';
}

// The folder and the open answer file in it, removed with everything in them
// when the test is over, whatever its outcome.
class AnswerFile {
 public:
  static tl::expected<AnswerFile, std::string> make() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return tl::unexpected(ec.message());
    std::string pattern = (temp / "kelvara-self-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return tl::unexpected(system_text(errno));
    AnswerFile f;
    f.folder_ = pattern;
    const fs::path file = f.folder_ / "answer.txt";
    f.fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f.fd_ < 0) return tl::unexpected(system_text(errno));
    return f;
  }

  AnswerFile(AnswerFile&& other) noexcept : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {
    other.folder_.clear();
  }
  AnswerFile& operator=(AnswerFile&&) = delete;
  ~AnswerFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!folder_.empty()) {
      std::error_code ec;
      fs::remove_all(folder_, ec);
    }
  }

  [[nodiscard]] int fd() const { return fd_; }

  // Whether the answer appears anywhere in what was written, read a block at a
  // time so that a talkative program costs no memory.
  [[nodiscard]] bool holds_answer() const {
    std::string window;
    char buf[65536];
    off_t at = 0;
    while (true) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      window.append(buf, static_cast<std::size_t>(n));
      if (window.find(kAnswer) != std::string::npos) return true;
      window.erase(0, window.size() - std::min(window.size(), kAnswer.size() - 1));
    }
  }

 private:
  AnswerFile() = default;
  fs::path folder_;
  int fd_ = -1;
};

std::string exit_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return name != nullptr ? fmt::format("signal: {} (SIG{})", sig, name) : fmt::format("signal: {}", sig);
  }
  return fmt::format("wait status {}", status);
}

// The child in a process group of its own, so that a hung test is ended with
// whatever it started; the launcher's ignored SIGPIPE is not handed down.
tl::expected<pid_t, int> start(const fs::path& program, int answer_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, answer_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string folder = program.parent_path().string();
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string path = program.string();
  std::string argument = "--self-test";
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return tl::unexpected(rc);
  return pid;
}

}  // namespace

std::string SelfTestFailed::text() const {
  return fmt::format("the new version does not start on this computer ({})", reason);
}

std::optional<fs::path> staged_program(const fs::path& staging) {
  std::error_code ec;
  const fs::path direct = staging / "kelvara";
  if (fs::is_regular_file(direct, ec)) return direct;
  fs::directory_iterator it(staging, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    if (!ascii_iequal_app(it->path().extension().string())) continue;
    const fs::path inner = it->path() / "Contents" / "MacOS" / "kelvara";
    if (fs::is_regular_file(inner, ec)) return inner;
    return std::nullopt;
  }
  return std::nullopt;
}

tl::expected<void, SelfTestFailed> self_test(const fs::path& program, std::chrono::milliseconds limit) {
  auto answer = AnswerFile::make();
  if (!answer) return Failed(SelfTestFailed{fmt::format("no file for its answer: {}", answer.error())});

  // Absolute, because the child changes to the program's folder before it starts it.
  std::error_code ec;
  const fs::path absolute = fs::absolute(program, ec);
  if (ec) return Failed(SelfTestFailed{fmt::format("it could not be started: {}", ec.message())});
  auto pid = start(absolute, answer->fd());
  if (!pid) return Failed(SelfTestFailed{fmt::format("it could not be started: {}", system_text(pid.error()))});

  const auto started = std::chrono::steady_clock::now();
  while (true) {
    int status = 0;
    const pid_t got = ::waitpid(*pid, &status, WNOHANG);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failed(SelfTestFailed{system_text(errno)});
    }
    if (got == *pid) {
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Failed(SelfTestFailed{fmt::format("it ended with {}", exit_text(status))});
      }
      if (!answer->holds_answer()) return Failed(SelfTestFailed{"it did not answer its self-test"});
      return {};
    }
    if (std::chrono::steady_clock::now() - started >= limit) {
      ::kill(-*pid, SIGKILL);
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
      }
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
      return Failed(SelfTestFailed{fmt::format("no answer within {} s", seconds)});
    }
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace ruvo_platform::recovery
