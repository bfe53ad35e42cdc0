/*
 * Keeps launcher processes from changing one content folder at the same time, with an flock on a
 * hidden file inside it. The constructor polls until it has the lock or its limit passes, then
 * settles mod removals before the caller goes on; the destructor gives the lock back. Callers have
 * to ask held(), since a failed attempt still yields an object. Each object opens the file anew,
 * so a second one for the same folder in the same process waits as well.
 */
#include "ruvo_launcher_lib/install/content_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include <fmt/format.h>

#include "install/mod_removal.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"

namespace ruvo_launcher_lib::install {

namespace fs = std::filesystem;

namespace {

// How often a wait looks again; the holders' changes take seconds at most.
constexpr std::chrono::milliseconds kLookAgain{20};
constexpr std::chrono::milliseconds kCommandWait{10'000};
constexpr std::chrono::milliseconds kPlacingWait{120'000};

std::atomic<std::int64_t> test_wait{-1};  // milliseconds; negative: none set

}  // namespace

ContentLock::ContentLock(const fs::path& content, std::chrono::milliseconds limit) {
  std::error_code ignored;
  fs::create_directories(content, ignored);
  // Close-on-exec: a child holding the descriptor would hold the lock.
  const int fd = ::open((content / ".content-change.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  // Covers a folder that could not be made above, and a symbolic link in the lock's place, which
  // O_NOFOLLOW refuses.
  if (fd < 0) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Only a lock held elsewhere is worth waiting for. The limit is checked after an attempt, so a
    // limit of 0 still tries once.
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  // Set only with the lock taken, so the destructor closes nothing after a failed attempt.
  fd_ = fd;
  for (const std::string& line : mods::removal::settle(content)) log_line(fmt::format("mods: {}", line));
}

ContentLock::~ContentLock() {
  // Closing the only descriptor of the open file releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

std::chrono::milliseconds command_wait() {
  const std::int64_t set = test_wait.load();
  // A test may set 0, which counts as set; only a negative value falls back to the constant.
  return set >= 0 ? std::chrono::milliseconds(set) : kCommandWait;
}

std::chrono::milliseconds placing_wait() {
  const std::int64_t set = test_wait.load();
  return set >= 0 ? std::chrono::milliseconds(set) : kPlacingWait;
}

void set_change_waits_for_tests(std::optional<std::chrono::milliseconds> wait) {
  test_wait.store(wait ? wait->count() : -1);
}

ruvo_cfg::Error content_busy() {
  return ruvo_cfg::Error(
      tr("another Kelvara launcher is changing the mods of this content folder: try again when it has finished"));
}

}  // namespace ruvo_launcher_lib::install
