#include "ruvo_cfg/endpoints.hpp"

#include <gtest/gtest.h>

#include "ruvo_cfg/flags.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

namespace ep = ruvo_cfg::endpoints;
using ruvo_testing::ScopedEnv;

class EndpointTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ep::reset_for_tests();
    ruvo_cfg::flags::reset_for_tests();
  }
  void TearDown() override {
    ep::reset_for_tests();
    ruvo_cfg::flags::reset_for_tests();
  }
  ruvo_testing::TempDir home_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_update_{"RUVO_UPDATE_URL", std::nullopt};
  ScopedEnv env_health_{"RUVO_HEALTH_URL", std::nullopt};
};

TEST(EndpointAddresses, CodeComesOnlyFromHttpsOrThisMachine) {
  const struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"https://api.example.org/repos/a/b", true},
      {"HTTPS://Example.org:443/x?y#z", true},
      {"https://[2001:db8::1]/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.9.8.7", true},
      {"http://localhost:1/", true},
      {"http://[::1]:9/", true},
      {"http://example.org/x", false},
      {"http://127.0.0.1.example.org/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://0x7f.0.0.1/", false},
      {"https://user:secret@example.org/", false},
      {"https://example.org\\@evil/", false},
      {"https://exa mple.org/", false},
      {"https://", false},
      {"https://example.org:99999/", false},
      {"file:///etc/passwd", false},
      {"ftp://127.0.0.1/", false},
      {"example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ep::code_address_ok(c.address), c.ok) << c.address;
}

TEST(EndpointFile, MembersAreCheckedOneByOne) {
  std::vector<std::string> complaints;
  const auto table = ep::parse(R"({
      "release_api": "http://127.0.0.1:4000/api/",
      "server_list": "http://servers.example.org",
      "pubsub_base": "https://user:pw@pubsub.example.org",
      "web_host": "Code.Example.ORG",
      "official_topic": "topic with blanks",
      "official_key": "AB00000000000000000000000000000000000000000000000000000000000000",
      "quick_tunnel_domain": "tunnels..example",
      "web_site": "https://site.example.org/",
      "discord_app_id": "12a",
      "discord_invite": 5,
      "tunnel_release": "2027.1.1",
      "colour": "blue"
    })",
                           complaints);
  EXPECT_EQ(table.release_api, "http://127.0.0.1:4000/api") << "a loopback base, trailing slash dropped";
  EXPECT_EQ(table.web_host, "code.example.org");
  EXPECT_EQ(table.web_site, "https://site.example.org");
  EXPECT_EQ(table.official_key, std::string("ab") + std::string(62, '0'));
  const ep::Endpoints& b = ep::builtin();
  EXPECT_EQ(table.server_list, b.server_list);
  EXPECT_EQ(table.pubsub_base, b.pubsub_base);
  EXPECT_EQ(table.official_topic, b.official_topic);
  EXPECT_EQ(table.quick_tunnel_domain, b.quick_tunnel_domain);
  EXPECT_EQ(table.discord_app_id, b.discord_app_id);
  EXPECT_EQ(table.discord_invite, b.discord_invite);
  EXPECT_EQ(table.tunnel_release, b.tunnel_release) << "a tag without its digest";
  EXPECT_EQ(table.tunnel_sha256, b.tunnel_sha256);
  ASSERT_EQ(complaints.size(), 8u);
  for (const std::string& c : complaints) EXPECT_EQ(c.find("pw@"), std::string::npos) << "values stay out: " << c;
  EXPECT_NE(complaints.back().find("colour"), std::string::npos);

  complaints.clear();
  const std::string digest(64, 'E');
  const auto pinned = ep::parse(R"({"tunnel_release": "2027.1.1", "tunnel_sha256": ")" + digest + R"("})", complaints);
  EXPECT_TRUE(complaints.empty());
  EXPECT_EQ(pinned.tunnel_release, "2027.1.1");
  EXPECT_EQ(pinned.tunnel_sha256, std::string(64, 'e'));

  // Nesting past the shared reader's limit reads as no object at all.
  const std::string deep = "{\"server_list\": \"https://x.example.org\", \"n\": " + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  for (const std::string broken : {"", "{", "[1]", "\"text\"", "{\"a\":1,}", deep.c_str()}) {
    complaints.clear();
    EXPECT_EQ(ep::parse(broken, complaints), ep::builtin()) << broken.substr(0, 40);
    EXPECT_EQ(complaints.size(), 1u) << broken.substr(0, 40);
  }
}

TEST_F(EndpointTable, TheFileIsReadOnceAndAMalformedOneLeavesTheDefaults) {
  EXPECT_EQ(*ep::current(), ep::builtin()) << "no file";
  const auto file = *ep::file_path();
  EXPECT_EQ(file, home_.path() / ".kelvara" / "endpoints.json");
  ruvo_testing::write_file(file, R"({"server_list": "https://list.example.org/"})");
  EXPECT_EQ(ep::current()->server_list, ep::builtin().server_list) << "read once";
  ep::reset_for_tests();
  EXPECT_EQ(ep::current()->server_list, "https://list.example.org");
  ruvo_testing::write_file(file, R"({"server_list": "https://other.example.org/")");
  EXPECT_EQ(ep::current()->server_list, "https://list.example.org") << "still the first read";

  ep::reset_for_tests();
  ruvo_testing::LogCapture log;
  EXPECT_EQ(*ep::current(), ep::builtin());
  EXPECT_TRUE(log.contains("network: endpoints.json: not a JSON object")) << testing::PrintToString(log.texts());

  // A folder where the file belongs cannot be read: defaults, said once.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  ep::reset_for_tests();
  ruvo_testing::LogCapture folder_log;
  EXPECT_EQ(*ep::current(), ep::builtin());
  EXPECT_TRUE(folder_log.contains("network: endpoints.json could not be read"));
}

TEST_F(EndpointTable, TheUpdateAndHealthVariablesStillWin) {
  ruvo_testing::write_file(*ep::file_path(), R"({"release_api": "https://api.example.org/r",
                                             "broken_list": "https://raw.example.org/health.json"})");
  EXPECT_EQ(ep::release_check_address(), "https://api.example.org/r/releases/latest");
  EXPECT_EQ(ep::broken_list_address(), "https://raw.example.org/health.json");
  {
    ScopedEnv update("RUVO_UPDATE_URL", "file:///tmp/release.json");
    ScopedEnv health("RUVO_HEALTH_URL", "");
    ruvo_cfg::flags::reset_for_tests();
    EXPECT_EQ(ep::release_check_address(), "file:///tmp/release.json");
    EXPECT_EQ(ep::broken_list_address(), "") << "set to nothing still counts";
  }
  ep::Endpoints t = ep::builtin();
  t.tunnel_host = "http://127.0.0.1:9";
  EXPECT_EQ(ep::tunnel_download_address(t, "cloudflared-linux-amd64"),
            "http://127.0.0.1:9/cloudflare/cloudflared/releases/download/" + t.tunnel_release +
                "/cloudflared-linux-amd64");
}

}  // namespace
