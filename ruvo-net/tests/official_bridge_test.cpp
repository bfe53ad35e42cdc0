/*
 * Checks how signed announcements on a pub/sub topic become addresses: the official server's,
 * signed with a pinned key, and a session's tunnel, signed by a key that the session id is derived
 * from. The first tests feed ready-made topic answers to the parsing functions with a fixed time,
 * so age limits can be hit to the second. The Announcements tests then run the whole path against
 * a local HTTP server, with the real clock. Helpers under producer build and sign the messages
 * independently of the functions that read them.
 */
#include <gtest/gtest.h>

#include "net_fixture.hpp"
#include "ruvo_net/bridge.hpp"
#include "ruvo_net/hostkey.hpp"
#include "ruvo_net/official.hpp"
#include "ruvo_net/ws.hpp"
#include "ruvo_testing/announcer.hpp"

namespace {

namespace producer = ruvo_testing::net;
using ruvo_net::bridge::newest_tunnel;
using ruvo_net::official::newest_address;

// Handed to the readers as their current time, so the age rows do not depend on when the test
// runs.
constexpr std::uint64_t kNow = 1'700'000'000;

// The pair is made on first use and then shared. It must differ from host_key(), since some rows
// sign with the wrong one of the two.
const producer::KeyPair& official_key() {
  static const producer::KeyPair key = producer::key_pair(1);
  return key;
}
const producer::KeyPair& host_key() {
  static const producer::KeyPair key = producer::key_pair(2);
  return key;
}

// Wraps the messages in a topic answer and reads it with the pinned key at kNow, so a test varies
// nothing but the messages.
std::optional<std::string> official_of(const std::vector<std::string>& messages) {
  return newest_address(producer::topic_answer(messages), official_key().public_key, kNow);
}

std::string address_of_length(std::size_t n) { return "https://" + std::string(n - 8, 'a'); }

TEST(Official, OnlyWellFormedSignedFreshAnnouncementsCount) {
  const auto& key = official_key();
  const std::string a = "https://play.kelvara.example";
  // Works in signed numbers, so an offset may also be negative.
  const auto time = [](std::int64_t offset) { return std::to_string(static_cast<std::int64_t>(kNow) + offset); };
  const struct {
    const char* name;
    std::string message;
    bool counts;
  } cases[] = {
      {"plain", producer::official_message(key, a, kNow), true},
      {"a leading plus", producer::sign_official(key, "OFFICIAL " + a + " +" + time(0)), true},
      {"blanks around", "  " + producer::official_message(key, a, kNow) + "\t", true},
      {"a fourth word", producer::sign_official(key, "OFFICIAL " + a + " " + time(0) + " x"), false},
      {"a trailing blank", producer::sign_official(key, "OFFICIAL " + a + " " + time(0) + " "), false},
      {"a double blank", producer::sign_official(key, "OFFICIAL  " + a + " " + time(0)), false},
      {"another first word", producer::sign_official(key, "Official " + a + " " + time(0)), false},
      {"http", producer::official_message(key, "http://play.kelvara.example", kNow), false},
      {"300 characters", producer::official_message(key, address_of_length(300), kNow), true},
      {"301 characters", producer::official_message(key, address_of_length(301), kNow), false},
      {"300 s ahead", producer::official_message(key, a, kNow + 300), true},
      {"301 s ahead", producer::official_message(key, a, kNow + 301), false},
      {"2400 s old", producer::official_message(key, a, kNow - 2400), true},
      {"2401 s old", producer::official_message(key, a, kNow - 2401), false},
      {"a negative time", producer::sign_official(key, "OFFICIAL " + a + " -5"), false},
      {"another key", producer::official_message(host_key(), a, kNow), false},
      {"a changed body", producer::official_message(key, a, kNow).replace(17, 1, "q"), false},
      {"no signature", "OFFICIAL " + a + " " + time(0), false},
      {"an odd signature", producer::official_message(key, a, kNow) + "0", false},
  };
  for (const auto& c : cases) {
    const auto got = official_of({c.message});
    EXPECT_EQ(got.has_value(), c.counts) << c.name;
  }
  // The table checks only whether something was found; this checks that the longest allowed
  // address comes back whole.
  EXPECT_EQ(official_of({producer::official_message(key, address_of_length(300), kNow)}), address_of_length(300));
  // The same message counts in the table above, so only the empty key can be the reason for the
  // refusal.
  EXPECT_EQ(newest_address(producer::topic_answer({cases[0].message}), {}, kNow), std::nullopt)
      << "without a pinned key nothing is trusted";
}

TEST(Official, TheNewestWinsAndOfEqualTimesTheLaterLine) {
  const auto& key = official_key();
  const std::string older = producer::official_message(key, "https://older.example", kNow - 60);
  const std::string newer = producer::official_message(key, "https://newer.example", kNow);
  // Both orders give the same winner, so the signed time decides and not the place in the answer.
  EXPECT_EQ(official_of({older, newer}), "https://newer.example");
  EXPECT_EQ(official_of({newer, older}), "https://newer.example");
  const std::string twin = producer::official_message(key, "https://twin.example", kNow);
  EXPECT_EQ(official_of({newer, twin}), "https://twin.example");
  EXPECT_EQ(official_of({twin, newer}), "https://newer.example");
  // Lines that are not announcements hide nothing.
  const std::string answer = "garbage\r\n{\"event\":\"open\"}\n" + producer::topic_line(newer) + "\r\n{\"message\":\"x";
  // The answer mixes line endings, a line that is not JSON, an event without a message and a last
  // line cut off in the middle; the one good line must still be found.
  EXPECT_EQ(newest_address(answer, key.public_key, kNow), "https://newer.example");
}

TEST(Bridge, RelayAnnouncementsMustOpenForTheSession) {
  const auto& host = host_key();
  // The id comes from the host's own key, so the reader needs no pinned key: a message must be
  // signed by the key that this id belongs to.
  const std::uint64_t id = producer::session_of(host);
  const std::string url = "https://quiet-bus-42.trycloudflare.com";
  // The window is wider than for the official address: 43200 s (12 hours) ahead and 86400 s (24
  // hours) old still count. The length limit is one lower, with 299 characters as the last that
  // pass. Blanks around the URL are dropped, one inside it is not allowed. "another purpose" has
  // the right key and text but is signed for a different use, and "another host" is signed by a
  // key of another session.
  const struct {
    const char* name;
    std::string message;
    bool counts;
  } cases[] = {
      {"plain", producer::relay_message(host, url, kNow), true},
      {"299 characters", producer::relay_message(host, address_of_length(299), kNow), true},
      {"300 characters", producer::relay_message(host, address_of_length(300), kNow), false},
      {"12 hours ahead", producer::relay_message(host, url, kNow + 43200), true},
      {"a second more", producer::relay_message(host, url, kNow + 43201), false},
      {"24 hours old", producer::relay_message(host, url, kNow - 86400), true},
      {"a second older", producer::relay_message(host, url, kNow - 86401), false},
      {"a blank inside", producer::relay_message(host, "https://a b.example", kNow), false},
      {"http", producer::relay_message(host, "http://plain.example", kNow), false},
      {"blanks around the url", producer::sign_host(host, "W " + std::to_string(kNow) + "   " + url + " "), true},
      {"another purpose", producer::sign_host(host, "W " + std::to_string(kNow) + " " + url, "official"), false},
      {"another host", producer::relay_message(producer::key_pair(9), url, kNow), false},
      {"not W", producer::sign_host(host, "V " + std::to_string(kNow) + " " + url), false},
  };
  for (const auto& c : cases) {
    const auto got = newest_tunnel(producer::topic_answer({c.message}), id, kNow);
    EXPECT_EQ(got.has_value(), c.counts) << c.name;
  }
  const std::string older = producer::relay_message(host, "https://old.example", kNow - 100);
  const std::string newer = producer::relay_message(host, url, kNow);
  EXPECT_EQ(newest_tunnel(producer::topic_answer({newer, older}), id, kNow), url);
  EXPECT_EQ(newest_tunnel(producer::topic_answer({older, newer}), id, kNow), url);
}

TEST(HostKey, ASignatureCountsOnlyForItsOwnSessionAndPurpose) {
  const auto& host = host_key();
  const std::uint64_t id = producer::session_of(host);
  EXPECT_EQ(ruvo_net::hostkey::session_of(host.public_key), id);
  // An id has at most 48 bits, which is twelve hexadecimal digits.
  EXPECT_LT(id, 1ULL << 48);
  const std::string signed_message = producer::sign_host(host, "hello there", "relay");
  // The text comes back without its signature. The lines after it change one thing at a time: the
  // purpose, the session, then the shape of the signature part.
  EXPECT_EQ(ruvo_net::hostkey::opened(id, "relay", signed_message), "hello there");
  EXPECT_EQ(ruvo_net::hostkey::opened(id, "other", signed_message), std::nullopt);
  EXPECT_EQ(ruvo_net::hostkey::opened(id + 1, "relay", signed_message), std::nullopt);
  EXPECT_EQ(ruvo_net::hostkey::opened(id, "relay", "hello there #nodot"), std::nullopt);
  EXPECT_EQ(ruvo_net::hostkey::opened(id, "relay", "no separator"), std::nullopt);

  // A valid signature by a key whose fingerprint is another session.
  const auto& other = producer::key_pair(5);
  EXPECT_EQ(ruvo_net::hostkey::opened(id, "relay", producer::sign_host(other, "hello there")), std::nullopt);
  // An all-zero signature must fail as an ordinary false.
  EXPECT_FALSE(ruvo_net::hostkey::verify(0, host.public_key, "relay", "x", std::vector<std::uint8_t>(64)));
  EXPECT_EQ(ruvo_net::bridge::session_topic(id), producer::session_topic(id));
  // The topic keeps its full length, 8 + 24 = 32 characters, even for the smallest id.
  EXPECT_EQ(ruvo_net::bridge::session_topic(0).size(), 8u + 24u);
}

TEST(HostKey, HexadecimalText) {
  using V = std::vector<std::uint8_t>;
  // Surrounding blanks are dropped and both letter cases are read. Empty text is a valid value of
  // no bytes, unlike the odd-length and non-hexadecimal texts below, which give nothing.
  EXPECT_EQ(ruvo_net::hostkey::unhex(" 00aBff\n"), (V{0x00, 0xAB, 0xFF}));
  EXPECT_EQ(ruvo_net::hostkey::unhex(""), V{});
  EXPECT_EQ(ruvo_net::hostkey::unhex("abc"), std::nullopt);
  EXPECT_EQ(ruvo_net::hostkey::unhex("zz"), std::nullopt);
  EXPECT_EQ(ruvo_net::hostkey::unhex("\u00A0ab"), std::nullopt) << "nothing outside ASCII";
  // The two unhex functions differ here: the official one drops a no-break space as a blank, the
  // hostkey one refuses it.
  EXPECT_EQ(ruvo_net::official::unhex("\u00A0ab"), (V{0xAB}));
  EXPECT_EQ(ruvo_net::official::unhex("0x"), std::nullopt);
}

TEST(Bridge, MessageFieldsAreUnescaped) {
  const struct {
    const char* line;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"id":"1","message":"plain"})", "plain"},
      {R"({"message":"a\nb\tc\"d\\e\/f\u0041"})", "a\nb\tc\"d\\e/fu0041"},
      {R"({"message":""})", ""},
      {R"({"message": "spaced"})", std::nullopt},
      {R"({"message":"never closed)", std::nullopt},
      {R"({"message":"lone backslash\)", std::nullopt},
      {R"({"other":"x"})", std::nullopt},
      {R"({"message":"first"},{"message":"second"})", "first"},
  };
  for (const auto& c : cases) EXPECT_EQ(ruvo_net::bridge::json_field(c.line, "message"), c.value) << c.line;
}

