// Which process is the game: start times from /proc, signals that reach only
// the recorded process, and the children this launcher process spawned.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "drives/instances_detail.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process.hpp"

// The system calls are made directly: the C library's pidfd header of this
// platform lacks C linkage for C++ callers.
namespace ruvo_launcher_lib::instances {

std::optional<std::uint64_t> start_time_of_stat(std::string_view stat) {
  // The command name in parentheses may hold blanks and ")" itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  const auto next = [&rest]() -> std::optional<std::string_view> {
    const std::size_t from = rest.find_first_not_of(" \t\n\r\f\v");
    if (from == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(from);
    const std::size_t to = std::min(rest.find_first_of(" \t\n\r\f\v"), rest.size());
    const std::string_view token = rest.substr(0, to);
    rest.remove_prefix(to);
    return token;
  };
  const auto state = next();
  if (!state || *state == "Z") return std::nullopt;
  std::optional<std::string_view> token;
  for (int i = 0; i < 19; ++i) token = next();
  if (!token) return std::nullopt;
  std::string_view digits = *token;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> process_start(std::uint32_t pid) {
  const auto text = read_prefix(std::filesystem::path("/proc") / std::to_string(pid) / "stat", 4096);
  if (!text) return std::nullopt;
  return start_time_of_stat(*text);
}

namespace detail {

namespace {

struct Child {
  std::string id;
  pid_t pid;
};

std::mutex children_lock;
std::vector<Child> children;  // spawned by this process and not yet reaped

// The record of an exited child of ours gets its end and exit code.
void record_exit(const std::string& id, int status) {
  for (Stored& s : read_all()) {
    if (s.record.id != id || s.record.ended) continue;
    s.record.running = false;
    s.record.ended = now();
    s.record.exit_code = WIFEXITED(status) ? std::optional<std::int32_t>(WEXITSTATUS(status)) : std::nullopt;
    write(s);
    return;
  }
}

enum class Query : unsigned char { Running, Exited, Failed };

Query query(const Child& c, int& status) {
  pid_t got = 0;
  do {
    got = ::waitpid(c.pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Query::Failed;
  return got == 0 ? Query::Running : Query::Exited;
}

// Checks one child under the lock; false when it has left the list.
bool still_running(std::vector<Child>::iterator it) {
  int status = 0;
  switch (query(*it, status)) {
    case Query::Running:
      return true;
    case Query::Exited:
      record_exit(it->id, status);
      [[fallthrough]];
    case Query::Failed:
      children.erase(it);
      return false;
  }
  return false;
}

std::vector<Child>::iterator find_child(std::string_view id) {
  return std::find_if(children.begin(), children.end(), [id](const Child& c) { return c.id == id; });
}

}  // namespace

ruvo_cfg::Error signal_error(std::uint32_t pid, int errnum) {
  ruvo_cfg::Error e(trf("could not stop process {pid}: {e}", {{"pid", pid}, {"e", std::strerror(errnum)}}),
                    ruvo_cfg::ErrorKind::Os);
  e.os_errno = errnum;
  return e;
}

bool same_process(const Instance& record) {
  if (!record.process_started) return false;
  if (!install::pid_alive(static_cast<std::int32_t>(record.pid))) return false;
  return process_start(record.pid) == record.process_started;
}

bool identity_unreadable(const Instance& record) {
  if (!record.process_started || !install::pid_alive(static_cast<std::int32_t>(record.pid))) return false;
  const auto text = read_prefix(std::filesystem::path("/proc") / std::to_string(record.pid) / "stat", 4096);
  return !text && text.error().os_errno != ENOENT && text.error().os_errno != ESRCH;
}

std::optional<ruvo_cfg::Error> signal(const Instance& record, int number) {
  const auto pid = static_cast<pid_t>(record.pid);
  if (pid <= 0) return signal_error(record.pid, ESRCH);
  // A process handle taken before the identity check keeps the id from being
  // handed to another program between the check and the signal.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle >= 0) {
    int rc = 0;
    int errnum = 0;
    if (!same_process(record)) {
      rc = -1;
      errnum = ESRCH;
    } else if (::syscall(SYS_pidfd_send_signal, handle, number, nullptr, 0) != 0) {
      rc = -1;
      errnum = errno;
    }
    ::close(handle);
    if (rc == 0) return std::nullopt;
    return signal_error(record.pid, errnum);
  }
  if (errno != ENOSYS) return signal_error(record.pid, errno);
  if (::kill(pid, number) != 0) return signal_error(record.pid, errno);
  return std::nullopt;
}

void adopt(const std::string& id, pid_t pid) {
  std::lock_guard<std::mutex> guard(children_lock);
  children.push_back({id, pid});
}

void reap() {
  RecordsLock records;
  std::lock_guard<std::mutex> guard(children_lock);
  for (std::size_t i = 0; i < children.size();) {
    if (still_running(children.begin() + static_cast<std::ptrdiff_t>(i))) ++i;
  }
}

bool is_our_child(std::string_view id) {
  std::lock_guard<std::mutex> guard(children_lock);
  return find_child(id) != children.end();
}

bool is_that_game(const Instance& record) {
  if (record.ended) return false;
  return is_our_child(record.id) || same_process(record);
}

ruvo_cfg::Result<ChildStop> signal_child(std::string_view id, int number) {
  std::uint32_t pid = 0;
  int errnum = 0;
  RecordsLock records;
  {
    std::lock_guard<std::mutex> guard(children_lock);
    auto it = find_child(id);
    if (it == children.end() || !still_running(it)) return ChildStop::Gone;
    pid = static_cast<std::uint32_t>(it->pid);
    // An unreaped child keeps its id, so plain kill() cannot reach another program.
    const bool sent = ::kill(it->pid, number) == 0;
    if (sent && number == SIGKILL) {
      int status = 0;
      while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
      }
      children.erase(it);
      return ChildStop::Killed;
    }
    if (sent) return ChildStop::Signalled;
    errnum = errno;
  }
  reap();
  if (is_our_child(id)) return ruvo_cfg::fail(signal_error(pid, errnum));
  return ChildStop::Gone;
}

void kill_children_for_tests() {
  std::lock_guard<std::mutex> guard(children_lock);
  for (const Child& c : children) {
    ::kill(c.pid, SIGKILL);
    int status = 0;
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children.clear();
}

}  // namespace detail

}  // namespace ruvo_launcher_lib::instances
