// Another launcher process, for tests of what two launchers do at once: a
// forked child that holds the content lock of a content folder, as a
// launcher in the middle of changing the mods would, until released.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ruvo_launcher_lib/install/content_lock.hpp"

namespace ruvo_launcher_test {

class OtherLauncher {
 public:
  explicit OtherLauncher(const std::filesystem::path& content) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const ruvo_launcher_lib::install::ContentLock lock(content, std::chrono::milliseconds(0));
      const char held = lock.held() ? 'y' : 'n';
      (void)!::write(from_child[1], &held, 1);
      char go = 0;
      (void)!::read(to_child[0], &go, 1);
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    release_fd_ = to_child[1];
    char held = 0;
    held_ = ::read(from_child[0], &held, 1) == 1 && held == 'y';
    ::close(from_child[0]);
  }
  ~OtherLauncher() { release(); }
  OtherLauncher(const OtherLauncher&) = delete;
  OtherLauncher& operator=(const OtherLauncher&) = delete;

  [[nodiscard]] bool held() const { return held_; }
  void release() {
    if (pid_ <= 0) return;
    (void)!::write(release_fd_, "x", 1);
    ::close(release_fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

}  // namespace ruvo_launcher_test
