/*
 * Runs one helper process over pipes and matches the answers it writes to the callers waiting for
 * them. Child::spawn makes the pipes and the process, start_reader hands the output end to a
 * detached thread, and that thread turns JSON lines, with the payload bytes they may announce,
 * into answers delivered by id through Waiters. Callers add their slot before they write their
 * line, so an answer cannot arrive ahead of its slot. When the output ends, the reader closes the
 * table and wakes whoever is left.
 */
#include "service_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/base/version.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/base/spawn.hpp"

extern char** environ;

namespace kelvara_launcher_app::service::detail {

namespace fs = std::filesystem;

namespace {

// The engine's log-level variable; every service child logs at "info".
constexpr std::string_view kEngineLogLevel = "RUST_LOG";

std::string os_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// Leaves -1 behind, so a second call on the same variable cannot close a descriptor number that
// has since been reused.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// An inherited entry is left out before the new one is added: with two entries of one name, which
// one counts would be up to the child.
std::vector<std::string> child_environment() {
  const std::string prefix = std::string(kEngineLogLevel) + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(prefix)) env.emplace_back(*e);
  }
  env.push_back(prefix + "info");
  return env;
}

std::mutex background_lock;
std::condition_variable background_idle;
int background_count = 0;

// Reads lines and exact byte counts from one descriptor through an 8 KiB buffer.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  // One line without its line feed; none at the end of the output or on an error.
  std::optional<std::string> line() {
    std::string out;
    for (;;) {
      // A last line without its line feed is dropped: the end of the output gives none, whatever
      // was gathered in out.
      if (pos_ == len_ && !fill()) return std::nullopt;
      const char* start = buf_ + pos_;
      const void* lf = std::memchr(start, '\n', len_ - pos_);
      if (lf != nullptr) {
        const std::size_t n = static_cast<const char*>(lf) - start;
        out.append(start, n);
        pos_ += n + 1;
        return out;
      }
      // No line feed in the buffer yet: keep this part and read on, so a line may be longer than
      // the buffer.
      out.append(start, len_ - pos_);
      pos_ = len_;
    }
  }

  // Exactly n bytes; false when the output ended first.
  bool exact(std::size_t n, ruvo_launcher_api::Bytes& out) {
    out.resize(n);
    // The read that found the line may have taken in payload bytes too, and these come first. With
    // 8192 bytes read and a line of 100 plus its line feed, up to 8091 bytes are taken from the
    // buffer.
    std::size_t got = std::min(n, len_ - pos_);
    if (got > 0) std::memcpy(out.data(), buf_ + pos_, got);
    pos_ += got;
    // Large payloads go straight into the answer, not through the buffer.
    while (got < n) {
      const ssize_t r = ::read(fd_, out.data() + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

 private:
  bool fill() {
    for (;;) {
      const ssize_t r = ::read(fd_, buf_, sizeof buf_);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      pos_ = 0;
      len_ = static_cast<std::size_t>(r);
      return true;
    }
  }

  int fd_;
  char buf_[8192];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// Gives none for negative numbers, fractions and values that are not numbers, so a caller can
// treat them as absent.
std::optional<std::uint64_t> non_negative(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

void read_answers(const std::shared_ptr<Child>& child, const std::shared_ptr<Waiters>& waiters, int fd) {
  Reader in(fd);
  while (auto text = in.line()) {
    // Noted before the line is parsed, so even a line that is skipped below counts as a sign of
    // life.
    waiters->heard();
    // A line that is not JSON, or nests past the shared reader's limit, is skipped.
    auto read = ruvo_cfg::json_read::parse(*text);
    if (!read) continue;
    nlohmann::json value = std::move(*read);
    ruvo_launcher_api::Bytes bytes;
    std::uint64_t id = 0;
    if (value.is_object()) {
      if (auto it = value.find("len"); it != value.end()) {
        if (auto n = non_negative(*it)) {
          if (*n > kMaxPayload) {
            // Such an answer can only come from a broken child: allocating it
            // would take the launcher down, and the stream is lost anyway.
            ruvo_launcher_lib::log_line(fmt::format("launcher service: an answer announced {} bytes; the helper is ended", *n));
            child->kill_and_reap();
            remove_placement();
            break;
          }
          if (!in.exact(static_cast<std::size_t>(*n), bytes)) break;
        }
      }
      // Ids are handed out from 1, so 0 matches no waiting caller and the answer is dropped. Its
      // payload has been read by now, which keeps the stream at the start of the next line.
      if (auto it = value.find("id"); it != value.end()) id = non_negative(*it).value_or(0);
    }
    waiters->deliver(id, RendererAnswer{std::move(value), std::move(bytes)});
  }
  // Every way out of the loop ends here; without it the callers still waiting would sit out their
  // full limits.
  waiters->close_all();
}

}  // namespace

// Closes the descriptors only. Ending and reaping the process is left to whoever holds the child.
Child::~Child() {
  close_fd(in_);
  close_fd(out_);
}

Answer<std::shared_ptr<Child>> Child::spawn(const fs::path& program, const fs::path& log) {
  // A write to a child that died must be an error, not the end of the launcher.
  ::signal(SIGPIPE, SIG_IGN);

  int err_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err_fd < 0) return tl::unexpected(os_text(errno));
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (::pipe2(in, O_CLOEXEC) != 0) {
    close_fd(err_fd);
    return tl::unexpected(std::string("no stdin"));
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    close_fd(err_fd);
    close_fd(in[0]);
    close_fd(in[1]);
    return tl::unexpected(std::string("no stdout"));
  }
  // A preview frame is a few hundred kilobytes: a pipe that holds one whole
  // spares both sides most of their wake-ups. Refused sizes keep the default.
  (void)::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);

  const std::string program_text = program.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made here lose the close-on-exec flag that the originals carry, so the child keeps
  // them as its standard streams.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = 0;
  const int rc = ruvo_launcher_lib::spawn_program(pid, program, {program_text, "--launcher-service"},
                                                 child_environment(), &actions);
  posix_spawn_file_actions_destroy(&actions);
  // The launcher must not keep the child's ends: with a write end of the output still open here,
  // the reader would never see the output end.
  close_fd(in[0]);
  close_fd(out[1]);
  close_fd(err_fd);
  // Writes wait with a limit of their own (write_line), never on a full pipe.
  (void)::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
  if (rc != 0) {
    close_fd(in[1]);
    close_fd(out[0]);
    return tl::unexpected(fmt::format("starting {}: {}", program_text, os_text(rc)));
  }
  return std::make_shared<Child>(pid, in[1], out[0]);
}

Exit Child::poll() {
  std::lock_guard<std::mutex> hold(lock_);
  if (reaped_) return Exit::Exited;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return Exit::Running;
  // The state could not be read, so reaped_ stays false and a later kill_and_reap still acts.
  if (got < 0) return Exit::Unknown;
  reaped_ = true;
  return Exit::Exited;
}

void Child::kill_and_reap() {
  std::lock_guard<std::mutex> hold(lock_);
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

// False can come after part of the line has gone out, so the child may be left with a broken line;
// renderer ends the child in that case.
bool Child::write_line(std::string_view line, std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> hold(input_lock_);
  if (in_ < 0) return false;
  std::string text(line);
  text.push_back('\n');
  // One deadline for the whole line: a child that reads a little at a time does not get the limit
  // anew with each piece.
  const auto until = std::chrono::steady_clock::now() + limit;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The pipe is full: sleep until there is room or the time left is over, then go round and try
    // again.
    pollfd room{in_, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

void Child::close_input() {
  std::lock_guard<std::mutex> hold(input_lock_);
  close_fd(in_);
}

// Leaves -1 in out_, so the destructor does not close a descriptor that the reader thread now owns
// and closes itself.
int Child::take_output() {
  std::lock_guard<std::mutex> hold(lock_);
  const int fd = out_;
  out_ = -1;
  return fd;
}

// Checks closed_ under the lock that close_all sets it under, so a slot is either refused here or
// woken there, never forgotten.
std::shared_ptr<Slot> Waiters::add(std::uint64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return nullptr;
  auto slot = std::make_shared<Slot>();
  slot->sent = std::chrono::steady_clock::now();
  table_[id] = slot;
  return slot;
}

void Waiters::remove(std::uint64_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  table_.erase(id);
}

void Waiters::deliver(std::uint64_t id, RendererAnswer answer) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = table_.find(id);
    // The caller gave up and removed its entry, or the id is unknown: the answer is dropped.
    if (it == table_.end()) return;
    slot = std::move(it->second);
    table_.erase(it);
  }
  std::lock_guard<std::mutex> hold(slot->lock);
  slot->answer = std::move(answer);
  slot->ready.notify_all();
}

void Waiters::close_all() {
  // The table is emptied under its lock and the slots are woken after it is released, so the
  // table's lock and a slot's lock are never held together.
  std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> left;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    left.swap(table_);
  }
  for (auto& [id, slot] : left) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->closed = true;
    slot->ready.notify_all();
  }
}

