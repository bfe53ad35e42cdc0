#include "self_test_answer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "ruvo_cfg/error.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "window_entry.hpp"

namespace kelvara_launcher_app {

namespace {

constexpr std::string_view kAnswerLine = "self-test ok\n";

void say_failure(std::string_view why) {
  const std::string line = fmt::format("self-test failed: {}\n", why);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::optional<std::string> self_test_failure() {
  // The window's module and its libraries load as they would for the window,
  // so a build that could answer only on the command line fails here.
  const auto window = window_part();
  if (!window) return fmt::format("the window's part cannot be loaded: {}", window.error());
  return (*window)->self_test_failure();
}

int answer_self_test(const char* answer_file) {
  try {
    if (const auto failure = self_test_failure()) {
      say_failure(*failure);
      return 1;
    }
    if (answer_file != nullptr) {
      // The caller named this file; a link there is never followed.
      const int fd = ::open(answer_file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        say_failure(fmt::format("{}: {}", answer_file, ruvo_cfg::os_error(errno).message));
        return 1;
      }
      auto written = ruvo_cfg::write_all(fd, kAnswerLine);
      if (::close(fd) != 0 && written) written = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
      if (!written) {
        say_failure(fmt::format("{}: {}", answer_file, ruvo_cfg::err(written.error())));
        return 1;
      }
    }
    std::fwrite(kAnswerLine.data(), 1, kAnswerLine.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    say_failure(e.what());
  } catch (...) {
    say_failure("unknown failure");
  }
  return 1;
}

}  // namespace kelvara_launcher_app
