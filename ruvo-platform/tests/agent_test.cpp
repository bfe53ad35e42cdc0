/*
 * Checks how the updater's HTTP client reaches a server: through the proxy from the environment,
 * directly when the proxy is unusable, and with fixed time-outs. A local server and a recording
 * proxy both count requests, so a test can tell which way one went. The fixture installs
 * process-wide services before each test and resets them afterwards.
 */
#include "ruvo_platform/agent.hpp"

#include <gtest/gtest.h>

#include "proxy_env.hpp"
#include "ruvo_platform/services.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

using namespace ruvo_platform;

class Agent : public ::testing::Test {
 protected:
  void SetUp() override {
    // The version given here is the one expected in the user-agent header below.
    services::install({[] { return std::filesystem::path("/nowhere"); }, "1.2.3", {}});
    server_.route("/release", {.body = "{}"});
  }
  void TearDown() override { services::install({}); }

  ruvo_testing::http::Server server_;
  ruvo_testing::http::RecordingProxy proxy_;
};

TEST_F(Agent, GoesThroughTheSystemProxyAndSaysWhoItIs) {
  ProxyEnv env(only_http_proxy(proxy_.address().substr(7)));  // host and port alone: "http://" is put in front
  auto answer = updater::agent().fetch({.url = server_.url("/release")});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->body, "{}");
  ASSERT_EQ(proxy_.requests().size(), 1u);
  // A proxy is sent the full address rather than the path alone; the server's count then shows
  // that the request was passed on.
  EXPECT_EQ(proxy_.requests()[0].target, server_.url("/release"));
  EXPECT_EQ(proxy_.requests()[0].header("user-agent"), "Kelvara/1.2.3 (updater)");
  EXPECT_EQ(server_.count("/release"), 1u);

  const http::Client client = updater::agent();
  const auto& s = client.settings();
  EXPECT_EQ(s.connect_timeout, std::chrono::seconds(20));
  EXPECT_EQ(s.read_timeout, std::chrono::seconds(30));
  EXPECT_EQ(s.overall_timeout.count(), 0);
  EXPECT_EQ(s.max_redirects, 5);
}

TEST_F(Agent, TheServerListGoesDirectAlthoughAProxyIsSet) {
  ProxyEnv env(only_http_proxy(proxy_.address()));
  // The same environment would send the updater's agent through the proxy, so the caller kind
  // alone makes the difference.
  const http::Client list(proxy::for_caller(proxy::Caller::server_list), {});
  ASSERT_TRUE(list.fetch({.url = server_.url("/release")}));
  EXPECT_TRUE(proxy_.requests().empty());
  EXPECT_EQ(server_.count("/release"), 1u);
}

TEST_F(Agent, AProxyTheClientRefusesLetsTheRequestGoDirect) {
  ProxyEnv env(only_http_proxy("ftp://" + proxy_.address().substr(7)));
  // Must exist before the fetch, or the message about the refused proxy would be missed.
  ruvo_testing::LogCapture log;
  auto answer = updater::agent().fetch({.url = server_.url("/release")});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_TRUE(proxy_.requests().empty());
  EXPECT_EQ(server_.count("/release"), 1u);
  EXPECT_TRUE(log.contains("network: the proxy ftp://127.0.0.1:")) << testing::PrintToString(log.texts());
}

// The one test that waits the agent's real read time-out.
// The agent's limits as a player meets them; the stall itself runs on a copy
// of the agent whose silence limit is short, so the test waits 0.3 s, not 30.
TEST_F(Agent, AStalledBodyEndsByTheReadTimeOut) {
  ProxyEnv env;
  const http::Client agent = updater::agent();
  EXPECT_EQ(agent.settings().read_timeout, std::chrono::seconds(30));
  EXPECT_EQ(agent.settings().connect_timeout, std::chrono::seconds(20));
  EXPECT_EQ(agent.settings().max_redirects, 5);

  http::Settings hurried = agent.settings();
  hurried.read_timeout = std::chrono::milliseconds(300);
  server_.route("/stalled", {.generated = 4096, .stall_after = 100});
  auto answer = http::Client(agent.proxy(), hurried).fetch({.url = server_.url("/stalled")});
  // Comes before the assertion, which leaves the test when it fails, so the stalled response is
  // released either way.
  server_.release_stalls();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, http::Failure::Kind::timed_out) << answer.error().text();
}

}  // namespace
