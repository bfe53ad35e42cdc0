// The socket work the test servers share: a listener on 127.0.0.1 with one
// thread per connection, request heads, and whole writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ruvo_testing/http_server.hpp"

namespace ruvo_testing::http {

class Listener {
 public:
  // Binds a free port of 127.0.0.1 (or the address and port given) and calls
  // `handle` with each connection on a thread of its own; the connection is
  // closed when `handle` returns.
  explicit Listener(std::function<void(int fd)> handle, const std::string& address = "127.0.0.1",
                    std::uint16_t port = 0);
  // Stops accepting, runs `on_stop`, shuts every tracked socket down so that
  // blocked reads and writes return, and joins every thread.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] bool stopping() const { return stopping_.load(); }
  void set_on_stop(std::function<void()> on_stop) { on_stop_ = std::move(on_stop); }

  // Sockets a handler opens itself (a proxy's upstream) are shut down with the rest.
  void track(int fd);
  void close_tracked(int fd);

 private:
  void accept_loop();

  std::function<void(int)> handle_;
  std::function<void()> on_stop_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  // A connection's thread, and whether its handler has returned.
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Joins the threads whose handlers have returned: a server that answers many
  // requests keeps a thread, and its stack, only for each connection still open.
  void join_finished();

  std::mutex lock_;
  std::set<int> open_;
  std::vector<Connection> threads_;
  std::thread acceptor_;
};

struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
};

// Reads up to the blank line that ends a request's head (at most 64 KiB).
std::optional<RequestHead> read_head(int fd);

bool send_all(int fd, std::string_view bytes);

// A listening socket on an IPv4 address and port (0: a free one), or -1.
int listen_on(const std::string& address, std::uint16_t port, std::uint16_t& bound);

Logged logged(const RequestHead& head);

}  // namespace ruvo_testing::http
