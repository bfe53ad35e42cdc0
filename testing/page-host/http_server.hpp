// A very small HTTP/1.1 server on 127.0.0.1 for the page's browser tests: one
// thread per connection, which stays open for further requests until the
// client closes it; a stream of server-sent events stays open until the
// browser goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace page_host {

struct Request {
  std::string method;
  std::string path;   // percent-decoded, without the query
  std::string query;  // raw, without the '?'
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  // Further header lines (name, value), written as they are.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// Value of `name` in a query text (percent-decoded, '+' as a blank); empty when absent.
std::string query_value(std::string_view query, std::string_view name);
// Percent-decodes; nullopt-like failure is reported as false.
bool percent_decode(std::string_view in, std::string& out);

class Server {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Binds 127.0.0.1 on `port` (0: any free port); returns false on failure.
  bool listen(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  // Requests for `event_path` become event streams; all others go to the handler.
  void serve(Handler handler, std::string event_path);
  // Sends one event to every open stream; streams that fail are dropped.
  void broadcast(std::string_view event, std::string_view data);

 private:
  void connection(int fd);
  void stream(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  Handler handler_;
  std::string event_path_;
  std::mutex streams_mutex_;
  std::vector<int> streams_;
};

}  // namespace page_host
