/*
 * Pins the words the updater gives to the outside: the name and description of each status, and
 * the short reason for a failed request. The status test walks a table of states. The error test
 * passes failures from a local server, a closed port and bare libcurl codes through the same
 * function.
 */
#include "ruvo_platform/updater.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_detail.hpp"
#include "proxy_env.hpp"
#include "ruvo_testing/http_server.hpp"

namespace {

using namespace ruvo_platform;
using updater::Release;
using updater::Status;

TEST(UpdaterStatus, NamesEachStateAsTheCommandsAnswerIt) {
  const Release r{.version = "1.2.0", .page = "p", .asset_name = "Kelvara-1.2.0-linux-x64.zip", .size = 10};
  // Downloaded answers "available" just as Available does, so the name alone does not tell whether
  // the file is already here.
  const struct {
    Status status;
    const char* name;
  } cases[] = {
      {Status::Idle{}, "idle"},
      {Status::Checking{}, "checking"},
      {Status::UpToDate{}, "up_to_date"},
      {Status::Available{r}, "available"},
      {Status::Downloading{r, 5, 10}, "downloading"},
      {Status::Downloaded{r}, "available"},
      {Status::Installing{r}, "installing"},
      {Status::WaitingForInstaller{r}, "installer"},
      {Status::Restarting{r}, "restarting"},
      {Status::Failed{"why"}, "failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updater::state_name(c.status), c.name) << updater::describe(c.status);
    // A state that holds a release must show its version in the description, and one that holds
    // none must not.
    const bool carries = c.status.release() != nullptr;
    EXPECT_EQ(carries, updater::describe(c.status).find("1.2.0") != std::string::npos) << updater::describe(c.status);
  }
  EXPECT_EQ(Status().value.index(), 0u) << "a new updater is idle";
  EXPECT_EQ(updater::describe(Status::Downloading{r, 5, 10}).find("Downloading"), 0u);
  EXPECT_NE(updater::describe(Status::Downloading{r, 5, 10}).find("done: 5, total: 10"), std::string::npos);
  EXPECT_EQ(updater::describe(Status::Failed{"no net"}), "Failed(\"no net\")");
}

// A port of 127.0.0.1 on which nothing listens.
std::uint16_t port_nobody_listens_on() {
  // The address keeps port 0, so the kernel picks a free port and getsockname reads it back. The
  // socket is closed without ever listening, so a connection to that port is refused.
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

TEST(UpdaterShortError, TellsThePlayerWhyARequestFailed) {
  ProxyEnv no_proxy_variables;
  ruvo_testing::http::Server server;
  server.route("/forbidden", {.status = 403});
  server.route("/busy", {.status = 429});
  server.route("/cut", {.generated = 1000, .cut_after = 100});
  const http::Client client(http::Proxy::direct(), {});
  const auto failure_of = [&](const std::string& url) {
    auto answer = client.fetch({.url = url});
    return answer ? http::Failure{} : answer.error();
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(port_nobody_listens_on()) + "/";
  const std::string github_refused =
      "GitHub refused for now (too many requests from this address); it is tried again later";
  // Built from libcurl codes, so the test needs no real name lookup, time-out or chain of
  // redirects.
  http::Failure lookup = http::detail::classify(CURLE_COULDNT_RESOLVE_HOST, "", false);
  http::Failure silent = http::detail::classify(CURLE_OPERATION_TIMEDOUT, "", true);
  // With the message gone, short_error must fall back to its own "no answer".
  silent.message.clear();
  http::Failure redirects = http::detail::classify(CURLE_TOO_MANY_REDIRECTS, "", true);

  // No route is set for /missing, which brings the 404. The bracketed text of the last case is
  // libcurl's own wording for the redirect code.
  const struct {
    const char* what;
    http::Failure failure;
    std::string text;
  } cases[] = {
      {"403", failure_of(server.url("/forbidden")), github_refused},
      {"429", failure_of(server.url("/busy")), github_refused},
      {"404", failure_of(server.url("/missing")), "the server answered with an error (404)"},
      {"name lookup", lookup, "the name github.com could not be looked up (no internet?)"},
      {"refused connection", failure_of(refused), "no connection to GitHub (a firewall or a proxy?)"},
      {"time-out without a message", silent, "the connection to GitHub broke off or timed out (no answer)"},
      {"other", redirects, "no connection (Number of redirects hit maximum amount)"},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::short_error(c.failure), c.text) << c.what;

  // The bracketed part comes from the client, so the test fixes the start and requires the rest to
  // differ from the empty-message text.
  const std::string broken = updater::short_error(failure_of(server.url("/cut")));
  EXPECT_TRUE(broken.starts_with("the connection to GitHub broke off or timed out (")) << broken;
  EXPECT_NE(broken, "the connection to GitHub broke off or timed out (no answer)") << "the client's message is kept";
}

}  // namespace
