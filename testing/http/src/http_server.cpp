/*
 * Answers each connection from a table of scripted routes and records what was asked. The listener
 * runs `answer` on a thread per connection; it reads the head, logs and counts the request, copies
 * the route, and then sends a failure, a redirect, or a whole or partial body. The test's calls
 * and the connection threads meet in one `State`, guarded by its lock, whose condition variable
 * wakes both tests waiting for requests and answers that are delayed or stalled. Stopping must set
 * `stopping` there before the threads are joined.
 */
#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "listener.hpp"
#include "ruvo_testing/http_server.hpp"

namespace ruvo_testing::http {

namespace {

// The generated body repeats with a prime period, so that no power-of-two
// offset lines up with it.
constexpr std::size_t kPeriod = 1048583;

// Built once, on first use, from a fixed start value, so the bytes are the same in every run. The
// start must not be zero, since these shifts and xors would then give only zeros.
const std::string& pattern_table() {
  static const std::string table = [] {
    std::string t(kPeriod, '\0');
    std::uint32_t x = 0x9E3779B9u;
    for (char& c : t) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x & 0xFF);
    }
    return t;
  }();
  return table;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// "bytes=A-" or "bytes=A-B" within a body of `size` bytes: the first and last byte.
std::optional<std::pair<std::uint64_t, std::uint64_t>> byte_range(std::string_view header, std::uint64_t size) {
  // In a body of 1000 bytes "bytes=200-" gives 200 and 999, and "bytes=200-5000" is cut to the
  // same pair. No result means that the caller answers 416.
  if (!header.starts_with("bytes=")) return std::nullopt;
  header.remove_prefix(6);
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::uint64_t from = 0;
  std::uint64_t to = size == 0 ? 0 : size - 1;
  const std::string_view a = header.substr(0, dash);
  const std::string_view b = header.substr(dash + 1);
  // An empty start, as in "bytes=-500", does not parse as a number and so gives no range.
  if (std::from_chars(a.data(), a.data() + a.size(), from).ec != std::errc()) return std::nullopt;
  if (!b.empty()) {
    if (std::from_chars(b.data(), b.data() + b.size(), to).ec != std::errc()) return std::nullopt;
    to = std::min(to, size == 0 ? 0 : size - 1);
  }
  // An empty body has no valid first byte, so every range of it ends here.
  if (from >= size || to < from) return std::nullopt;
  return std::pair{from, to};
}

}  // namespace

