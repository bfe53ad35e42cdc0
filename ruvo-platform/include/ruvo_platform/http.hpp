// The one HTTP client of the launcher (over libcurl). Every request names its
// proxy (an address or none: the environment's proxy variables are never read
// by the client itself), speaks only http and https, follows at most a set
// number of redirects, each checked before it is followed, and bounds how long
// a dead connection can stall it and how much body it accepts. Failures come
// back classified, so that callers can word them for the player.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_platform::http {

// Where a request goes first: straight to the host, or through a proxy.
class Proxy {
 public:
  static Proxy direct() { return Proxy(std::nullopt); }
  static Proxy via(std::string address) { return Proxy(std::move(address)); }
  [[nodiscard]] const std::optional<std::string>& address() const { return address_; }

 private:
  explicit Proxy(std::optional<std::string> address) : address_(std::move(address)) {}
  std::optional<std::string> address_;
};

// Whether the client can use this text as a proxy address (a scheme it speaks
// to proxies and a host); the error says why not.
ruvo_cfg::Result<void> check_proxy(std::string_view address);

struct Settings {
  std::string user_agent = "Kelvara";
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(20)};
  // Longest wait for the next byte once connected; zero: none.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(30)};
  // The whole request, redirects included; zero: none.
  std::chrono::milliseconds overall_timeout{0};
  int max_redirects = 5;
  // Most body bytes accepted; more ends the request as too large.
  std::uint64_t body_limit = 32ull << 20;
  // Only https, or http to a loopback host, for the address and every redirect.
  bool secure_only = false;
};

enum class Method { get, head };

struct Range {
  std::uint64_t from = 0;
  std::optional<std::uint64_t> to;  // inclusive; none: to the end
};

struct Request {
  std::string url;
  Method method = Method::get;
  std::optional<Range> range;
  std::vector<std::string> headers;  // "Name: value"
};

// The final answer's status line and headers (after redirects).
struct Head {
  long status = 0;
  std::string url;  // the address that answered
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> content_length;
  // The first header of that name (ASCII case ignored).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  Head head;
  std::string body;
};

struct Failure {
  enum class Kind {
    status,              // an HTTP answer with an error status (400 and above, or 3xx without a target)
    name_lookup,         // the host's name could not be looked up
    no_connection,       // no connection was made (refused, unreachable, TLS, proxy)
    broken,              // the exchange broke off after the connection was made
    timed_out,           // no byte within the read time-out, or the overall time-out
    too_large,           // the body exceeded the limit
    too_many_redirects,  // more redirects than allowed
    refused,             // an address or a redirect target that is not allowed
    stopped,             // the caller's callback stopped the transfer
    other,               // anything else the client reports
  };
  Kind kind = Kind::other;
  long status = 0;        // for `status`
  std::string message;    // the client's or our own description
  std::string kind_name;  // the client's name for this kind of failure
  std::optional<Head> head;

  // One line for logs: "HTTP 404", "timed out (...)", ...
  [[nodiscard]] std::string text() const;
};

std::string_view kind_name(Failure::Kind kind);

template <class T>
using Result = tl::expected<T, Failure>;

// Called once with the final answer's head before any body byte; false stops.
using OnHead = std::function<bool(const Head&)>;
// Called with each piece of the body as it arrives; false stops.
using OnChunk = std::function<bool(std::string_view chunk)>;

class Client {
 public:
  // The proxy comes first so that no caller forgets to choose one.
  Client(Proxy proxy, Settings settings);

  // Streams the body through `on_chunk`; nothing of it is kept.
  [[nodiscard]] Result<Head> stream(const Request& request, const OnChunk& on_chunk, const OnHead& on_head = {}) const;
  // The whole body in memory (at most the body limit).
  [[nodiscard]] Result<Response> fetch(const Request& request) const;

  [[nodiscard]] const Proxy& proxy() const { return proxy_; }
  [[nodiscard]] const Settings& settings() const { return settings_; }

 private:
  Proxy proxy_;
  Settings settings_;
};

// Whether `url` may be asked under `secure_only`: https with a host, or http to
// 127.0.0.0/8, [::1] or localhost. Other schemes never pass.
bool secure_address(std::string_view url);

}  // namespace ruvo_platform::http
