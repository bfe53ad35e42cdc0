// The public list against a fake endpoint on 127.0.0.1: what an answer gives,
// how much is read, which servers are left out, how texts, counts and icons are
// shown, and that the list never goes through a proxy.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ruvo_serverlist/client.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/http_server.hpp"
#include "ruvo_testing/server_list.hpp"

namespace {

namespace client = ruvo_serverlist::client;
namespace mod = ruvo_serverlist::moderation;
namespace http = ruvo_testing::http;
using nlohmann::json;
using ruvo_testing::net::listed_server;
using ruvo_testing::net::png_header;
using ruvo_testing::net::png_icon;
using ruvo_testing::net::StandInClassifier;

// gtest builds a new fixture for each test, so routes and the request log start empty, while the
// installed classifier is shared by the whole process.
class ServerList : public ::testing::Test {
 protected:
  // Without this a classifier installed by one test would still judge the icons of the next.
  void TearDown() override { mod::install_classifier(nullptr); }

  void serve(const json& answer) { server_.route("/v1/servers", {.body = answer.dump()}); }
  void serve_one(json server) { serve({{"servers", json::array({std::move(server)})}}); }
  // The endpoint's base with trailing slashes, which are dropped.
  tl::expected<std::vector<client::Entry>, std::string> fetch() {
    return client::fetch(server_.url("//"), moderator_);
  }
  std::vector<client::Entry> entries() {
    auto got = fetch();
    EXPECT_TRUE(got) << got.error();
    // EXPECT_TRUE notes the failure and goes on, so a failed fetch becomes an empty list instead
    // of a read of a missing value; the caller's size check then fails too.
    return got ? *got : std::vector<client::Entry>{};
  }
  // Falls back to a default Entry when the list is empty, since front() on an empty vector is
  // undefined.
  client::Entry only() {
    auto got = entries();
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? client::Entry{} : got.front();
  }
  // Counts over the server's whole request log, so a test that fetches more than once gets the sum
  // of its fetches.
  std::size_t icon_requests() const {
    std::size_t n = 0;
    for (const http::Logged& r : server_.requests()) n += r.target.ends_with("/icon.png") ? 1 : 0;
    return n;
  }

  http::Server server_;
  mod::BuiltinModerator moderator_;
};

TEST_F(ServerList, AnswersThatAreNoListGiveNothingAndBrokenOnesFail) {
  // All of these parse as JSON but hold no array under "servers". That counts as an empty list,
  // not as an error.
  for (const char* body : {"{}", R"({"servers": {}})", R"({"servers": "all"})", "[1, 2]", "7", "null"}) {
    server_.route("/v1/servers", {.body = body});
    auto got = fetch();
    ASSERT_TRUE(got) << body << ": " << got.error();
    EXPECT_TRUE(got->empty()) << body;
  }
  struct Case {
    http::Route route;
    std::string error;
  };
  // The second body nests 100000 arrays and never closes them, so the parser must give up without
  // running out of stack. The third has a byte that cannot occur in UTF-8. The last shows that the
  // status is reported and the body is not.
  const Case cases[] = {
      {{.body = "not json"}, "the server list answered with something else"},
      {{.body = std::string(100000, '[')}, "the server list answered with something else"},
      {{.body = "{\"servers\": \xff}"}, "the server list answered with something else"},
      {{.status = 404, .body = "gone"}, "the server list could not be reached (HTTP 404)"},
  };
  for (const Case& c : cases) {
    server_.route("/v1/servers", c.route);
    auto got = fetch();
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), c.error);
  }
  // Relies on nothing listening on port 9 of the loopback address. The words in the brackets come
  // from the failed connection, so the test compares just the part before them.
  auto closed = client::fetch("http://127.0.0.1:9", moderator_);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().starts_with("the server list could not be reached (")) << closed.error();
}