TEST(Official, TheAliasIsKelvaraInAnyCase) {
  using ruvo_net::official::is_alias;
  EXPECT_TRUE(is_alias("kelvara"));
  EXPECT_TRUE(is_alias(" KELVARA\t"));
  EXPECT_TRUE(is_alias("KelVara"));
  EXPECT_FALSE(is_alias("kelvara2"));
  EXPECT_FALSE(is_alias("kelvara.example"));
  EXPECT_FALSE(is_alias("https://kelvara"));
  EXPECT_FALSE(is_alias(""));
  // Text that is not the alias is passed through unchanged, so this test needs no local server.
  EXPECT_EQ(ruvo_net::official::resolve_target("10.0.0.1:27015"), "10.0.0.1:27015");
}

class Announcements : public net_test::NetTest {
 protected:
  // Replaces the base SetUp instead of adding to it: endpoints() writes the whole file again, now
  // with the pinned key. The text starts with a comma because it is spliced in after the last
  // member of the JSON object.
  void SetUp() override {
    endpoints(fmt::format(R"(, "official_key": "{}")", official_key().public_hex()));
  }
  // Must match the official_topic that the fixture writes into endpoints.json.
  std::string official_path() const { return "/kelvara-official-test/json"; }
};

TEST_F(Announcements, TheOfficialAddressIsReadFromItsTopic) {
  // resolve() takes no time argument, so these messages are dated from the real clock, well inside
  // the limits.
  const std::uint64_t now = producer::unix_now();
  pubsub_.route(official_path(),
                {.body = producer::topic_answer(
                     {producer::official_message(official_key(), "https://newer.example", now - 30),
                      producer::official_message(official_key(), "https://older.example", now - 90)})});
  EXPECT_EQ(ruvo_net::official::resolve(), "https://newer.example");
  EXPECT_EQ(ruvo_net::official::resolve_target(" Kelvara "), "https://newer.example");
  const auto requests = pubsub_.requests();
  // Two lookups make two requests, so an answer is not kept between them. ASSERT ends the test
  // here if the count is wrong, before requests[0] is read.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, official_path() + "?poll=1&since=1h");
  EXPECT_EQ(requests[0].header("user-agent"), "Kelvara");

  // 4000 s is past the 2400 s limit: the topic answers, but no announcement counts, and that is
  // reported differently from a failed request.
  pubsub_.route(official_path(), {.body = producer::topic_answer(
                                      {producer::official_message(official_key(), "https://x.example", now - 4000)})});
  EXPECT_EQ(ruvo_net::official::resolve().error().message, "the official server is not online right now");
  pubsub_.route(official_path(), {.status = 503, .body = "busy"});
  EXPECT_EQ(ruvo_net::official::resolve().error().message, "the official server's address could not be read (HTTP 503)");
  // 2u << 20 is 2097152 bytes, twice the 1048576 that the error message names as the limit.
  pubsub_.route(official_path(), {.generated = 2u << 20, .no_length = true});
  EXPECT_TRUE(ruvo_net::official::resolve().error().message.starts_with(
      "the answer of the topic service could not be read (answer too large"));
  // The alias also works as a query target, and the lookup's error reaches the caller with its
  // text unchanged.
  EXPECT_EQ(ruvo_net::ws::query("kelvara", false).error().message,
            "the answer of the topic service could not be read (answer too large (more than 1048576 bytes))");
}

