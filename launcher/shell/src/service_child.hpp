// Inside the preview service: the child process, the table of waiting
// requests and the reader of the child's output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kelvara_launcher_app/service.hpp"

namespace kelvara_launcher_app::service::detail {

enum class Exit { Running, Exited, Unknown };

// One engine child. Its process id is used only until it is reaped, under the
// same lock, so a signal never reaches a reused id.
class Child {
 public:
  Child(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `program --launcher-service` with pipes for input and output and
  // its standard error in `log`, created anew.
  static Answer<std::shared_ptr<Child>> spawn(const std::filesystem::path& program, const std::filesystem::path& log);

  pid_t pid() const { return pid_; }
  // Whether it has ended (reaping it then), without waiting.
  Exit poll();
  // SIGKILL and reap, unless it was reaped already.
  void kill_and_reap();
  // One whole line on its input; false when the write failed or could not
  // finish within `limit` (a child that reads nothing must not hold up the
  // caller, nor everyone behind the service's lock).
  bool write_line(std::string_view line, std::chrono::milliseconds limit);
  void close_input();
  // Hands the read end of its output to the reader (once).
  int take_output();

 private:
  // A write held up by a child that reads nothing must not keep it from
  // being killed: the input has a lock of its own.
  std::mutex lock_;  // pid_, reaped_, out_
  std::mutex input_lock_;
  pid_t pid_;
  bool reaped_ = false;
  int in_;
  int out_;
};

// A caller waiting for one answer.
struct Slot {
  std::chrono::steady_clock::time_point sent;  // set before the line goes out
  std::mutex lock;
  std::condition_variable ready;
  std::optional<RendererAnswer> answer;
  bool closed = false;
};

// The requests waiting on one child, by id.
class Waiters {
 public:
  // None once the child's output has ended.
  std::shared_ptr<Slot> add(std::uint64_t id);
  void remove(std::uint64_t id);
  void deliver(std::uint64_t id, RendererAnswer answer);
  // The output ended: every waiting caller is woken with nothing.
  void close_all();
  bool closed();
  std::size_t size();
  // The child wrote a line (any line: it is alive and reading its input).
  void heard();
  // Whether the child has stopped answering, judged when the request sent at
  // `sent` ran out of time: nothing came from it since, and no request sent
  // before that one still waits (an engine busy with an earlier, longer
  // request, or still starting up within that request's time, may answer in
  // turn).
  bool stopped_answering(std::chrono::steady_clock::time_point sent);

 private:
  std::mutex lock_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> table_;
  bool closed_ = false;
  std::optional<std::chrono::steady_clock::time_point> heard_;
};

// Starts the reader thread of the child's output; the system's text when it
// cannot start.
Answer<void> start_reader(const std::shared_ptr<Child>& child, const std::shared_ptr<Waiters>& waiters);

// Deletes the engine's placement file, which a killed child leaves stale.
void remove_placement();

// Reader and release threads are counted so that tests can wait for them.
void background_started();
void background_ended();
bool wait_background(std::chrono::milliseconds limit);

// Thread names are cut to what the system keeps (15 bytes).
void name_this_thread(std::string_view name);

}  // namespace kelvara_launcher_app::service::detail
