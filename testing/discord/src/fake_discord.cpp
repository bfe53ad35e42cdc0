/*
 * Plays the Discord client's end of a local IPC socket for tests and records what connects and
 * what is sent. One thread runs State::run, which polls the listener, a wake pipe and the peers;
 * take cuts incoming bytes into frames, note stores them in the record, and answer replies as the
 * peer's script says. Test threads read the record under the shared lock, wait on its condition
 * variable, or call settle, which waits for a pass of the loop that finds nothing to do. The peers
 * belong to the loop thread until the destructor has joined it. StepClock keeps a separate time
 * that moves only through sleep.
 */
#include "ruvo_testing/fake_discord.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ruvo_testing::discord {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Bytes of a byte-by-byte script sent per settle in stepped mode, one write each.
constexpr std::size_t kTrickleStep = 4;
constexpr std::size_t kLargestTaken = 1 << 20;

// Shifting makes the byte order little-endian on every host: 258 becomes 02 01 00 00.
void put_le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Needs four readable bytes at `at`. The cast to unsigned char keeps a byte such as 0xFF from
// being sign-extended over the higher bits.
std::uint32_t get_le(const char* at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}

std::string json_text(const nlohmann::json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

const std::string kReady = json_text({{"cmd", "DISPATCH"},
                                      {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "tester"}}}}},
                                      {"evt", "READY"},
                                      {"nonce", nullptr}});

// Peers are not erased when they close; fd just becomes -1. So `index` stays valid both in
// State::peers and in Record::connections.
struct Peer {
  int fd = -1;
  std::size_t index = 0;
  Script script;
  std::string in;
  std::string out;  // byte-by-byte bytes not yet sent
  bool hang_up_when_sent = false;
};

}  // namespace

