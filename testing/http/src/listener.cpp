/*
 * Accepts connections, gives each a thread, and reads and writes the raw HTTP bytes for the
 * handlers. The accept loop records a socket in `open_` and its thread in `threads_`, both under
 * `lock_`; the thread runs the handler, closes the socket and marks itself done, and a later
 * accept joins it. The destructor depends on its order: stop accepting, wake the handlers, shut
 * their sockets down, then join.
 */
#include "listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace ruvo_testing::http {

Listener::Listener(std::function<void(int fd)> handle, const std::string& address, std::uint16_t port)
    : handle_(std::move(handle)) {
  listen_fd_ = listen_on(address, port, port_);
  if (listen_fd_ < 0) throw std::runtime_error("test server: cannot listen on " + address);
  // Started last, when the socket is ready; a failed listen throws before there is a thread to
  // join.
  acceptor_ = std::thread([this] { accept_loop(); });
}

int listen_on(const std::string& address, std::uint16_t port, std::uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  // After the bind, `getsockname` puts the real port into `addr`, which is how port 0 becomes a
  // usable number.
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  bound = ntohs(addr.sin_port);
  return fd;
}

// The accept thread is joined before its socket is closed, so it never uses a closed descriptor,
// and no connection can be added after that.
Listener::~Listener() {
  stopping_.store(true);
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listen_fd_);
  if (on_stop_) on_stop_();
  std::vector<Connection> threads;
  {
    std::lock_guard hold(lock_);
    // Only shut down, not closed: blocked calls return, and each thread closes its own socket.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    // Taken out so that the joins run without the lock, which the ending threads need in
    // `close_tracked`.
    threads.swap(threads_);
  }
  for (Connection& c : threads) c.thread.join();
}

void Listener::join_finished() {
  std::vector<Connection> finished;
  {
    std::lock_guard hold(lock_);
    // Running threads move to the front and finished ones to the back, which is then cut off and
    // joined outside the lock.
    const auto ended = std::partition(threads_.begin(), threads_.end(), [](const Connection& c) { return !c.done->load(); });
    finished.assign(std::make_move_iterator(ended), std::make_move_iterator(threads_.end()));
    threads_.erase(ended, threads_.end());
  }
  for (Connection& c : finished) c.thread.join();
}

void Listener::accept_loop() {
  while (!stopping_.load()) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These concern one call or one connection; any other error, such as that of the shut-down
      // socket, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Before the lock is taken, since it takes the same lock itself.
    join_finished();
    std::lock_guard hold(lock_);
    if (stopping_.load()) {
      ::close(fd);
      return;
    }
    open_.insert(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, fd, done] {
      try {
        handle_(fd);
      } catch (...) {
        // A test server's own fault closes only that connection.
      }
      close_tracked(fd);
      // Set last, so that joining a thread marked done hardly waits.
      done->store(true);
    });
    threads_.push_back(Connection{std::move(thread), std::move(done)});
  }
}

void Listener::track(int fd) {
  std::lock_guard hold(lock_);
  open_.insert(fd);
  // The destructor may already have gone through `open_`, so a socket that comes late is shut down
  // here.
  if (stopping_.load()) ::shutdown(fd, SHUT_RDWR);
}

// Under the lock, so that a stop never shuts down a number already reused.
void Listener::close_tracked(int fd) {
  std::lock_guard hold(lock_);
  open_.erase(fd);
  ::close(fd);
}

// Gives nothing on a closed connection, a read error, too long a head or a malformed first line.
// Body bytes that arrive with the head are dropped.
std::optional<RequestHead> read_head(int fd) {
  std::string data;
  char buf[4096];
  std::size_t end = std::string::npos;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > 64 * 1024) return std::nullopt;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    data.append(buf, static_cast<std::size_t>(n));
  }
  RequestHead head;
  // Keeps the last header line's own line end, so each line is split off in the same way.
  std::string_view text(data.data(), end + 2);
  const auto line_end = text.find("\r\n");
  const std::string_view first = text.substr(0, line_end);
  const auto sp1 = first.find(' ');
  const auto sp2 = first.find(' ', sp1 == std::string_view::npos ? 0 : sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return std::nullopt;
  head.method = std::string(first.substr(0, sp1));
  head.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  text.remove_prefix(line_end + 2);
  while (!text.empty()) {
    const auto eol = text.find("\r\n");
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    // Handlers compare names in lower case, such as "range".
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    head.headers.emplace_back(std::move(name), std::string(value));
  }
  return head;
}

// Repeats after partial writes. MSG_NOSIGNAL makes a closed peer a false result instead of a
// SIGPIPE that would end the process.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Logged logged(const RequestHead& head) {
  Logged out{head.method, head.target, {}};
  // `emplace` keeps the first value of a repeated name.
  for (const auto& [name, value] : head.headers) out.headers.emplace(name, value);
  return out;
}

std::string Logged::header(const std::string& lower_name) const {
  const auto it = headers.find(lower_name);
  // An absent header and an empty one look the same to the caller.
  return it == headers.end() ? std::string() : it->second;
}

}  // namespace ruvo_testing::http