TEST_F(Announcements, TheTunnelOfASessionIsReadUnlessTheBridgeIsOff) {
  const auto& host = host_key();
  const std::uint64_t id = producer::session_of(host);
  const std::string path = fmt::format("/{}/json", producer::session_topic(id));
  pubsub_.route(path, {.body = producer::topic_answer({producer::relay_message(
                           host, "https://quiet-bus-42.trycloudflare.com", producer::unix_now() - 60)})});
  EXPECT_EQ(ruvo_net::bridge::lookup_tunnel(id), "https://quiet-bus-42.trycloudflare.com");
  // Nothing is routed for the neighbouring session, so its lookup finds nothing, yet it still
  // sends a request and accounts for the second one counted below.
  EXPECT_EQ(ruvo_net::bridge::lookup_tunnel(id + 1), std::nullopt);
  ASSERT_EQ(pubsub_.requests().size(), 2u);
  EXPECT_EQ(pubsub_.requests()[0].target, path + "?poll=1&since=6h");

  // Being set is what counts, not the value: even an empty string or "0" turns the bridge off. The
  // fixture unsets the variable, so the lookups above ran with the bridge on.
  for (const char* value : {"", "0", "1"}) {
    ruvo_testing::ScopedEnv off("RUVO_NO_BRIDGE", value);
    EXPECT_EQ(ruvo_net::bridge::lookup_tunnel(id), std::nullopt) << value;
  }
  EXPECT_EQ(pubsub_.requests().size(), 2u) << "a bridge that is off asks nothing";
}

}  // namespace
