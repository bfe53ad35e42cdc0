#include "ruvo_launcher_lib/base/process_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ruvo_launcher_lib {

namespace {

// The locks this thread holds, by their mutex.
thread_local std::vector<const std::mutex*> held_here;

}  // namespace

ProcessLock::ProcessLock(std::mutex& threads, const std::filesystem::path& file) {
  if (std::find(held_here.begin(), held_here.end(), &threads) != held_here.end()) return;
  threads.lock();
  threads_ = &threads;
  held_here.push_back(&threads);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Close-on-exec: a child holding the descriptor would hold the lock.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

ProcessLock::~ProcessLock() {
  if (threads_ == nullptr) return;
  // Closing the only descriptor of the open file releases the flock.
  if (fd_ >= 0) ::close(fd_);
  held_here.erase(std::find(held_here.begin(), held_here.end(), threads_));
  threads_->unlock();
}

}  // namespace ruvo_launcher_lib
