/*
 * Answers HTTP on a loopback port with blocking sockets. listen() has to succeed before serve(),
 * which stores the handler and then accepts connections without returning, each on a detached
 * thread. That thread loops in connection(): read_request fills a Request, the handler turns it
 * into a Response, and write_response sends it. A GET for the event path leaves the loop for
 * stream(), which puts the socket into streams_; broadcast() writes to the sockets listed there,
 * with streams_mutex_ guarding the list.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>

#include <fmt/format.h>

namespace page_host {

namespace {

// Requests of a test page are small; a larger one is refused rather than buffered.
constexpr std::size_t kMaxRequest = 8 * 1024 * 1024;

// send may take only part of the data, so the view shrinks until nothing is left. MSG_NOSIGNAL
// turns a vanished client into a false return instead of a SIGPIPE for the process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Internal Server Error";
  }
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one request from `buf` and the connection (what follows it stays in
// `buf`); false when the connection ended or the request is malformed.
bool read_request(int fd, std::string& buf, Request& req, int& error_status) {
  // An earlier read may already have left a whole head in `buf`; then nothing is received here.
  std::size_t head_end = buf.find("\r\n\r\n");
  char chunk[16384];
  while (head_end == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    head_end = buf.find("\r\n\r\n");
    if (buf.size() > kMaxRequest) { error_status = 413; return false; }
  }
  std::string_view head(buf.data(), head_end);
  auto line_end = head.find("\r\n");
  std::string_view first = head.substr(0, line_end);
  // In "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from 4
  // on. A line with a single space makes both positions equal and gets a 400.
  auto sp1 = first.find(' ');
  auto sp2 = first.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) { error_status = 400; return false; }
  req.method = std::string(first.substr(0, sp1));
  std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  auto q = target.find('?');
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  if (!percent_decode(target.substr(0, q), req.path)) { error_status = 400; return false; }

  std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    // Lower case lets the lookup of "content-length" match any spelling; a repeated header keeps
    // its last value.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    req.headers[name] = std::string(value);
  }

  std::size_t length = 0;
  if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
    auto [p, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), length);
    if (ec != std::errc{}) { error_status = 400; return false; }
    if (length > kMaxRequest) { error_status = 413; return false; }
  }
  // `head` and the views cut from it point into `buf`, so what is needed from them must be in
  // `req` before this erase. What remains is the start of the body.
  buf.erase(0, head_end + 4);
  while (buf.size() < length) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  req.body = buf.substr(0, length);
  buf.erase(0, length);
  return true;
}

bool write_response(int fd, const Response& res, bool keep) {
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
      "Access-Control-Allow-Origin: *\r\nConnection: {}\r\n",
      res.status, reason(res.status), res.content_type, res.body.size(), keep ? "keep-alive" : "close");
  bool cache_told = false;
  for (const auto& [name, value] : res.headers) {
    head += fmt::format("{}: {}\r\n", name, value);
    cache_told = cache_told || name == "Cache-Control";
  }
  if (!cache_told) head += "Cache-Control: no-store\r\n";
  head += "\r\n";
  return send_all(fd, head) && send_all(fd, res.body);
}

}  // namespace

// "%41" gives 4 * 16 + 1 = 65, an 'A'. A '%' without two hex digits after it fails and leaves the
// part decoded so far in `out`. `in` must not view `out`, which is cleared first.
bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') { out += in[i]; continue; }
    if (i + 2 >= in.size()) return false;
    int hi = hex(in[i + 1]);
    int lo = hex(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    // Names are compared undecoded and the first match wins; a pair without '=' is all name and
    // has an empty value.
    if (pair.substr(0, eq) != name) continue;
    std::string raw(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // Blanks go in before decoding, so that an escaped plus survives: "1+2%2B3" becomes "1 2+3".
    std::replace(raw.begin(), raw.end(), '+', ' ');
    std::string out;
    return percent_decode(raw, out) ? out : std::string{};
  }
  return {};
}

bool Server::listen(std::uint16_t port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  if (::listen(listen_fd_, 64) != 0) return false;
  socklen_t len = sizeof addr;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  // With port 0 the system chose the number, so the bound one is read back for port().
  port_ = ntohs(addr.sin_port);
  return true;
}

// Both members are set before the first connection thread starts, and those threads only read
// them, so they need no lock. The handler can run on several threads at once, and the Server must
// outlive the detached threads, which use `this`.
void Server::serve(Handler handler, std::string event_path) {
  handler_ = std::move(handler);
  event_path_ = std::move(event_path);
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // An answer is written in two parts; the second must not wait for the
    // client's acknowledgement of the first on a connection that stays open.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread([this, fd] { connection(fd); }).detach();
  }
}

// A connection serves requests until the client closes it: a thread per
// request would cost the sanitized host more than most of its answers.
void Server::connection(int fd) {
  std::string buf;
  for (;;) {
    Request req;
    int error_status = 0;
    if (!read_request(fd, buf, req, error_status)) {
      // A zero error_status means that the connection ended, so nobody is left to answer.
      if (error_status != 0) write_response(fd, {error_status, "text/plain", std::string(reason(error_status))}, false);
      break;
    }
    if (req.method == "GET" && req.path == event_path_) {
      // stream() closes the socket itself, hence the return past the shutdown and close below.
      stream(fd);
      return;
    }
    Response res;
    try {
      res = handler_(req);
    } catch (const std::exception& e) {
      res = {500, "text/plain; charset=utf-8", e.what()};
    }
    const auto asked = req.headers.find("connection");
    const bool keep = asked == req.headers.end() || asked->second != "close";
    if (!write_response(fd, res, keep) || !keep) break;
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

void Server::stream(int fd) {
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
      "Access-Control-Allow-Origin: *\r\nConnection: keep-alive\r\n\r\n"
      ": open\n\n";
  {
    // A broadcast that begins once the client has seen the head waits here until the socket is
    // listed, so the client does not miss that event.
    std::lock_guard lock(streams_mutex_);
    if (!send_all(fd, head)) { ::close(fd); return; }
    streams_.push_back(fd);
  }
  // The browser never sends on an event stream; the read ends when it goes away.
  char sink[256];
  while (::recv(fd, sink, sizeof sink, 0) > 0) {}
  // Removal and close share one lock: a closed descriptor number can be reused by a new
  // connection, and broadcast() must not find it in the list. The entry is already gone if
  // broadcast() dropped it.
  std::lock_guard lock(streams_mutex_);
  if (auto it = std::find(streams_.begin(), streams_.end(), fd); it != streams_.end()) streams_.erase(it);
  ::close(fd);
}

void Server::broadcast(std::string_view event, std::string_view data) {
  // JSON text from nlohmann's dump holds no raw line break, so one data line carries it.
  std::string message = fmt::format("event: {}\ndata: {}\n\n", event, data);
  // Held across the sends, so that events from two threads cannot mix on one socket.
  std::lock_guard lock(streams_mutex_);
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (send_all(*it, message)) { ++it; continue; }
    ::shutdown(*it, SHUT_RDWR);  // its reader closes it
    it = streams_.erase(it);
  }
}

}  // namespace page_host
