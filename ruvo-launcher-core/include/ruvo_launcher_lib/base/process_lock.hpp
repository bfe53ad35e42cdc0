// A lock that orders the launcher's processes as well as the threads of one:
// two launcher processes (a window and the command-line mode, two windows)
// share the data folder, and a read-change-write of a shared file must not
// interleave with another one anywhere.
#pragma once

#include <filesystem>
#include <mutex>

namespace ruvo_launcher_lib {

// Takes `threads` (this process's half), then an advisory lock (flock) on
// `file`, created with its folder when missing and never deleted (deleting a
// lock file would let two holders lock two different files). The same thread
// may take the same lock again inside: the inner one holds nothing more. A
// lock file that cannot be opened or locked leaves only the mutex held: the
// writes that follow then fail on their own when the folder is unusable.
class ProcessLock {
 public:
  ProcessLock(std::mutex& threads, const std::filesystem::path& file);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  std::mutex* threads_ = nullptr;  // none when this thread held the lock already
  int fd_ = -1;
};

}  // namespace ruvo_launcher_lib
