#include "ruvo_platform/http.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "http_detail.hpp"
#include "proxy_env.hpp"
#include "ruvo_testing/http_server.hpp"

namespace {

using namespace ruvo_platform::http;
using ruvo_testing::http::pattern_bytes;
using ruvo_testing::http::Route;
using Kind = Failure::Kind;

Client direct(Settings s = {}) { return Client(Proxy::direct(), std::move(s)); }

// A port of 127.0.0.1 on which nothing listens.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.route("/plain", {.body = "hello"});
    server_.route("/no-ranges", {.body = "hello", .ranges = false});
    server_.route("/stream", {.generated = 100000, .no_length = true});
    server_.route("/sized", {.generated = 5000});
    server_.route("/r1", {.location = "/r2"});
    server_.route("/r2", {.status = 307, .location = server_.url("/plain")});
  }
  ruvo_testing::http::Server server_;
  ProxyEnv no_proxy_variables_;
};

TEST_F(Http, AnswersComeWithTheirHeadAfterRedirects) {
  const struct {
    const char* what;
    Request request;
    long status;
    std::string body;
    std::optional<std::uint64_t> length;
    const char* final_path;
  } cases[] = {
      {"plain", {.url = server_.url("/plain")}, 200, "hello", 5, "/plain"},
      {"a range answered in part", {.url = server_.url("/plain"), .range = Range{2, {}}}, 206, "llo", 3, "/plain"},
      {"a closed range", {.url = server_.url("/plain"), .range = Range{1, 2}}, 206, "el", 2, "/plain"},
      {"a range answered whole", {.url = server_.url("/no-ranges"), .range = Range{2, {}}}, 200, "hello", 5,
       "/no-ranges"},
      {"no length: the body ends with the connection", {.url = server_.url("/stream")}, 200,
       pattern_bytes(0, 100000), std::nullopt, "/stream"},
      {"HEAD", {.url = server_.url("/sized"), .method = Method::head}, 200, "", 5000, "/sized"},
      {"two redirects, relative and absolute", {.url = server_.url("/r1")}, 200, "hello", 5, "/plain"},
  };
  for (const auto& c : cases) {
    auto answer = direct().fetch(c.request);
    ASSERT_TRUE(answer) << c.what << ": " << answer.error().text();
    EXPECT_EQ(answer->head.status, c.status) << c.what;
    EXPECT_EQ(answer->body, c.body) << c.what;
    EXPECT_EQ(answer->head.content_length, c.length) << c.what;
    EXPECT_EQ(answer->head.url, server_.url(c.final_path)) << c.what;
  }
  EXPECT_EQ(direct().fetch({.url = server_.url("/r1")})->head.header("content-LENGTH"), "5");
}

TEST_F(Http, FailuresComeBackClassified) {
  server_.route("/busy", {.body = "later", .fail_times = 1, .fail_status = 429});
  server_.route("/cut", {.generated = 1000, .cut_after = 100});
  server_.route("/big-unsized", {.generated = 5000, .no_length = true});
  server_.route("/stall", {.generated = 1000, .stall_after = 10});
  server_.route("/loop", {.location = "/loop"});
  server_.route("/to-file", {.location = "file:///etc/passwd"});
  server_.route("/to-ftp", {.location = "ftp://127.0.0.1/x"});
  server_.route("/to-far", {.location = "http://far.example.invalid/x"});
  server_.route("/head-missing", {.status = 404});

  Settings small;
  small.body_limit = 1000;
  Settings hurried;
  hurried.read_timeout = std::chrono::milliseconds(300);
  Settings secure;
  secure.secure_only = true;
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";

  const struct {
    const char* what;
    Request request;
    Settings settings;
    Kind kind;
    long status = 0;
  } cases[] = {
      {"missing", {.url = server_.url("/missing")}, {}, Kind::status, 404},
      {"too many requests", {.url = server_.url("/busy")}, {}, Kind::status, 429},
      {"cut off", {.url = server_.url("/cut")}, {}, Kind::broken},
      {"announced too large", {.url = server_.url("/sized")}, small, Kind::too_large},
      {"streamed too large", {.url = server_.url("/big-unsized")}, small, Kind::too_large},
      {"stalled body", {.url = server_.url("/stall")}, hurried, Kind::timed_out},
      {"redirect loop", {.url = server_.url("/loop")}, {}, Kind::too_many_redirects},
      {"redirect to a file", {.url = server_.url("/to-file")}, {}, Kind::refused},
      {"redirect to ftp", {.url = server_.url("/to-ftp")}, {}, Kind::refused},
      {"redirect away from https", {.url = server_.url("/to-far")}, secure, Kind::refused},
      {"ftp asked", {.url = "ftp://127.0.0.1/x"}, {}, Kind::refused},
      {"not an address", {.url = "just words"}, {}, Kind::refused},
      {"http asked where https is needed", {.url = "http://far.example.invalid/"}, secure, Kind::refused},
      {"nobody listening", {.url = closed}, {}, Kind::no_connection},
      {"HEAD of a missing page", {.url = server_.url("/head-missing"), .method = Method::head}, {}, Kind::status, 404},
  };
  for (const auto& c : cases) {
    auto answer = direct(c.settings).fetch(c.request);
    ASSERT_FALSE(answer) << c.what;
    EXPECT_EQ(answer.error().kind, c.kind) << c.what << ": " << answer.error().text();
    EXPECT_EQ(answer.error().status, c.status) << c.what;
  }
  EXPECT_EQ(server_.count("/loop"), 6u) << "the first answer and five redirects";
  EXPECT_EQ(direct().fetch({.url = server_.url("/busy")})->body, "later") << "the next request gets through";
  EXPECT_EQ(direct(secure).fetch({.url = server_.url("/plain")})->body, "hello") << "http to this machine passes";
  server_.release_stalls();
}