TEST_F(ServerList, ReadsOneMebibyteAndRefusesOneByteMore) {
  const std::string answer = json{{"servers", json::array({listed_server(1)})}}.dump();
  // JSON allows blanks after the value, so the padding brings the answer to exactly kListBytes and
  // leaves it valid.
  const std::string exact = answer + std::string(client::kListBytes - answer.size(), ' ');
  server_.route("/v1/servers", {.body = exact});
  EXPECT_EQ(entries().size(), 1u);
  // One more blank is still valid JSON, so the refusal can come from the size alone.
  server_.route("/v1/servers", {.body = exact + " "});
  auto got = fetch();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the server list answered with too much");
  // Without a length announced, and far more than that: still refused, still bounded.
  server_.route("/v1/servers", {.generated = 50u << 20, .no_length = true});
  got = fetch();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the server list answered with too much");
}

TEST_F(ServerList, ListsTheFirst200ValidServersInOrder) {
  json servers = json::array();
  // 250 entries are more than the limit of 200, so the cut is seen as well as the gaps.
  for (int i = 0; i < 250; ++i) servers.push_back(listed_server(i));
  // Left out, leaving no gap: ids too long or with other characters, bad addresses, no object.
  servers[1]["id"] = std::string(41, 'a');
  servers[2]["id"] = "srv_2";
  servers[3]["id"] = "srv.3";
  servers[4]["id"] = "";
  servers[5]["address"] = "http://srv-5.example.org";
  servers[6] = "srv-6";
  servers[7]["id"] = 7;
  // 40 characters is the longest id accepted; servers[1] has 41 and is dropped.
  servers[8]["id"] = std::string(40, 'b');  // kept
  serve({{"servers", servers}});
  const auto got = entries();
  // The limit counts places in the array, not servers kept: entries 1 to 7 are dropped and nothing
  // from 200 on takes their place, which leaves 193 with srv-199 last.
  ASSERT_EQ(got.size(), 200u - 7u);
  EXPECT_EQ(got[0].id, "srv-0");
  EXPECT_EQ(got[1].id, std::string(40, 'b'));
  EXPECT_EQ(got[2].id, "srv-9");
  EXPECT_EQ(got.back().id, "srv-199");
  EXPECT_EQ(got[0].address, "https://srv-0.example.org");
  EXPECT_EQ(got[0].name, "Depot 0");
  EXPECT_EQ(got[0].motd, "Welcome aboard");
  EXPECT_EQ(got[0].version, "0.9.1");
  EXPECT_EQ(got[0].max_players, 16u);
  EXPECT_FALSE(got[0].covered);
}

TEST(AddressOk, HttpsWithAPathOrHttpEndingInAPortWithAPlainHost) {
  const std::pair<std::string, bool> cases[] = {
      {"https://play.example.org", true},
      {"https://play.example.org/session/7", true},
      {"https://play.example.org:8443", true},
      {"http://play.example.org:27025", true},
      {"http://[2001:db8::1]:27025", true},
      {"https://[2001:db8::1]/", true},
      {"http://play.example.org", false},             // no port
      {"http://play.example.org:27025/", false},      // a path after the port
      {"http://play.example.org:", false},
      {"http://play.example.org:27a", false},
      {"https://user@play.example.org", false},       // user information
      {"https://play example.org", false},            // a blank
      {"https://play.example.org/a b", false},
      {"https://", false},
      {"ftp://play.example.org", false},
      {"HTTPS://play.example.org", false},
      {"https://play_example.org", false},
      {"https://pl\xc3\xa4y.example.org", false},
      {"https://" + std::string(80, 'a'), true},
      {"https://" + std::string(81, 'a'), false},
      {"https://a.example.org/" + std::string(200 - 22, 'p'), true},  // 200 bytes
      {"https://a.example.org/" + std::string(201 - 22, 'p'), false},  // 201 bytes
  };
  for (const auto& [address, ok] : cases) EXPECT_EQ(client::address_ok(address), ok) << address;
}

