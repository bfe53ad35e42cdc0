// Local HTTP/1.1 servers on 127.0.0.1 for the network code's tests and
// benchmarks: a server with scripted routes and a request log, and a recording
// forward proxy that only forwards to loopback hosts. Every answer closes its
// connection. Never linked into the program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ruvo_testing::http {

struct Route {
  int status = 200;
  std::string body;            // the exact body, or, when empty,
  std::uint64_t generated = 0; // that many bytes of `pattern_bytes`
  bool ranges = true;          // a Range gets 206 and its part; false: 200 and the whole body
  int fail_times = 0;          // the first n requests get `fail_status` and no body
  int fail_status = 503;
  std::optional<std::uint64_t> stall_after;  // after n body bytes nothing more until `release_stalls` or the end
  std::optional<std::uint64_t> cut_after;    // after n body bytes the connection is closed
  bool no_length = false;      // no Content-Length: the body ends with the connection
  std::string location;        // a redirect (302 unless `status` is another 3xx) to this address
  std::vector<std::string> headers;  // extra "Name: value" lines
  std::chrono::milliseconds delay{0};  // the answer waits this long first (or until the server stops)
  std::chrono::milliseconds trickle{0};  // the body one byte at a time, this long apart
};

struct Logged {
  std::string method;
  std::string target;  // as sent: a path, or a whole address through a proxy
  std::map<std::string, std::string> headers;  // names in lower case
  [[nodiscard]] std::string header(const std::string& lower_name) const;
};

// The bytes a generated body holds from `offset` on.
std::string pattern_bytes(std::uint64_t offset, std::size_t size);

// The lower-case hexadecimal SHA-256 of some bytes.
std::string sha256_hex(std::string_view bytes);

// A stand-in for the tunnel program: a shell script of 1.5 MiB that prints one
// line, so that its digest can be pinned and its install checked.
std::string stand_in_tunnel_program();

class Listener;

class Server {
 public:
  Server();  // listens on a free port of 127.0.0.1 at once
  // Listens on this IPv4 address (a loopback one: 127.0.0.2 ...) and port (0:
  // a free one); throws when it cannot.
  Server(const std::string& address, std::uint16_t port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::string url(std::string_view path) const;  // http://ADDRESS:PORT/path

  // A path with a query ("/releases?page=2") answers only that exact target,
  // before the same path's route without one.
  void route(const std::string& path, Route route);
  [[nodiscard]] std::vector<Logged> requests() const;
  [[nodiscard]] std::size_t count(std::string_view path) const;
  // Waits for the n-th request of a path (or the end of the limit); answers whether it came.
  bool wait_for(std::string_view path, std::size_t n, std::chrono::milliseconds limit) const;
  // Lets every stalled answer go on (to its end).
  void release_stalls();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::string address_ = "127.0.0.1";
  std::unique_ptr<Listener> listener_;
};

// A host that takes connections and never answers: no byte, no close, until
// `hang_up` or its end. Listens on an IPv4 address and port (0: a free one).
class SilentHost {
 public:
  explicit SilentHost(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~SilentHost();
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::size_t connections() const;  // taken so far
  // Closes every connection taken so far.
  void hang_up();

 private:
  void accept_loop();

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::vector<int> held_;
  std::size_t taken_ = 0;
  bool stopping_ = false;
  std::thread acceptor_;
};

// A forward proxy for plain http: records each request and forwards it to its
// host when that host is a loopback address (403 otherwise; CONNECT gets 501).
class RecordingProxy {
 public:
  RecordingProxy();
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::string address() const;  // http://127.0.0.1:PORT
  [[nodiscard]] std::vector<Logged> requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace ruvo_testing::http
