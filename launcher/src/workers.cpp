#include "workers.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace kelvara_launcher_app::workers {

namespace {

// As many as the commands in flight need, up to a bound that only a runaway page reaches.
constexpr std::size_t max_workers = 512;
constexpr auto keep_idle = std::chrono::seconds(10);

struct Pool {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::size_t idle = 0;
  std::size_t count = 0;
};

// Never destroyed: workers may still be blocked in a command when the program ends.
Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

void work() {
  name_thread("blocking worker");
  Pool& p = pool();
  std::unique_lock guard(p.lock);
  for (;;) {
    ++p.idle;
    const bool got = p.wake.wait_for(guard, keep_idle, [&] { return !p.jobs.empty(); });
    --p.idle;
    if (!got) {
      --p.count;
      return;
    }
    std::function<void()> job = std::move(p.jobs.front());
    p.jobs.pop_front();
    guard.unlock();
    // A job answers its own failures; this is the last guard of the thread.
    try {
      job();
    } catch (...) {
    }
    job = nullptr;
    guard.lock();
  }
}

}  // namespace

bool run(std::function<void()> job) {
  Pool& p = pool();
  {
    std::lock_guard guard(p.lock);
    p.jobs.push_back(std::move(job));
    if (p.jobs.size() > p.idle && p.count < max_workers) {
      try {
        std::thread(work).detach();
        ++p.count;
      } catch (const std::exception& e) {
        ruvo_launcher_lib::log_line(fmt::format("a blocking worker could not start: {}", e.what()));
        if (p.count == 0) {
          p.jobs.pop_back();
          return false;
        }
      }
    }
  }
  // Woken after the lock is let go: a worker woken while it is still held
  // would only wake to wait for it, one more hand-over between cores on every
  // call the page makes.
  p.wake.notify_one();
  return true;
}

}  // namespace kelvara_launcher_app::workers
