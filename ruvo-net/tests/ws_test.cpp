/*
 * Covers reading a server's status text and fetching it over HTTP. The first half feeds text to
 * ServerInfo::from_json, json_value and clean_date: plain fields are picked out leniently and fall
 * back to empty or zero, a missing name refuses the whole answer, and the fleet is all or nothing.
 * The second half runs ruvo_net::ws::query against local servers; it tries the bases of an address
 * in order, reads /status there, and fetches /icon.png only if the caller wants it and the answer
 * offers it.
 */
#include "ruvo_net/ws.hpp"

#include <gtest/gtest.h>

#include "net_fixture.hpp"
#include "ruvo_net/join_target.hpp"

namespace {

using ruvo_net::ws::ServerInfo;
using ruvo_testing::http::Route;
namespace http = ruvo_testing::http;

ServerInfo read(std::string_view text) {
  auto got = ServerInfo::from_json(text);
  EXPECT_TRUE(got) << text;
  return got.value_or(ServerInfo{});
}

TEST(ServerInfo, OnlyANameGivesEmptyFieldsAndNoNameIsRefused) {
  ServerInfo expected;
  expected.name = "Depot";
  EXPECT_EQ(read(R"({"name":"Depot"})"), expected);
  EXPECT_EQ(ServerInfo::from_json(R"({"motd":"hello","players":3})"), std::nullopt);
  // The key is matched together with its colon, so a blank between them hides it.
  EXPECT_EQ(ServerInfo::from_json(R"({"name" :"spaced"})"), std::nullopt);
  EXPECT_EQ(ServerInfo::from_json(R"({"name":"never closed)"), std::nullopt);
  EXPECT_EQ(read(R"({"name": 5})").name, "5");
}

TEST(ServerInfo, EveryJsonEscapeIsDecodedOnce) {
  const struct {
    const char* raw;
    std::string text;
  } cases[] = {
      {R"(Welcome \u2013 drive nice)", "Welcome \u2013 drive nice"},
      {R"(\u00C4\u00e4 \/ \b\f\r\t\n)", "\u00c4\u00e4 / \b\f\r\t\n"},
      // An escaped backslash is one backslash, never the start of another escape.
      {R"(C:\\new \\u0041)", "C:\\new \\u0041"},
      {R"(bus \ud83d\ude8c)", "bus \U0001F68C"},
      {R"(lone \ud83d end, \ude8c)", "lone \uFFFD end, \uFFFD"},
      // What is no escape stays as written.
      {R"(\x41 \u12 \uZZZZ \q)", "\\x41 \\u12 \\uZZZZ \\q"},
  };
  for (const auto& c : cases) {
    const std::string answer = std::string(R"({"name":"n","motd":")") + c.raw + "\"}";
    EXPECT_EQ(read(answer).motd, c.text) << c.raw;
  }
}

TEST(ServerInfo, FieldsAreReadTolerantly) {
  const ServerInfo info = read(
      "{\"name\": \"A \\\"quoted\\\" \\\\ name\\nline\", \"motd\":\"\\u00e9 \\t\", \"map\":\"Grund\","
      " \"players\": +12 , \"max_players\":\"16\", \"version\":\"0.3.59\", \"icon\":true, \"password\": true ,"
      " \"date\":\"2024-02-31\", \"time\":\"08:15\", \"weather\":\"rain\", \"vehicles\":\" a ; ;b;; c \","
      " \"fleet_version\": 2, \"extra\": {\"nested\": [1,2]}}");
  EXPECT_EQ(info.name, "A \"quoted\" \\ name\nline");
  EXPECT_EQ(info.motd, "\u00e9 \t");
  EXPECT_EQ(info.map, "Grund");
  EXPECT_EQ(info.players, 12u);
  EXPECT_EQ(info.max_players, 0u);  // a quoted number is no number
  EXPECT_EQ(info.version, "0.3.59");
  EXPECT_TRUE(info.icon_offered);
  EXPECT_TRUE(info.password);
  EXPECT_EQ(info.date, "2024-02-31");
  EXPECT_EQ(info.time, "08:15");
  EXPECT_EQ(info.weather, "rain");
  EXPECT_EQ(info.vehicles, (std::vector<std::string>{"a", "b", "c"}));
  // The answer said 2, which is brought down to 1; a quoted "1" and a plain 0 both give 0 further
  // down.
  EXPECT_EQ(info.fleet_version, 1u);
  EXPECT_TRUE(info.fleet.empty());

  // 18446744073709551616 is one more than 64 bits can hold and counts as no number, while
  // 18446744073709551615 at the end is kept. Booleans must be a bare lower-case true.
  const ServerInfo odd = read(R"({"name":"x","players":-3,"max_players":18446744073709551616,"icon":"true",)"
                              R"("password":True,"fleet_version":"1","date":"2024-13-01"})");
  EXPECT_EQ(odd.players, 0u);
  EXPECT_EQ(odd.max_players, 0u);
  EXPECT_FALSE(odd.icon_offered);
  EXPECT_FALSE(odd.password);
  EXPECT_EQ(odd.fleet_version, 0u);
  EXPECT_EQ(odd.date, "");
  EXPECT_EQ(read(R"({"name":"x","fleet_version":0})").fleet_version, 0u);
  EXPECT_EQ(read(R"({"name":"x","players":18446744073709551615})").players, 18446744073709551615u);
}

TEST(ServerInfo, ANestedKeyThatComesFirstIsTheOneRead) {
  EXPECT_EQ(read(R"({"owner":{"name":"Inner"},"name":"Outer"})").name, "Inner");
  // The quoted text reads name\": with a backslash before the quote, so it does not match the key
  // and the search goes on to the real one.
  EXPECT_EQ(read(R"({"note":"the \"name\": is here","name":"Outer"})").name, "Outer");
}

TEST(ServerInfo, DatesAreKeptOnlyAsTheyCame) {
  // Month and day are judged by value, up to 12 and 31 whatever the month, and extra zeros are
  // tolerated: 0012 is 12. The text is then kept unchanged, not rewritten.
  const struct {
    const char* date;
    const char* kept;
  } cases[] = {
      {"2024-02-31", "2024-02-31"}, {"2024-1-5", "2024-1-5"},    {"2024-0012-0031", "2024-0012-0031"},
      {"2024-13-01", ""},           {"24-01-01", ""},            {"2024-01-01 ", ""},
      {"2024-01-32", ""},           {"2024-00-10", ""},          {"2024-01", ""},
      {"2024-01-01-01", ""},        {"2024-a1-01", ""},          {"2024-12345-1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(fmt::format(R"({{"name":"x","date":"{}"}})", c.date)).date, c.kept) << c.date;
  }
  // Called directly it strips blanks at the ends, although the trailing blank in the table above
  // loses the date altogether. The plus sign makes +024 four characters long but not four digits.
  EXPECT_EQ(ruvo_net::ws::clean_date(" 2024-01-01\t"), "2024-01-01");
  EXPECT_EQ(ruvo_net::ws::clean_date("+024-01-01"), "");
}

TEST(ServerInfo, TheFleetIsStrictOrEmpty) {
  using ruvo_net::ws::FleetPaints;
  // An entry may be an object, whose unknown keys are skipped, or an array of bus, paints and an
  // optional third text. A missing third text is left empty.
  const ServerInfo both = read(
      R"({"name":"x","fleet":[{"bus":"a.bus","paints":["red","blue"],"extra":1},["b.bus",[],"Mod B"],["c.bus",["x"]]]})");
  EXPECT_EQ(both.fleet, (std::vector<FleetPaints>{{"a.bus", {"red", "blue"}, ""}, {"b.bus", {}, "Mod B"},
                                                   {"c.bus", {"x"}, ""}}));
  // One bad entry empties the list, even next to a good one. The second text has a sound fleet and
  // a stray comma after it, so the syntax of the whole answer counts. The other fields survive, as
  // players shows.
  const char* emptied[] = {
      R"({"name":"x","players":4,"fleet":[{"bus":"a.bus","paints":["red"]},{"bus":"b.bus"}]})",
      R"({"name":"x","players":4,"fleet":[{"bus":"a.bus","paints":["red"]}],})",
      R"({"name":"x","players":4,"fleet":[["a.bus"]]})",
      R"({"name":"x","players":4,"fleet":[{"bus":"a.bus","paints":[1]}]})",
      R"({"name":"x","players":4,"fleet":[{"bus":"a.bus","paints":[],"content":null}]})",
      R"({"name":"x","players":4,"fleet":{"bus":"a.bus","paints":[]}})",
  };
  for (const char* text : emptied) {
    const ServerInfo info = read(text);
    EXPECT_TRUE(info.fleet.empty()) << text;
    EXPECT_EQ(info.players, 4u) << text;
  }
}

TEST(ServerInfo, BrokenAnswersStayBounded) {
  EXPECT_EQ(ruvo_net::ws::json_value("\"name\":\"abc", "name"), std::nullopt);
  EXPECT_EQ(ruvo_net::ws::json_value("\"name\":\"abc\\\"", "name"), std::nullopt);
  EXPECT_EQ(ruvo_net::ws::json_value("\"name\": 12 }", "name"), "12 ");
  // The length 22 is given because the literal has a zero byte inside, where a plain conversion
  // would stop.
  const std::string nul_bytes = std::string("{\"name\":\"a\0b\",\"motd\":\"", 22) + std::string(3, '\0') + "\"}";
  EXPECT_EQ(read(nul_bytes).name, std::string("a\0b", 3));
  // 2u << 20 is 2 MiB, twice what query accepts over HTTP; from_json has no such limit and refuses
  // this text only for its missing end.
  std::string huge = "{\"name\":\"" + std::string(2u << 20, 'x');
  EXPECT_EQ(ServerInfo::from_json(huge), std::nullopt);
  huge += "\"}";
  EXPECT_EQ(ServerInfo::from_json(huge)->name.size(), 2u << 20);
}

using WsQuery = net_test::NetTest;

TEST_F(WsQuery, TheFirstAcceptedAnswerWinsAndNamesItsBase) {
  http::Server host;
  host.route("/status", {.body = R"({"name":"Depot","players":2})"});
  // Blanks and the trailing /ws/ are dropped from the address, as reached_at below shows.
  auto got = ruvo_net::ws::query(fmt::format("  127.0.0.1:{}/ws/ ", host.port()), true);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->name, "Depot");
  EXPECT_EQ(got->players, 2u);
  EXPECT_EQ(got->reached_at, fmt::format("http://127.0.0.1:{}", host.port()));
  EXPECT_TRUE(got->icon.empty());
  ASSERT_EQ(host.requests().size(), 1u);
  EXPECT_EQ(host.requests()[0].header("user-agent"), "Kelvara");
  EXPECT_EQ(host.count("/icon.png"), 0u) << "an icon that is not offered is not asked for";

  auto refused = ruvo_net::ws::query("http://127.0.0.1:1", false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("no connection"), std::string::npos) << refused.error().message;
  EXPECT_EQ(ruvo_net::ws::query(" \t", false).error().message, "no address given");
  EXPECT_EQ(ruvo_net::ws::query("a b", false).error().message, "no address given");
}

TEST_F(WsQuery, IconsArePngsOfAtMost512KiB) {
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  const std::string big = png_head + http::pattern_bytes(0, 600 * 1024 - png_head.size());
  // The 600 KiB icon is cut to its first 512 KiB rather than refused; a body that does not begin
  // with the PNG signature gives none.
  const struct {
    const char* name;
    std::string body;
    std::string icon;
  } cases[] = {
      {"png", png_head + "rest", png_head + "rest"},
      {"jpeg", "\xFF\xD8\xFF\xE0 jpeg", ""},
      {"three bytes", "\x89PN", ""},
      {"600 KiB", big, big.substr(0, 512 * 1024)},
  };
  for (const auto& c : cases) {
    http::Server host;
    host.route("/status", {.body = R"({"name":"Depot","icon":true})"});
    host.route("/icon.png", {.body = c.body});
    auto got = ruvo_net::ws::query(host.url(""), true);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->icon.size(), c.icon.size()) << c.name;
    EXPECT_TRUE(got->icon == c.icon) << c.name;
    auto without = ruvo_net::ws::query(host.url(""), false);
    EXPECT_TRUE(without && without->icon.empty()) << c.name;
    EXPECT_EQ(host.count("/icon.png"), 1u) << c.name;
  }
  http::Server broken;
  broken.route("/status", {.body = R"({"name":"Depot","icon":true})"});
  // 100 bytes may arrive, signature included, but a transfer that breaks off is discarded, unlike
  // one that is merely too long. The status read before it still counts.
  broken.route("/icon.png", {.body = big, .cut_after = 100});
  auto got = ruvo_net::ws::query(broken.url(""), true);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->icon.empty()) << "a broken icon is no icon";
}