// Copies from the table and wraps at its end: 10 bytes from offset 1048580 are the table's last 3
// and then its first 7.
std::string pattern_bytes(std::uint64_t offset, std::size_t size) {
  const std::string& table = pattern_table();
  std::string out;
  out.reserve(size);
  std::size_t at = static_cast<std::size_t>(offset % kPeriod);
  while (out.size() < size) {
    const std::size_t take = std::min(size - out.size(), kPeriod - at);
    out.append(table, at, take);
    at = 0;
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  // Only a negative result is a failure (a repeated call gives 1); the digest is then an empty
  // string.
  if (sodium_init() < 0) return {};
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out;
  for (unsigned char b : digest) out += fmt::format("{:02x}", b);
  return out;
}

std::string stand_in_tunnel_program() {
  std::string out = "#!/bin/sh\necho 'stand-in tunnel program'\nexit 0\n";
  constexpr std::size_t kSize = 1536 * 1024;
  const std::string line = "# padding of the stand-in tunnel program, so that it is as large as a small one\n";
  while (out.size() + line.size() <= kSize) out += line;
  // Fills up to exactly 1572864 bytes. The script's 48 bytes and 19660 lines of 80 leave 16: 15 of
  // these signs and the newline.
  out.append(kSize - out.size() - 1, '#');
  out += '\n';
  return out;
}

// Held by a shared pointer that the listener's handler copies too. The lock guards every field.
// `served` counts by path without the query, and `released` is never reset, so stalls that come
// after a release pass as well.
struct Server::State {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::map<std::string, Route> routes;
  std::map<std::string, int> served;
  std::vector<Logged> log;
  bool released = false;
  bool stopping = false;

  void answer(int fd);
  void send_body(int fd, const Route& route, std::uint64_t from, std::uint64_t to);
};

// Runs on the connection's own thread; returning closes the connection. A head that cannot be read
// gets no answer and is not logged.
void Server::State::answer(int fd) {
  const auto head = read_head(fd);
  if (!head) return;
  const std::string path = head->target.substr(0, head->target.find('?'));
  Route route;
  int n = 0;
  bool known = false;
  {
    std::lock_guard hold(lock);
    log.push_back(logged(*head));
    // Counted before the lookup, so unknown paths count too, and all queries of a path share one
    // number. With `fail_times` 2, requests 1 and 2 fail and the third gets the real answer.
    n = ++served[path];
    // A route named with its query answers that query only; others the path.
    auto it = routes.find(head->target);
    if (it == routes.end()) it = routes.find(path);
    if (it != routes.end()) {
      // A copy, so the lock is not held while sending and a test may replace the route meanwhile.
      route = it->second;
      known = true;
    }
    // Wakes `wait_for` once the request is logged, which is before its answer is sent.
    changed.notify_all();
  }
  if (route.delay.count() > 0) {
    std::unique_lock hold(lock);
    // True only when the server is stopping; the ordinary end of the delay gives false and the
    // answer goes on.
    if (changed.wait_for(hold, route.delay, [&] { return stopping; })) return;
  }
  const bool head_only = head->method == "HEAD";
  if (!known) {
    send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n" +
                     std::string(head_only ? "" : "not found"));
    return;
  }
  std::string extra;
  for (const std::string& h : route.headers) extra += h + "\r\n";
  if (n <= route.fail_times) {
    send_all(fd, fmt::format("HTTP/1.1 {} {}\r\nContent-Length: 0\r\n{}Connection: close\r\n\r\n", route.fail_status,
                             reason(route.fail_status), extra));
    return;
  }
  if (!route.location.empty()) {
    const int status = route.status >= 300 && route.status < 400 ? route.status : 302;
    send_all(fd, fmt::format("HTTP/1.1 {} {}\r\nLocation: {}\r\nContent-Length: 0\r\n{}Connection: close\r\n\r\n",
                             status, reason(status), route.location, extra));
    return;
  }
  const std::uint64_t size = route.body.empty() ? route.generated : route.body.size();
  int status = route.status;
  std::uint64_t from = 0;
  std::uint64_t to = size;  // one past the last byte
  std::string range_header;
  for (const auto& [name, value] : head->headers) {
    if (name == "range") range_header = value;
  }
  // Ranges apply only to a plain 200; a route with another status sends its whole body.
  if (!range_header.empty() && route.ranges && status == 200) {
    if (auto r = byte_range(range_header, size)) {
      status = 206;
      from = r->first;
      // Back to one past the end: "bytes=200-299" of 1000 gives 200 and 300, so a Content-Length
      // of 100.
      to = r->second + 1;
      extra += fmt::format("Content-Range: bytes {}-{}/{}\r\n", r->first, r->second, size);
    } else {
      send_all(fd, fmt::format("HTTP/1.1 416 {}\r\nContent-Range: bytes */{}\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n",
                               reason(416), size));
      return;
    }
  }
  const std::string length = route.no_length ? "" : fmt::format("Content-Length: {}\r\n", to - from);
  if (!send_all(fd, fmt::format("HTTP/1.1 {} {}\r\n{}Accept-Ranges: bytes\r\n{}Connection: close\r\n\r\n", status,
                                reason(status), length, extra))) {
    return;
  }
  // HEAD gets the same header lines as GET, with the length the body would have.
  if (!head_only) send_body(fd, route, from, to);
}

