// A data-parallel pool on plain threads for work split into independent items
// (the vehicle scan's folders, the AI-lists editor's vehicles): 2 to 8
// workers, each batch's results in input order whatever the timing. When no
// thread can be started the calling thread does the work alone, with the same
// results.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ruvo_launcher_lib::parallel {

// The system's processor threads (4 when it cannot tell), held to 2..8.
unsigned default_workers();

// Starts one worker thread running `body`; throws (std::system_error) when it
// cannot. Tests put a starter in place that fails.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
std::thread start_thread(std::function<void()> body);

class Pool {
 public:
  // `workers` threads (0 means `default_workers()`); as many as start.
  explicit Pool(unsigned workers = 0, const ThreadStarter& starter = start_thread);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The threads that started; 0 means the caller works alone.
  [[nodiscard]] std::size_t workers() const { return threads_.size(); }

  // job(0) .. job(n - 1), spread over the workers; returns when all are done.
  // `job` must not throw (see `map`).
  void run(std::size_t n, const std::function<void(std::size_t)>& job);

  // f(i) for every i below n, in input order. An item whose call throws is
  // answered as none, and `failed` hears which item and why.
  template <class T, class F>
  std::vector<std::optional<T>> map(std::size_t n, F&& f,
                                    const std::function<void(std::size_t, const std::string&)>& failed) {
    std::vector<std::optional<T>> out(n);
    run(n, [&](std::size_t i) {
      try {
        out[i].emplace(f(i));
      } catch (const std::exception& e) {
        failed(i, e.what());
      } catch (...) {
        failed(i, "an unknown exception");
      }
    });
    return out;
  }

 private:
  void work();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t total_ = 0;
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  bool stopping_ = false;
};

}  // namespace ruvo_launcher_lib::parallel