TEST_F(ServerList, TextsAreCleanedAndNamesAndMessagesModerated) {
  // The inputs are json rather than strings so that a case can send a number, an array or an
  // object where a text belongs.
  struct Case {
    json name;
    json motd;
    json map;
    std::string want_name;
    std::string want_motd;
    std::string want_map;
    bool covered;
  };
  // Names are cut at 48 characters, messages and maps at 120. A refused name or message is
  // replaced as a whole and sets covered; the other one stays readable. The map is cut but not
  // moderated, which is why a web address passes there. A value of the wrong type reads as an
  // empty text and covers nothing.
  const Case cases[] = {
      {"Depot  \t Nord", "Hi", "Grundorf", "Depot Nord", "Hi", "Grundorf", false},
      {std::string(60, 'n'), std::string(130, 'm'), std::string(130, 'k'), std::string(48, 'n'),
       std::string(120, 'm'), std::string(120, 'k'), false},
      {"Depot\xe2\x80\x8b", "Hi", "", "[hidden]", "Hi", "", true},
      {"Depot", "see www.spam.example", "", "Depot", "[hidden]", "", true},
      {"shit depot", "Hi", "", "[hidden]", "Hi", "", true},
      {"Depot", "Hi", "https://maps.example.org/grundorf", "Depot", "Hi", "https://maps.example.org/grundorf", false},
      {7, json::array({"Hi"}), json::object(), "", "", "", false},
  };
  for (const Case& c : cases) {
    json server = listed_server(1);
    server["name"] = c.name;
    server["motd"] = c.motd;
    server["map"] = c.map;
    serve_one(server);
    const client::Entry e = only();
    EXPECT_EQ(e.name, c.want_name) << c.name;
    EXPECT_EQ(e.motd, c.want_motd) << c.name;
    EXPECT_EQ(e.map, c.want_map) << c.name;
    EXPECT_EQ(e.covered, c.covered) << c.name;
  }
  json server = listed_server(1);
  // The version has a limit of its own: 50 characters come back as 40.
  server["version"] = std::string(50, 'v');
  serve_one(server);
  EXPECT_EQ(only().version, std::string(40, 'v'));
}

TEST_F(ServerList, CountsAreNonNegativeIntegersCappedAt10000) {
  // The JSON type decides, not the value: 3.0 is a floating-point number and gives 0, as do 1e30,
  // "3" and true. 18446744073709551615 is the largest unsigned 64-bit integer; it must be capped
  // at 10000 and not wrap round to a negative number.
  const std::pair<json, std::uint32_t> cases[] = {
      {7, 7},     {0, 0},       {-1, 0},         {1.5, 0},  {3.0, 0}, {"3", 0},
      {true, 0},  {nullptr, 0}, {20000, 10000},  {10000, 10000},  {json::parse("18446744073709551615"), 10000},
      {json::parse("1e30"), 0},
  };
  for (const auto& [value, want] : cases) {
    json server = listed_server(1);
    server["players"] = value;
    server["max_players"] = value;
    serve_one(server);
    const client::Entry e = only();
    EXPECT_EQ(e.players, want) << value;
    EXPECT_EQ(e.max_players, want) << value;
  }
  // Called directly on an array, where looking up a key would make nlohmann::json throw; both
  // helpers must give their empty value instead.
  EXPECT_EQ(client::count(json::array({1}), "players"), 0u);
  EXPECT_EQ(client::text(json::array({"a"}), "name"), "");
}

TEST_F(ServerList, IconsAreShownOnlyWhenTheClassifierFindsThemFine) {
  // The length is given because the literal holds zero bytes; without it the string would end
  // after the first four.
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43\x00", 25);
  std::string large = png_icon(64, 64);
  // The header still says 64x64, so the byte count is the one limit this icon breaks.
  large.resize(mod::kIconBytes + 1, '\0');
  // The two scores lie on either side of the threshold: 0.34 is shown, 0.35 is not.
  const auto low = std::make_shared<StandInClassifier>(0.34F);
  const auto high = std::make_shared<StandInClassifier>(0.35F);
  struct Case {
    const char* what;
    std::shared_ptr<const mod::ImageClassifier> classifier;
    http::Route icon;
    bool shown;
  };
  const Case cases[] = {
      {"64x64 at 0.34", low, {.body = png_icon(64, 64)}, true},
      {"64x64 at 0.35", high, {.body = png_icon(64, 64)}, false},
      {"no classifier", nullptr, {.body = png_icon(64, 64)}, false},
      {"129x16", low, {.body = png_icon(129, 16)}, false},
      {"jpeg", low, {.body = jpeg}, false},
      {"one byte over", low, {.body = large}, false},
      {"10 MB", low, {.generated = 10u << 20}, false},
      {"10 MB without a length", low, {.generated = 10u << 20, .no_length = true}, false},
      {"header claiming 65535x65535", low, {.body = png_header(65535, 65535)}, false},
      {"404", low, {.status = 404, .body = "no"}, false},
  };
  for (const Case& c : cases) {
    // Replaces the classifier of the case before, also with null for the case that has none.
    mod::install_classifier(c.classifier);
    server_.route("/v1/servers/srv-1/icon.png", c.icon);
    serve_one(listed_server(1, true));
    const client::Entry e = only();
    EXPECT_EQ(e.icon.has_value(), c.shown) << c.what;
    // A shown icon is passed on as the bytes that were received, not encoded again.
    if (c.shown) EXPECT_EQ(*e.icon, png_icon(64, 64)) << c.what;
  }
}

