// The add-on list: the document's and the entries' checks, homepages, the
// pictures verified and inlined, and the command against a local server.
#include <gtest/gtest.h>

#include <map>

#include "api_home.hpp"
#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_launcher_api/addons.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/http_server.hpp"

namespace {

namespace addons = ruvo_launcher_api::addons;
using nlohmann::json;
using ruvo_testing::http::sha256_hex;

// Fourteen bytes in all: the eight-byte PNG signature and six bytes that are no picture data. That
// is enough to pass as a PNG here, so the picture tests need no real image.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
const std::string kSvg = "<svg xmlns='http://www.w3.org/2000/svg'/>";

// The baseline the tests vary: an entry with the required keys and none of the optional ones. A
// test changes one thing in it, so the change alone explains the result.
json good_addon(const std::string& id = "bus-pack") {
  return {{"id", id},
          {"name", "Bus pack"},
          {"author", "Ana"},
          {"description", "Buses."},
          {"homepage", "https://example.org/bus-pack"}};
}

// A scripted download: addresses to bodies; anything else fails.
struct Served {
  // Read when the function from fetch() is called, not when it is made, because the lambda
  // captures `this`. Bodies added later are therefore seen, and the Served object must outlive the
  // function. A body of exactly `limit` bytes is still delivered.
  std::map<std::string, std::string> bodies;
  addons::Fetch fetch() const {
    return [this](const std::string& address, std::uint64_t limit) -> ruvo_cfg::Result<std::string> {
      const auto it = bodies.find(address);
      if (it == bodies.end()) return ruvo_cfg::fail("HTTP 404");
      if (it->second.size() > limit) return ruvo_cfg::fail(address + ": larger than expected");
      return it->second;
    };
  }
  ruvo_launcher_api::Answer<json> list(const std::string& document) {
    bodies["L"] = document;
    return addons::list_from("L", "P", fetch());
  }
};

// The key "other" is in every list built here, so each passing test also shows that an unknown key
// beside `addons` does no harm. An unknown key inside an entry does: see the "extra" cases.
std::string with(const std::vector<json>& entries, int version = 1) {
  return json{{"version", version}, {"addons", entries}, {"other", "ignored"}}.dump();
}

// The ids answered for one entry changed by `change`, or the error.
std::string kept(const std::function<void(json&)>& change) {
  json entry = good_addon();
  change(entry);
  Served s;
  const auto answer = s.list(with({entry}));
  if (!answer) return "error: " + answer.error();
  // The list held one entry, so an empty answer means that this entry was dropped. A failure of
  // the whole list gives a third result and cannot pass for "left out".
  return answer->empty() ? "left out" : "kept";
}

TEST(AddonList, Documents) {
  Served s;
  // One version above the current one refuses the whole list, although its entry is good. Version
  // 0 on the next check is read as usual, so only newer versions are turned away.
  EXPECT_EQ(s.list(with({good_addon()}, 2)).error(),
            "the add-on list is newer than this launcher: update Kelvara to see it");
  // The fallback is a null value, whose size is 0, so a failed answer shows up as a mismatch with
  // 1.
  EXPECT_EQ(s.list(with({good_addon()}, 0)).value_or(json()).size(), 1u);
  EXPECT_EQ(s.list(R"({"addons": []})").error(), "the add-on list does not read: missing field `version`");
  EXPECT_EQ(s.list(R"({"version": 1})").error(), "the add-on list does not read: missing field `addons`");
  // A parsed JSON object cannot hold the same key twice, so the repetition has to be noticed while
  // the text is being read.
  EXPECT_EQ(s.list(R"({"version": 1, "version": 1, "addons": []})").error(),
            "the add-on list does not read: duplicate field `version`");
  // A hundred thousand nested arrays must end in an ordinary error and not exhaust the stack. Only
  // the start of the message is compared, because the reason after it is left open.
  EXPECT_EQ(s.list(std::string(100000, '[')).error().rfind("the add-on list does not read: ", 0), 0u);
  // The fallback is null and not an empty array; otherwise a failed read would look the same as
  // the empty list expected here.
  EXPECT_EQ(s.list(" {\"version\": 1, \"addons\": []} \n").value_or(json(nullptr)), json::array());
  // An error of the download is passed on as it is, without the "does not read" prefix that marks
  // a bad document.
  EXPECT_EQ(addons::list_from("missing", "P", s.fetch()).error(), "HTTP 404");
  // Bytes that are not UTF-8 inside a text read with replacement characters.
  json bad = good_addon();
  // A placeholder, because dump() throws on a string that is not valid UTF-8. The two bytes are
  // put in after the text has been made; neither can occur in UTF-8, so each becomes its own
  // U+FFFD, six bytes together.
  bad["description"] = "@@";
  std::string text = with({bad});
  text.replace(text.find("@@"), 2, "\xff\xfe");
  const auto answer = s.list(text);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0]["description"], "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(AddonList, AnEntryWithoutOptionalKeysIsAnsweredInItsForm) {
  Served s;
  const auto answer = s.list(with({good_addon()}));
  ASSERT_TRUE(answer);
  // Compared as a whole, so a key too many fails as well. Missing tags become an empty array and a
  // missing icon becomes null, while missing translations add no key.
  EXPECT_EQ(*answer, json::array({{{"author", "Ana"},
                                   {"description", "Buses."},
                                   {"homepage", "https://example.org/bus-pack"},
                                   {"icon", nullptr},
                                   {"id", "bus-pack"},
                                   {"name", "Bus pack"},
                                   {"tags", json::array()}}}));
  json full = good_addon();
  full["translations"] = {{"pt-br", "Onibus."}, {"de", "Busse."}};
  full["tags"] = {"bus", "city"};
  // Null is accepted for the icon and means the same as no icon. For `tags` and `translations` it
  // makes the entry invalid, as the entry checks show.
  full["icon"] = nullptr;
  const auto again = s.list(with({full}));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0]["translations"], (json{{"de", "Busse."}, {"pt-br", "Onibus."}}));
  EXPECT_EQ((*again)[0]["tags"], json::array({"bus", "city"}));
}