TEST_F(WsQuery, AnswersPastOneMebibyteFailLikeUnreadableOnes) {
  for (const bool announced : {true, false}) {
    http::Server host;
    host.route("/status", {.generated = 50ull << 20, .no_length = !announced});
    auto got = ruvo_net::ws::query(host.url(""), false);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("answer too large"), std::string::npos) << got.error().message;
  }
  http::Server error;
  error.route("/status", {.status = 404, .body = "gone"});
  // The base ends in a slash, yet the address in the message has only one before status.
  EXPECT_EQ(ruvo_net::ws::query(error.url("/"), false).error().message, error.url("/status: HTTP 404"));
}

// The bases of "127.0.0.5" are its port 27025, https and port 80, in this
// order: a host that never answers, nothing, and a host without "name".
TEST_F(WsQuery, TheFirstFailureIsReportedUnlessABaseAnsweredWithoutAName) {
  std::optional<http::SilentHost> silent;
  try {
    silent.emplace("127.0.0.5", ruvo_net::join_target::kDefaultStatusPort);
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  using namespace std::chrono_literals;
  auto timed_out = ruvo_net::ws::query("127.0.0.5", false, 500ms);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().message.starts_with("http://127.0.0.5:27025/status: timed out"))
      << timed_out.error().message;

  std::optional<http::Server> plain;
  try {
    plain.emplace("127.0.0.5", 80);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 80 needs root: " << e.what();
  }
  // An answer without a name outranks the time-out of the base tried before it.
  plain->route("/status", {.body = R"({"motd":"not a game"})"});
  auto refused = ruvo_net::ws::query("127.0.0.5", false, 500ms);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the answer is not an Kelvara server's");
  EXPECT_EQ(plain->count("/status"), 1u);
}

}  // namespace