// Sends the bytes from `from` up to but not including `to`. `sent` starts at 0 for each answer, so
// the stall and cut points count bytes of this answer, not positions in the body.
void Server::State::send_body(int fd, const Route& route, std::uint64_t from, std::uint64_t to) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::uint64_t sent = 0;
  std::uint64_t at = from;
  while (at < to) {
    // Equality is enough because the chunk size below is cut to land on this point: a stall after
    // 300000 sends 262144, then 37856, then waits. A stall point at or past the end is never
    // reached.
    if (route.stall_after && sent == *route.stall_after) {
      std::unique_lock hold(lock);
      changed.wait(hold, [&] { return released || stopping; });
      if (stopping) return;
    }
    // Must come before the subtraction below, which is unsigned and would wrap if `sent` had
    // passed the cut.
    if (route.cut_after && sent >= *route.cut_after) return;
    std::uint64_t take = std::min<std::uint64_t>(kChunk, to - at);
    if (route.stall_after && sent < *route.stall_after) take = std::min(take, *route.stall_after - sent);
    if (route.cut_after) take = std::min(take, *route.cut_after - sent);
    if (route.trickle.count() > 0) {
      // The first byte goes out at once; the pause falls between bytes.
      if (sent > 0) {
        std::unique_lock hold(lock);
        if (changed.wait_for(hold, route.trickle, [&] { return stopping; })) return;
      }
      take = 1;
    }
    // Straight from the route's bytes or the pattern table: a long answer
    // allocates nothing while it streams.
    std::string_view piece;
    if (route.body.empty()) {
      const std::size_t in_table = static_cast<std::size_t>(at % kPeriod);
      // Stops at the table's end; the next round goes on from its start.
      take = std::min<std::uint64_t>(take, kPeriod - in_table);
      piece = std::string_view(pattern_table()).substr(in_table, static_cast<std::size_t>(take));
    } else {
      piece = std::string_view(route.body).substr(static_cast<std::size_t>(at), static_cast<std::size_t>(take));
    }
    if (!send_all(fd, piece)) return;
    sent += take;
    at += take;
  }
}

Server::Server() : state_(std::make_shared<State>()) {
  auto state = state_;
  listener_ = std::make_unique<Listener>([state](int fd) { state->answer(fd); });
  // Shutting a socket down does not wake a thread that waits on the condition variable. Without
  // this callback the listener's joins would hang on a stalled answer. The flag is set under the
  // lock so that no waiter misses it.
  listener_->set_on_stop([state] {
    std::lock_guard hold(state->lock);
    state->stopping = true;
    state->changed.notify_all();
  });
}

Server::Server(const std::string& address, std::uint16_t port)
    : state_(std::make_shared<State>()), address_(address) {
  auto state = state_;
  listener_ = std::make_unique<Listener>([state](int fd) { state->answer(fd); }, address, port);
  listener_->set_on_stop([state] {
    std::lock_guard hold(state->lock);
    state->stopping = true;
    state->changed.notify_all();
  });
}

// Returns only after the connection threads are joined, so no answer is still running.
Server::~Server() { listener_.reset(); }

std::uint16_t Server::port() const { return listener_->port(); }

std::string Server::url(std::string_view path) const { return fmt::format("http://{}:{}{}", address_, port(), path); }

void Server::route(const std::string& path, Route route) {
  std::lock_guard hold(state_->lock);
  // Replaces the route whole but leaves the path's request count, so a new `fail_times` also
  // counts the earlier requests.
  state_->routes[path] = std::move(route);
}

std::vector<Logged> Server::requests() const {
  std::lock_guard hold(state_->lock);
  return state_->log;
}

std::size_t Server::count(std::string_view path) const {
  std::lock_guard hold(state_->lock);
  // The keys carry no query, so a path given with one finds nothing.
  const auto it = state_->served.find(std::string(path));
  return it == state_->served.end() ? 0 : static_cast<std::size_t>(it->second);
}

bool Server::wait_for(std::string_view path, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock hold(state_->lock);
  // Requests that came before the call count too, so it may return at once.
  return state_->changed.wait_for(hold, limit, [&] {
    const auto it = state_->served.find(std::string(path));
    return it != state_->served.end() && static_cast<std::size_t>(it->second) >= n;
  });
}

void Server::release_stalls() {
  std::lock_guard hold(state_->lock);
  state_->released = true;
  state_->changed.notify_all();
}

}  // namespace ruvo_testing::http
