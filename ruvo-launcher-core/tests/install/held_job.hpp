// Install jobs that stay in "copying" until the test lets them go, for what must
// hold while an install is under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ruvo_launcher_lib/install/jobs.hpp"

namespace ruvo_launcher_test {

class HeldJobs {
 public:
  // Starts an install of `source` into `content` and returns once it is copying.
  std::shared_ptr<ruvo_launcher_lib::install::Job> start(const std::filesystem::path& content,
                                                         const std::filesystem::path& source) {
    namespace install = ruvo_launcher_lib::install;
    auto job = install::start(content, std::nullopt, source, install::InstallMode::Auto, false,
                              [this](install::Job& j, const std::filesystem::path&,
                                     const std::optional<std::filesystem::path>&) -> ruvo_cfg::Result<void> {
                                j.state("copying", "held");
                                std::unique_lock hold(lock_);
                                wake_.wait(hold, [&] { return open_; });
                                return {};
                              });
    while (job->snapshot().state != "copying") std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return job;
  }
  // Lets every held job finish.
  void release() {
    std::lock_guard hold(lock_);
    open_ = true;
    wake_.notify_all();
  }
  // Jobs started from now on are held again.
  void hold_again() {
    std::lock_guard hold(lock_);
    open_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool open_ = false;
};

// Waits until `job` has ended and its worker has let go of the install lock:
// the worker sets the final state a moment before it leaves, and what takes
// the lock only when it is free at once would find it still held.
inline void wait_ended(const ruvo_launcher_lib::install::Job& job) {
  while (job.is_active()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::lock_guard running(ruvo_launcher_lib::install::RUNNING);
}

}  // namespace ruvo_launcher_test