TEST(AddonList, EntryChecks) {
  // The returned function copies the key and the value, since it runs long after this call has
  // ended.
  const auto set = [](std::string key, json value) { return [=](json& e) { e[key] = value; }; };
  const json icon = {{"file", "icon.png"}, {"size", 10}, {"sha256", std::string(64, 'a')}};
  // Starts from a valid icon and changes or adds one key. No picture is served in these cases, so
  // "kept" also shows that a failed picture download does not cost the entry its place.
  const auto set_icon = [&](std::string key, json value) {
    return [=](json& e) {
      e["icon"] = icon;
      e["icon"][key] = value;
    };
  };
  // Most limits are tested from both sides: an id of 40 characters stays and one of 41 goes, a
  // description of 200 stays and one of 201 goes, five tags stay and six go. When a limit changes,
  // both of its rows have to move.
  const struct {
    std::function<void(json&)> change;
    std::string expected;
  } cases[] = {
      {set("extra", 1), "left out"},
      {set_icon("extra", 1), "left out"},
      {[](json& e) { e.erase("homepage"); }, "left out"},
      {set("tags", nullptr), "left out"},
      {set("translations", nullptr), "left out"},
      {set("tags", json::array({1})), "left out"},
      {set("name", 5), "left out"},
      {set("id", std::string(40, 'a')), "kept"},
      {set("id", std::string(41, 'a')), "left out"},
      {set("id", "Bus"), "left out"},
      {set("id", ""), "left out"},
      {set("name", "   "), "left out"},
      {set("name", std::string(40, 'n')), "kept"},
      {set("author", std::string(41, 'n')), "left out"},
      {set("description", std::string(200, 'd')), "kept"},
      {set("description", std::string(201, 'd')), "left out"},
      {set("translations", {{"pt-br", "ok"}}), "kept"},
      {set("translations", {{"PT", "ok"}}), "left out"},
      {set("translations", {{"abcdefghi", "ok"}}), "left out"},
      {set("translations", {{"de", std::string(201, 'd')}}), "left out"},
      {set_icon("file", "icon.svg"), "kept"},
      {set_icon("file", "ICON.PNG"), "left out"},
      {set_icon("file", "logo.png"), "left out"},
      {set_icon("sha256", std::string(64, 'A')), "left out"},
      {set_icon("size", 10000), "kept"},
      {set_icon("size", 10001), "left out"},
      {set_icon("size", -1), "left out"},
      {set("tags", json::array({"a", "b", "c", "d", "e"})), "kept"},
      {set("tags", json::array({"a", "b", "c", "d", "e", "f"})), "left out"},
      {set("tags", json::array({std::string(21, 't')})), "left out"},
      {set("tags", json::array({"Bus"})), "left out"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(kept(cases[i].change), cases[i].expected) << "case " << i;

  // A repeated key makes the entry unreadable; the rest of the list stays.
  Served s;
  // Written by hand because a json object cannot carry `id` twice. A repeated key in the document
  // itself fails the whole list; inside an entry it costs only that entry, so the good one after
  // it is the one counted.
  const std::string twice = R"({"version": 1, "addons": [{"id": "a1", "id": "a1", "name": "n", "author": "a",)"
                            R"( "description": "d", "homepage": "https://example.org"}, )" +
                            good_addon().dump() + "]}";
  EXPECT_EQ(s.list(twice).value_or(json()).size(), 1u);
}

TEST(AddonList, Homepages) {
  // An explicit port passes only as 443, and the scheme must be in lower case. "0x7f.1" is another
  // spelling of an IPv4 address. The bytes c2 a0 and c2 85 are a no-break space and a control
  // character. The last two rows test the length: the address before the padding has 20
  // characters, so 180 more make 200, which passes, and 181 make 201, which does not.
  const struct {
    std::string address;
    bool ok;
  } cases[] = {
      {"https://example.org/some/path?x=1#top", true},
      {"https://example.org:443/", true},
      {"https://a.b", true},
      {"http://example.org/", false},
      {"HTTPS://example.org/", false},
      {"https://user@example.org/", false},
      {"https://user:pw@example.org/", false},
      {"https://example.org:8443/", false},
      {"https://192.168.1.2/", false},
      {"https://0x7f.1/", false},
      {"https://[::1]/", false},
      {"https://localhost/", false},
      {"https://shop.localhost/", false},
      {"https://intranet/", false},
      {"https://example.org./", false},
      {"https://exa mple.org/", false},
      {"https://example.org/\xc2\xa0", false},
      {"https://example.org/\xc2\x85", false},
      {"https://example.org/<", false},
      {"https://example.org/{x}", false},
      {"https://example.org/" + std::string(181, 'p'), false},
      {"https://example.org/" + std::string(180, 'p'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(addons::homepage_ok(c.address), c.ok) << c.address;
}

TEST(AddonList, PicturesAreVerifiedAndInlined) {
  Served s;
  // The hash is taken from `bytes`, while the size is given separately and the served body is set
  // elsewhere. Each of the three can thus be made to disagree on its own.
  const auto entry = [](const std::string& id, const std::string& file, const std::string& bytes, std::uint64_t size) {
    json e = good_addon(id);
    e["icon"] = {{"file", file}, {"size", size}, {"sha256", sha256_hex(bytes)}};
    return e;
  };
  // Size and hash match, so this is inlined although it is no SVG: the contents of an .svg file
  // are not examined, whereas a PNG must begin with its signature.
  const std::string svg_any = "not really svg";
  s.bodies["P/png/icon.png"] = kPng;
  s.bodies["P/svg/icon.svg"] = svg_any;
  // Thirteen bytes are served where the entry promises fourteen.
  s.bodies["P/short/icon.png"] = kPng.substr(0, kPng.size() - 1);
  // The right length, but the entry carries the hash of other bytes, so only the hash can reject
  // it.
  s.bodies["P/wrong/icon.png"] = kPng;
  // Eleven bytes whose size and hash both agree with the entry; only the missing PNG signature is
  // wrong.
  s.bodies["P/nosig/icon.png"] = "pixels only";
  const auto answer = s.list(with({entry("png", "icon.png", kPng, kPng.size()),
                                   entry("svg", "icon.svg", svg_any, svg_any.size()),
                                   entry("short", "icon.png", kPng, kPng.size()),
                                   entry("wrong", "icon.png", kPng + "x", kPng.size()),
                                   entry("nosig", "icon.png", "pixels only", 11),
                                   entry("missing", "icon.svg", kSvg, kSvg.size()),
                                   entry("png", "icon.svg", kSvg, kSvg.size())}));
  ASSERT_TRUE(answer);
  // Seven entries went in. The last repeats the id "png" and is dropped, and the first one keeps
  // its place and its picture.
  ASSERT_EQ(answer->size(), 6u) << "the second entry of an id is left out";
  EXPECT_EQ((*answer)[0]["icon"], "data:image/png;base64,iVBORw0KGgpwaXhlbHM=");
  EXPECT_EQ((*answer)[1]["icon"], "data:image/svg+xml;base64,bm90IHJlYWxseSBzdmc=");
  // A picture that fails a check or cannot be fetched leaves the icon null; the entry itself
  // stays, in its original position.
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ((*answer)[i]["icon"], nullptr) << (*answer)[i]["id"];
  EXPECT_EQ((*answer)[5]["id"], "missing");
}

TEST(AddonList, AListWhoseEntriesAllFailIsEmpty) {
  json a = good_addon();
  a["homepage"] = "http://example.org";
  Served s;
  // A number and an array in place of entries are skipped like an entry with a bad homepage. The
  // answer is then an empty list and not an error.
  EXPECT_EQ(s.list(with({a, json(5), json::array()})).value_or(json(nullptr)), json::array());
}

class AddonCommand : public ApiHome {
 protected:
  void SetUp() override {
    // The base class comes first, then the endpoints and the proxy are reset, so that the command
    // takes both from this test's own files and environment.
    ApiHome::SetUp();
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }
  void TearDown() override {
    // The endpoints of a test name a local server that ends with it, so they must not carry over
    // to the next test.
    ruvo_cfg::endpoints::reset_for_tests();
    ApiHome::TearDown();
  }
  // Proxy variables of the machine running the tests would send the requests for the local server
  // elsewhere. Both spellings are cleared for as long as the fixture lives.
  ruvo_testing::ScopedEnv p0_{"HTTPS_PROXY", std::nullopt}, p1_{"https_proxy", std::nullopt},
      p2_{"ALL_PROXY", std::nullopt}, p3_{"all_proxy", std::nullopt}, p4_{"HTTP_PROXY", std::nullopt},
      p5_{"http_proxy", std::nullopt};
};

TEST_F(AddonCommand, FetchesTheListAndItsPicturesFromTheServer) {
  ruvo_testing::http::Server server;
  ruvo_testing::write_file(data() / "endpoints.json",
                           json{{"addons", server.url("/addons.json")}, {"addon_pictures", server.url("/addons")}}.dump());
  json one = good_addon("one");
  one["icon"] = {{"file", "icon.png"}, {"size", kPng.size()}, {"sha256", sha256_hex(kPng)}};
  json two = good_addon("two");
  two["icon"] = {{"file", "icon.svg"}, {"size", kSvg.size()}, {"sha256", sha256_hex(kSvg)}};
  server.route("/addons.json", {.body = with({one, two})});
  server.route("/addons/one/icon.png", {.body = kPng});
  // The delay makes the second picture arrive late; the command still has to wait for it and
  // attach it to the right entry.
  server.route("/addons/two/icon.svg", {.body = kSvg, .delay = std::chrono::milliseconds(50)});
  const json list = ok("addons");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["icon"], "data:image/png;base64,iVBORw0KGgpwaXhlbHM=");
  EXPECT_EQ(list[1]["icon"].get<std::string>().rfind("data:image/svg+xml;base64,", 0), 0u);
  EXPECT_EQ(server.count("/addons.json"), 1u);
  // Nothing is kept: the next call asks again.
  ok("addons");
  EXPECT_EQ(server.count("/addons.json"), 2u);

  // One byte more than 1 MiB, that is 1048577 bytes. Too large a list is an error of the whole
  // command, and the message names the address.
  server.route("/addons.json", {.generated = (1u << 20) + 1});
  EXPECT_EQ(error("addons"), server.url("/addons.json") + ": larger than expected");
  // The entry states 10000 bytes, the largest size the entry checks allow, and the server sends
  // one more. The entry stays valid and loses only its picture.
  server.route("/addons/one/icon.png", {.generated = 10001});
  one["icon"]["size"] = 10000;
  server.route("/addons.json", {.body = with({one})});
  EXPECT_EQ(ok("addons")[0]["icon"], nullptr);
}

}  // namespace
