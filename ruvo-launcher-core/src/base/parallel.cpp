/*
 * Runs numbered jobs on a fixed set of threads. run publishes a job under the mutex and sleeps;
 * workers take indices until none are left, and the last to finish wakes run.
 */
#include "ruvo_launcher_lib/base/parallel.hpp"

#include <algorithm>
#include <system_error>

namespace ruvo_launcher_lib::parallel {

unsigned default_workers() {
  const unsigned reported = std::thread::hardware_concurrency();
  // An unknown count gives 4, one core gives 2, and 32 cores give 8.
  return std::clamp(reported == 0 ? 4U : reported, 2U, 8U);
}

std::thread start_thread(std::function<void()> body) { return std::thread(std::move(body)); }

Pool::Pool(unsigned workers, const ThreadStarter& starter) {
  const unsigned wanted = workers == 0 ? default_workers() : workers;
  threads_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      threads_.push_back(starter([this] { work(); }));
    } catch (...) {
      // Fewer workers, or none: the caller then works alone.
      break;
    }
  }
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Calls on one Pool must not overlap, since they share a single set of counters. A job must not
// throw on a worker, as that would end the program.
void Pool::run(std::size_t n, const std::function<void(std::size_t)>& job) {
  if (n == 0) return;
  if (threads_.empty()) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  std::unique_lock lock(mutex_);
  job_ = &job;
  total_ = n;
  next_ = 0;
  finished_ = 0;
  wake_.notify_all();
  // Waiting for all jobs also keeps the caller's `job` alive while workers use its address.
  done_.wait(lock, [&] { return finished_ == total_; });
  job_ = nullptr;
}

void Pool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || (job_ != nullptr && next_ < total_); });
    if (stopping_) return;
    const std::size_t i = next_++;
    const auto* job = job_;
    lock.unlock();
    (*job)(i);
    lock.lock();
    if (++finished_ == total_) done_.notify_all();
  }
}

}  // namespace ruvo_launcher_lib::parallel