TEST_F(Http, TheReceiverCanStopAndSeesTheHeadFirst) {
  std::vector<std::string> seen;
  auto stopped = direct().stream(
      {.url = server_.url("/stream")},
      [&](std::string_view chunk) {
        seen.push_back("chunk");
        return chunk.empty();
      },
      [&](const Head& head) {
        seen.push_back("head " + std::to_string(head.status));
        return true;
      });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, Kind::stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"head 200", "chunk"}));

  bool chunks = false;
  auto refused = direct().stream({.url = server_.url("/plain")}, [&](std::string_view) { return chunks = true; },
                                 [](const Head&) { return false; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::stopped);
  EXPECT_FALSE(chunks);

  auto thrown = direct().stream({.url = server_.url("/plain")},
                                [](std::string_view) -> bool { throw std::runtime_error("receiver broke"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, Kind::stopped) << "an exception never unwinds through the client";
}

TEST_F(Http, RequestsCarryTheirHeadersAndNameTheirProxy) {
  Settings s;
  s.user_agent = "Kelvara/9.9 (test)";
  ASSERT_TRUE(direct(s).fetch({.url = server_.url("/plain"), .range = Range{1, {}},
                               .headers = {"Accept: application/vnd.github+json"}}));
  const auto got = server_.requests().back();
  EXPECT_EQ(got.header("user-agent"), "Kelvara/9.9 (test)");
  EXPECT_EQ(got.header("range"), "bytes=1-");
  EXPECT_EQ(got.header("accept"), "application/vnd.github+json");
  EXPECT_EQ(got.target, "/plain");

  // The client never reads proxy variables: direct stays direct, and a named
  // proxy is used for a loopback host too.
  ruvo_testing::http::RecordingProxy proxy;
  ProxyEnv env(only_http_proxy(proxy.address()));
  ASSERT_TRUE(direct().fetch({.url = server_.url("/plain")}));
  EXPECT_TRUE(proxy.requests().empty());
  auto via = Client(Proxy::via(proxy.address()), {}).fetch({.url = server_.url("/plain")});
  ASSERT_TRUE(via) << via.error().text();
  EXPECT_EQ(via->body, "hello");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, server_.url("/plain"));
}

TEST(HttpFailure, TheClientsCodesMapToKinds) {
  const struct {
    CURLcode code;
    bool exchanged;
    Kind kind;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, false, Kind::name_lookup},
      {CURLE_COULDNT_RESOLVE_PROXY, false, Kind::no_connection},
      {CURLE_COULDNT_CONNECT, false, Kind::no_connection},
      {CURLE_PEER_FAILED_VERIFICATION, false, Kind::no_connection},
      {CURLE_OPERATION_TIMEDOUT, false, Kind::no_connection},
      {CURLE_OPERATION_TIMEDOUT, true, Kind::timed_out},
      {CURLE_RECV_ERROR, true, Kind::broken},
      {CURLE_PARTIAL_FILE, true, Kind::broken},
      {CURLE_GOT_NOTHING, true, Kind::broken},
      {CURLE_FILESIZE_EXCEEDED, true, Kind::too_large},
      {CURLE_UNSUPPORTED_PROTOCOL, false, Kind::refused},
      {CURLE_OUT_OF_MEMORY, true, Kind::other},
  };
  for (const auto& c : cases) {
    const Failure f = ruvo_platform::http::detail::classify(c.code, "", c.exchanged);
    EXPECT_EQ(f.kind, c.kind) << curl_easy_strerror(c.code);
    EXPECT_EQ(f.kind_name, curl_easy_strerror(c.code));
    EXPECT_EQ(f.message, f.kind_name) << "without the client's message, its name for the kind";
  }
  Failure status;
  status.kind = Kind::status;
  status.status = 503;
  EXPECT_EQ(status.text(), "HTTP 503");
  EXPECT_EQ(ruvo_platform::http::detail::classify(CURLE_RECV_ERROR, "Connection reset", true).text(),
            "connection broke off (Connection reset)");
}

TEST(HttpAddress, OnlyHttpsOrThisMachinePassesTheSecureCheck) {
  EXPECT_TRUE(secure_address("https://example.org/x"));
  EXPECT_TRUE(secure_address("http://127.0.0.1:1/x"));
  EXPECT_TRUE(secure_address("http://localhost/x"));
  EXPECT_TRUE(secure_address("http://[::1]:8/x"));
  EXPECT_FALSE(secure_address("http://example.org/"));
  EXPECT_FALSE(secure_address("http://127.0.0.1.example.org/"));
  EXPECT_FALSE(secure_address("file:///etc/passwd"));
  EXPECT_FALSE(secure_address("ftp://127.0.0.1/"));
  EXPECT_TRUE(check_proxy("socks5h://127.0.0.1:1080"));
  EXPECT_TRUE(check_proxy("http://u:p@proxy:3128"));
  EXPECT_FALSE(check_proxy("ftp://proxy:21"));
  EXPECT_FALSE(check_proxy("http://"));
}

}  // namespace