bool Waiters::closed() {
  std::lock_guard<std::mutex> hold(lock_);
  return closed_;
}

std::size_t Waiters::size() {
  std::lock_guard<std::mutex> hold(lock_);
  return table_.size();
}

void Waiters::heard() {
  std::lock_guard<std::mutex> hold(lock_);
  heard_ = std::chrono::steady_clock::now();
}

// The caller removes its own entry first. Say one request goes out at 0 s with a limit of 60 s and
// another at 5 s with 10 s: at 15 s the second runs out, but the first still waits, so the result
// is false.
bool Waiters::stopped_answering(std::chrono::steady_clock::time_point sent) {
  std::lock_guard<std::mutex> hold(lock_);
  if (heard_ && *heard_ >= sent) return false;
  for (const auto& [id, slot] : table_) {
    if (slot->sent < sent) return false;
  }
  return true;
}

Answer<void> start_reader(const std::shared_ptr<Child>& child, const std::shared_ptr<Waiters>& waiters) {
  const int fd = child->take_output();
  // Counted before the thread exists, so wait_background cannot see zero while a reader is about
  // to start; a failed start takes the count back.
  background_started();
  try {
    std::thread([child, waiters, fd] {
      name_this_thread("launcher service");
      read_answers(child, waiters, fd);
      ::close(fd);
      background_ended();
    }).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    background_ended();
    return tl::unexpected(e.code().message());
  }
  return {};
}

void remove_placement() {
  // Errors are dropped: the file may well not exist.
  std::error_code ec;
  fs::remove(ruvo_launcher_lib::data_dir() / fmt::format("showroom-placing-{}.txt", ruvo_launcher_lib::kLauncherVersion), ec);
}

void background_started() {
  std::lock_guard<std::mutex> hold(background_lock);
  ++background_count;
}

void background_ended() {
  std::lock_guard<std::mutex> hold(background_lock);
  if (--background_count == 0) background_idle.notify_all();
}

bool wait_background(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(background_lock);
  return background_idle.wait_for(hold, limit, [] { return background_count == 0; });
}

void name_this_thread(std::string_view name) {
  // The system refuses a longer name instead of cutting it. "launcher service" has 16 characters
  // and becomes "launcher servic".
  const std::string cut(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace kelvara_launcher_app::service::detail
