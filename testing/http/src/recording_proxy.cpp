/*
 * Accepts clients through a Listener, logs the request heads it can read and relays plain http
 * requests to servers on loopback addresses, answering the rest with an error status. The
 * listener's callback runs forward, which shares the log with requests() under one lock. The
 * callback keeps its own share of the state, while the state points back at the listener without
 * owning it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>

#include <fmt/format.h>

#include "listener.hpp"
#include "ruvo_testing/http_server.hpp"

namespace ruvo_testing::http {

namespace {

// Only this machine is ever reached through the test proxy.
std::optional<in_addr> loopback_target(std::string_view host) {
  // inet_pton reads only dotted numbers, so this one name is replaced by hand. The first byte must
  // then be 127; a first byte of 10, or another host name, gives none.
  if (host == "localhost") host = "127.0.0.1";
  in_addr addr{};
  const std::string h(host);
  if (::inet_pton(AF_INET, h.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) return std::nullopt;
  return addr;
}

}  // namespace

struct RecordingProxy::State {
  mutable std::mutex lock;
  std::vector<Logged> log;
  Listener* listener = nullptr;

  void forward(int fd);
};

void RecordingProxy::State::forward(int fd) {
  const auto head = read_head(fd);
  if (!head) return;
  {
    // Logging comes before the checks, so refused requests are recorded too. The lock ends with
    // this block, so requests() never waits for network traffic.
    std::lock_guard hold(lock);
    log.push_back(logged(*head));
  }
  const auto refuse = [&](int status, std::string_view why) {
    send_all(fd, fmt::format("HTTP/1.1 {} {}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status, why));
  };
  // CONNECT names a host and port without a scheme, so the prefix test below would turn it into a
  // 400.
  if (head->method == "CONNECT") return refuse(501, "Not Implemented");
  std::string_view target = head->target;
  if (!target.starts_with("http://")) return refuse(400, "Bad Request");
  target.remove_prefix(7);
  // From "localhost:8080/a" the authority is "localhost:8080" and the path "/a"; without a slash
  // everything is authority and the path is "/".
  const auto slash = target.find('/');
  const std::string_view authority = target.substr(0, slash);
  const std::string path = slash == std::string_view::npos ? "/" : std::string(target.substr(slash));
  const auto colon = authority.rfind(':');
  std::uint16_t port = 80;
  if (colon != std::string_view::npos) {
    const std::string_view p = authority.substr(colon + 1);
    // An empty port or one above 65535 is refused here; without a colon the port stays 80.
    if (std::from_chars(p.data(), p.data() + p.size(), port).ec != std::errc()) return refuse(400, "Bad Request");
  }
  const auto addr = loopback_target(authority.substr(0, colon));
  if (!addr) return refuse(403, "Forbidden");

  const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (up < 0) return refuse(502, "Bad Gateway");
  // From here on, both ways out give the socket back through close_tracked.
  listener->track(up);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = *addr;
  to.sin_port = htons(port);
  if (::connect(up, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    listener->close_tracked(up);
    return refuse(502, "Bad Gateway");
  }
  std::string request = fmt::format("{} {} HTTP/1.1\r\n", head->method, path);
  for (const auto& [name, value] : head->headers) {
    if (name != "proxy-connection" && name != "connection") request += fmt::format("{}: {}\r\n", name, value);
  }
  // Asks the server to close after its answer, since the relay loop below knows the end only by
  // the end of the stream.
  request += "Connection: close\r\n\r\n";
  if (send_all(up, request)) {
    char buf[64 * 1024];
    while (true) {
      const ssize_t n = ::recv(up, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      // The test for n <= 0 must come first: the cast would turn -1 into a huge length.
      if (n <= 0 || !send_all(fd, std::string_view(buf, static_cast<std::size_t>(n)))) break;
    }
  }
  listener->close_tracked(up);
}

RecordingProxy::RecordingProxy() : state_(std::make_shared<State>()) {
  auto state = state_;
  listener_ = std::make_unique<Listener>([state](int fd) { state->forward(fd); });
  state_->listener = listener_.get();
}

RecordingProxy::~RecordingProxy() { listener_.reset(); }

std::uint16_t RecordingProxy::port() const { return listener_->port(); }

std::string RecordingProxy::address() const { return fmt::format("http://127.0.0.1:{}", port()); }

std::vector<Logged> RecordingProxy::requests() const {
  std::lock_guard hold(state_->lock);
  return state_->log;
}

}  // namespace ruvo_testing::http