TEST_F(ServerList, AtMost60IconsAreAskedForAndOnlyWhenAnnouncedAsTrue) {
  // A score of 0 lets each readable icon through, so a missing one was never asked for.
  mod::install_classifier(std::make_shared<StandInClassifier>(0.0F));
  json servers = json::array();
  for (int i = 0; i < 70; ++i) {
    servers.push_back(listed_server(i, true));
    server_.route(fmt::format("/v1/servers/srv-{}/icon.png", i), {.body = png_icon(16, 16)});
  }
  // Values that merely look true: a string and a number do not announce an icon.
  servers[0]["has_icon"] = "true";
  servers[1]["has_icon"] = 1;
  serve({{"servers", servers}});
  const auto got = entries();
  ASSERT_EQ(got.size(), 70u);
  // Entries 0 and 1 use up none of the 60 requests, so these go to entries 2 to 61 and entry 62 is
  // the first without. All 70 servers are listed all the same.
  EXPECT_EQ(icon_requests(), 60u);
  EXPECT_EQ(server_.count("/v1/servers/srv-0/icon.png"), 0u);
  EXPECT_EQ(server_.count("/v1/servers/srv-1/icon.png"), 0u);
  EXPECT_EQ(server_.count("/v1/servers/srv-61/icon.png"), 1u);
  EXPECT_EQ(server_.count("/v1/servers/srv-62/icon.png"), 0u);
  EXPECT_FALSE(got[0].icon);
  EXPECT_TRUE(got[61].icon);
  EXPECT_FALSE(got[62].icon);
}

TEST_F(ServerList, GoesDirectlyWhateverTheProxyVariablesSay) {
  http::RecordingProxy proxy;
  // Both spellings are set because HTTP libraries differ in which one they read.
  ruvo_testing::ScopedEnv vars[] = {{"http_proxy", proxy.address()}, {"HTTP_PROXY", proxy.address()},
                                    {"https_proxy", proxy.address()}, {"HTTPS_PROXY", proxy.address()},
                                    {"ALL_PROXY", proxy.address()},  {"all_proxy", proxy.address()}};
  serve_one(listed_server(1));
  EXPECT_EQ(entries().size(), 1u);
  // Both sides are checked: the request reached the endpoint, and the proxy saw nothing.
  EXPECT_EQ(server_.count("/v1/servers"), 1u);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(ServerList, BadShapesStayBoundedAndShowNoIcon) {
  mod::install_classifier(std::make_shared<StandInClassifier>(0.0F));
  json deep = "x";
  // Wraps the text in 200 arrays; json::array is spelled out so that the braces cannot be taken
  // for a copy.
  for (int i = 0; i < 200; ++i) deep = json::array({deep});
  json server = listed_server(1, true);
  server["name"] = deep;
  server["motd"] = json{{"text", deep}};
  server["players"] = deep;
  server["unknown"] = deep;
  // The array also holds a nested array, a null and a number, which must be skipped without losing
  // the valid server; only() checks that one entry is left.
  serve({{"servers", json::array({server, deep, nullptr, 5})}, {"more", deep}});
  // At four bytes a pixel the claimed size would need about 17 GB, so it has to be refused from
  // the header, before any decoding.
  server_.route("/v1/servers/srv-1/icon.png", {.body = png_header(65535, 65535)});
  const client::Entry e = only();
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(e.motd, "");
  EXPECT_EQ(e.players, 0u);
  EXPECT_FALSE(e.icon);
}

}  // namespace