std::string frame(std::uint32_t opcode, std::string_view payload) {
  std::string out = header(opcode, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

// Takes the length as given, so a caller can announce a length that differs from the bytes it
// sends after it.
std::string header(std::uint32_t opcode, std::uint32_t length) {
  std::string out;
  put_le(out, opcode);
  put_le(out, length);
  return out;
}

// Gives null for a payload that is not JSON instead of throwing, which looks the same as a payload
// that is the JSON text null.
nlohmann::json Received::json() const {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

std::vector<Received> Record::of(std::uint32_t opcode) const {
  std::vector<Received> out;
  for (const Received& r : received) {
    if (r.opcode == opcode) out.push_back(r);
  }
  return out;
}

struct FakeDiscord::State {
  fs::path path;
  Options options;
  std::chrono::steady_clock::time_point born = std::chrono::steady_clock::now();
  int listener = -1;
  int wake[2] = {-1, -1};
  std::thread loop;
  std::vector<Peer> peers;  // the loop's own

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  Record record;
  // Each settle call takes the next number as its ticket; settle_done is the highest ticket the
  // loop has answered, so one quiet pass can answer several callers.
  std::uint64_t settle_wanted = 0;
  std::uint64_t settle_done = 0;
  bool stop = false;

  // Called before note rather than inside it, so a clock supplied by the options does not run
  // while `lock` is held.
  Nanos stamp() const {
    return options.clock ? options.clock() : std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now() - born);
  }

  void note(const std::function<void(Record&)>& change) {
    {
      std::lock_guard hold(lock);
      change(record);
    }
    changed.notify_all();
  }

  // Does nothing on a peer that is already closed, so the first close decides the time and who is
  // recorded as having hung up.
  void close_peer(Peer& p, bool by_script) {
    if (p.fd < 0) return;
    ::close(p.fd);
    p.fd = -1;
    const Nanos at = stamp();
    note([&](Record& r) {
      r.connections[p.index].closed = at;
      r.connections[p.index].hung_up = by_script;
    });
  }

  // The socket is blocking with a send timeout of one second, so a peer that does not drain its
  // buffer holds up the loop for a limited time and is then closed. MSG_NOSIGNAL turns a vanished
  // reader into an error instead of a SIGPIPE that would end the test process.
  void write_now(Peer& p, std::string_view bytes) {
    std::size_t done = 0;
    while (p.fd >= 0 && done < bytes.size()) {
      const ssize_t n = ::send(p.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close_peer(p, false);
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void send(Peer& p, std::string_view bytes) {
    if (p.script.byte_by_byte) {
      p.out.append(bytes);
    } else {
      write_now(p, bytes);
    }
  }

  // Bytes still waiting to trickle out are sent first; trickle then does the close.
  void hang_up(Peer& p) {
    if (p.out.empty()) {
      close_peer(p, true);
    } else {
      p.hang_up_when_sent = true;
    }
  }

  // Up to `count` bytes of the trickle, one write each.
  void trickle(Peer& p, std::size_t count) {
    for (std::size_t i = 0; i < count && p.fd >= 0 && !p.out.empty(); ++i) {
      write_now(p, std::string_view(p.out).substr(0, 1));
      p.out.erase(0, 1);
    }
    if (p.fd >= 0 && p.out.empty() && p.hang_up_when_sent) close_peer(p, true);
  }

  void greet(Peer& p) {
    if (!p.script.ready) return;
    send(p, frame(1, kReady));
    for (const std::string& bytes : p.script.after_ready) send(p, bytes);
    if (p.script.close_after_ready) hang_up(p);
  }

  // Opcode 0 is greeted, 2 is hung up on and 1 may carry an activity. A frame with another opcode
  // is recorded by take but gets no reply.
  void answer(Peer& p, const Received& r) {
    if (r.opcode == 0) {
      greet(p);
    } else if (r.opcode == 2) {
      hang_up(p);
    } else if (r.opcode == 1) {
      const nlohmann::json message = r.json();
      if (!message.is_object() || message.value("cmd", "") != "SET_ACTIVITY") return;
      const nlohmann::json id = message.value("nonce", nlohmann::json());
      const nlohmann::json activity = message.contains("args") ? message["args"].value("activity", nlohmann::json())
                                                               : nlohmann::json();
      // refuse_full turns down just the activities that carry "assets"; one without them can still
      // be acknowledged on the same connection.
      const bool full = activity.is_object() && activity.contains("assets");
      if (p.script.refuse_all || (p.script.refuse_full && full)) {
        send(p, frame(1, json_text({{"cmd", "SET_ACTIVITY"},
                                    {"data", {{"code", 4000}, {"message", "child \"activity\" fails"}}},
                                    {"evt", "ERROR"},
                                    {"nonce", id}})));
      } else if (p.script.acknowledge) {
        send(p, frame(1, json_text({{"cmd", "SET_ACTIVITY"}, {"data", activity}, {"evt", nullptr}, {"nonce", id}})));
        if (p.script.close_after_ack) hang_up(p);
      }
    }
  }

  void take(Peer& p) {
    char chunk[65536];
    bool ended = false;  // the frames that came before the end are still recorded
    for (;;) {
      // The socket is blocking, so without MSG_DONTWAIT this loop would hang once the last waiting
      // byte was read.
      const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        ended = true;
        break;
      }
      p.in.append(chunk, static_cast<std::size_t>(n));
    }
    // An answer can close the peer, which ends the loop with any later frames in the buffer
    // unrecorded.
    while (p.fd >= 0 && p.in.size() >= 8) {
      const std::uint32_t length = get_le(p.in.data() + 4);
      if (length > kLargestTaken) {
        close_peer(p, true);
        return;
      }
      // A frame may arrive in pieces: with a length of 5 it needs 13 bytes, so 12 wait here for
      // the next read. The length check above also keeps this sum from overflowing.
      if (p.in.size() < 8 + length) break;
      Received r{p.index, get_le(p.in.data()), p.in.substr(8, length), stamp()};
      p.in.erase(0, 8 + length);
      note([&](Record& rec) { rec.received.push_back(r); });
      // After the end, a failed reply would close the peer and keep the remaining frames out of
      // the record.
      if (!ended) answer(p, r);
    }
    if (ended) close_peer(p, false);
  }

  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      timeval tv{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      Peer p;
      p.fd = fd;
      p.index = peers.size();
      // The last script serves all further connections: with two scripts, connections 0, 1 and 2
      // get scripts 0, 1 and 1.
      p.script = options.scripts.empty() ? Script{} : options.scripts[std::min(p.index, options.scripts.size() - 1)];
      const Nanos at = stamp();
      note([&](Record& r) { r.connections.push_back({at, std::nullopt, false}); });
      peers.push_back(std::move(p));
      // This peer's handshake will not be read, so it is greeted on connecting.
      if (peers.back().script.never_read) greet(peers.back());
    }
  }

  void run() {
    for (;;) {
      std::uint64_t wanted = 0;
      {
        std::lock_guard hold(lock);
        if (stop) return;
        wanted = settle_wanted;
      }
      const bool settling = wanted > settle_done;
      bool trickling = false;
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
      // Holds positions, not pointers, because accept_all may grow `peers` and move its elements.
      // Entry k belongs to fds[k + 2], after the wake pipe and the listener.
      std::vector<std::size_t> which;
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i].fd < 0) continue;
        trickling = trickling || !peers[i].out.empty();
        // Even with no events requested, poll reports a hang-up or an error, which is how the end
        // of a never_read peer is noticed.
        fds.push_back({peers[i].fd, static_cast<short>(peers[i].script.never_read ? 0 : POLLIN), 0});
        which.push_back(i);
      }
      // Settling must not block, and a real-time trickle wakes about every millisecond. In stepped
      // mode a trickle moves only on settle, so the loop can sleep until something happens.
      const int timeout = settling ? 0 : (trickling && !options.stepped) ? 1 : -1;
      const int n = ::poll(fds.data(), fds.size(), timeout);
      if (n < 0 && errno != EINTR) return;
      bool busy = false;
      if (fds[0].revents != 0) {
        char drain[64];
        while (::read(wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (fds[1].revents != 0) {
        accept_all();
        busy = true;
      }
      for (std::size_t k = 0; k < which.size(); ++k) {
        if (fds[k + 2].revents == 0) continue;
        busy = true;
        Peer& p = peers[which[k]];
        if (p.script.never_read) {
          close_peer(p, false);
        } else {
          take(p);
        }
      }
      if (!options.stepped && n == 0) {
        for (Peer& p : peers) trickle(p, 1);
      }
      // A pass that handled a peer or the listener is followed by another before settling counts
      // as done. In stepped mode a 10-byte frame then takes three settles, with 4, 4 and 2 bytes.
      if (settling && !busy) {
        if (options.stepped) {
          for (Peer& p : peers) trickle(p, kTrickleStep);
        }
        {
          std::lock_guard hold(lock);
          settle_done = wanted;
        }
        changed.notify_all();
      }
    }
  }
};

FakeDiscord::FakeDiscord(const fs::path& folder) : FakeDiscord(folder, Options{}) {}

FakeDiscord::FakeDiscord(const fs::path& folder, Options options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  s.path = folder / ("discord-ipc-" + std::to_string(s.options.number));
  fs::create_directories(folder);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison leaves room for the terminating zero that the copy below includes.
  if (s.path.native().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + s.path.native());
  std::memcpy(address.sun_path, s.path.c_str(), s.path.native().size() + 1);
  ::unlink(s.path.c_str());
  s.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0 || ::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("the fake Discord client cannot listen at " + s.path.native());
  }
  // Started last, since the loop uses the listener and the wake pipe without checking them.
  s.loop = std::thread([&s] { s.run(); });
}

FakeDiscord::~FakeDiscord() {
  State& s = *state_;
  {
    std::lock_guard hold(s.lock);
    s.stop = true;
  }
  (void)::write(s.wake[1], "x", 1);
  if (s.loop.joinable()) s.loop.join();
  for (Peer& p : s.peers) {
    if (p.fd >= 0) ::close(p.fd);
  }
  ::close(s.listener);
  ::close(s.wake[0]);
  ::close(s.wake[1]);
  ::unlink(s.path.c_str());
}

const fs::path& FakeDiscord::path() const { return state_->path; }

Record FakeDiscord::record() const {
  std::lock_guard hold(state_->lock);
  return state_->record;
}

// The condition runs with the lock held, so it must use the record it is given; calling record()
// from it would deadlock.
bool FakeDiscord::wait_until(const std::function<bool(const Record&)>& condition,
                             std::chrono::milliseconds limit) const {
  std::unique_lock hold(state_->lock);
  return state_->changed.wait_for(hold, limit, [&] { return condition(state_->record); });
}

// Returns after ten seconds even if the loop has not become quiet, without telling the caller.
void FakeDiscord::settle() {
  State& s = *state_;
  std::unique_lock hold(s.lock);
  const std::uint64_t mine = ++s.settle_wanted;
  (void)::write(s.wake[1], "x", 1);
  s.changed.wait_for(hold, 10s, [&] { return s.settle_done >= mine || s.stop; });
}

Nanos StepClock::elapsed() const {
  std::lock_guard hold(lock_);
  return now_;
}

std::chrono::steady_clock::time_point StepClock::now() const {
  return std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + elapsed();
}

std::chrono::system_clock::time_point StepClock::wall() const {
  // 2026-01-01 00:00 UTC.
  return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
}

// Publishes its target, then blocks until run_until raises the limit that far. With repeated
// sleeps of 100 ms from 0 and run_until(250 ms), time goes to 100 and 200, and the sleep towards
// 300 blocks. There is one slot for the target, so one thread at a time may sleep. on_sleep runs
// before the lock is taken and may therefore read the clock.
void StepClock::sleep(std::chrono::milliseconds d) {
  if (on_sleep) on_sleep();
  std::unique_lock hold(lock_);
  const Nanos target = now_ + d;
  waiting_for_ = target;
  changed_.notify_all();
  changed_.wait(hold, [&] { return released_ || target <= limit_; });
  waiting_for_.reset();
  now_ = target;
}

// True once a sleeper waits beyond the limit or the clock was released, false after 60 real
// seconds. The limit does not move back for an earlier t.
bool StepClock::run_until(Nanos t) {
  std::unique_lock hold(lock_);
  limit_ = std::max(limit_, t);
  changed_.notify_all();
  return changed_.wait_for(hold, 60s, [&] { return released_ || (waiting_for_ && *waiting_for_ > limit_); });
}

void StepClock::release() {
  {
    std::lock_guard hold(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

}  // namespace ruvo_testing::discord
