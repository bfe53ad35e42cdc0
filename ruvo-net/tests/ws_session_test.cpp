/*
 * Asks query_session for the status of sessions whose hosts are loopback servers, silent ones that
 * take a connection and say nothing, or ports without a listener. A code carries one port for all
 * its addresses, so the hosts of one code must listen on the same port. The fixture's pubsub_
 * plays the bridge, which can add a tunnel address to the candidates; its request count shows
 * whether it was asked. Tests that want no bridge set RUVO_NO_BRIDGE, where an empty value is
 * enough.
 */
#include "ruvo_net/ws_session.hpp"

#include <gtest/gtest.h>

#include "net_fixture.hpp"
#include "ruvo_net/bridge.hpp"
#include "ruvo_testing/announcer.hpp"
#include "ruvo_testing/session_encoder.hpp"

namespace {

namespace http = ruvo_testing::http;
namespace producer = ruvo_testing::net;
using namespace std::chrono_literals;
using producer::CodeForm;
using ruvo_net::ws::session::Limits;
using ruvo_net::ws::session::query_session;

// A port that nothing listens on at 127.0.0.2 (and, very likely, at the
// neighbouring loopback addresses).
std::uint16_t unused_port() { return http::SilentHost("127.0.0.2", 0).port(); }

// The status is served ten ports above the port in the code, so a status port of 40010 is stored
// as 40000. A status_port below 10 would wrap round in the cast.
std::string code_for(std::vector<std::array<std::uint8_t, 4>> hosts, std::uint16_t status_port, std::uint64_t id = 7) {
  const CodeForm form = hosts.size() > 1 ? CodeForm::masked_multi : CodeForm::masked_single;
  return producer::encode_session({18, std::move(hosts), static_cast<std::uint16_t>(status_port - 10), id, form});
}

using WsSession = net_test::NetTest;

TEST_F(WsSession, TheFirstAnswerWinsWhileASilentAddressIsStillAsked) {
  http::SilentHost silent("127.0.0.2", 0);
  const std::uint16_t port = silent.port();
  http::Server slow("127.0.0.3", port);
  slow.route("/status", {.body = R"({"name":"Slow but there","icon":true})", .delay = 2s});
  ScopedEnv bridge_off("RUVO_NO_BRIDGE", "");

  auto got = query_session(code_for({{127, 0, 0, 2}, {127, 0, 0, 3}}, port));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->name, "Slow but there");
  EXPECT_EQ(got->reached_at, fmt::format("http://127.0.0.3:{}", port));
  EXPECT_TRUE(got->icon.empty());
  EXPECT_EQ(slow.count("/icon.png"), 0u) << "a session's status never fetches the icon";
  EXPECT_EQ(silent.connections(), 1u);
  EXPECT_EQ(pubsub_.requests().size(), 0u);
}

TEST_F(WsSession, WhenEveryCandidateFailsTheLastFailureIsTheAnswer) {
  const std::uint16_t port = unused_port();
  const std::string code = code_for({{127, 0, 0, 2}, {127, 0, 0, 3}}, port, 99);
  auto got = query_session(code);
  ASSERT_FALSE(got);
  const std::string& message = got.error().message;
  // Which failure comes last depends on timing, so any of the three texts is accepted.
  const bool one_of_them = message == "the host did not answer" ||
                           message.starts_with(fmt::format("http://127.0.0.2:{}/status: no connection", port)) ||
                           message.starts_with(fmt::format("http://127.0.0.3:{}/status: no connection", port));
  EXPECT_TRUE(one_of_them) << message;
  EXPECT_EQ(pubsub_.count(fmt::format("/{}/json", ruvo_net::bridge::session_topic(99))), 1u)
      << "the bridge was asked for the session's tunnel";

  EXPECT_EQ(query_session("RUVO-ABCD").error().message,
            "a session code has 24, 32, 40 characters after RUVO- (this one has 4) - copy the whole code");
}

TEST_F(WsSession, TheBridgesTunnelIsTheLastCandidate) {
  // The id in the code has to be the one derived from this key pair, since the topic and the relay
  // message are both made for it.
  const producer::KeyPair host = producer::key_pair(3);
  const std::uint64_t id = producer::session_of(host);
  http::SilentHost tunnel("127.0.0.4", 0);
  const std::string url = fmt::format("https://127.0.0.4:{}", tunnel.port());
  pubsub_.route(fmt::format("/{}/json", producer::session_topic(id)),
                {.body = producer::topic_answer({producer::relay_message(host, url, producer::unix_now() - 60)})});

  // The tunnel takes the connection but never answers, so the query fails and only the connection
  // count tells that it was tried. The 500 ms keep that wait short.
  auto got = query_session(code_for({{127, 0, 0, 2}}, unused_port(), id), Limits{.deadline = 30s, .request = 500ms});
  ASSERT_FALSE(got);
  EXPECT_EQ(tunnel.connections(), 1u) << "the tunnel address was asked";
}

TEST_F(WsSession, ThePortPlusTenStopsAtTheLastPort) {
  std::optional<http::Server> host;
  try {
    host.emplace("127.0.0.2", 65535);
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  host->route("/status", {.body = R"({"name":"Top"})"});
  ScopedEnv bridge_off("RUVO_NO_BRIDGE", "0");
  // 65530 + 10 = 65540 is past the range and has to become 65535; wrapped to 16 bits it would be
  // port 4. code_for cannot build this case, as it would store 65525.
  auto got = query_session(producer::encode_session({18, {{127, 0, 0, 2}}, 65530, 1, CodeForm::masked_single}));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->reached_at, "http://127.0.0.2:65535");
}

// Slow: waits out the whole deadline of 30 seconds, as a player would.
TEST_F(WsSession, SilenceEndsAtTheDeadline) {
  http::SilentHost first("127.0.0.2", 0);
  http::SilentHost second("127.0.0.3", first.port());
  ScopedEnv bridge_off("RUVO_NO_BRIDGE", "");
  // A request may take 60 seconds, longer than the deadline of 30, so it is the deadline that ends
  // the wait.
  auto got = query_session(code_for({{127, 0, 0, 2}, {127, 0, 0, 3}}, first.port()),
                           Limits{.deadline = ruvo_net::ws::session::kDeadline, .request = 60s});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "the host did not answer within 30 seconds");
}

}  // namespace
