#include "ruvo_platform/proxy.hpp"

#include <gtest/gtest.h>

#include "proxy_env.hpp"
#include "ruvo_testing/log_capture.hpp"

namespace {

using namespace ruvo_platform;
using Values = std::array<std::optional<std::string>, 6>;

// The six variables in their order (HTTPS_PROXY, https_proxy, ALL_PROXY,
// all_proxy, HTTP_PROXY, http_proxy); null: unset.
Values vars(const char* a = nullptr, const char* b = nullptr, const char* c = nullptr, const char* d = nullptr,
            const char* e = nullptr, const char* f = nullptr) {
  Values out;
  const char* given[] = {a, b, c, d, e, f};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (given[i] != nullptr) out[i] = given[i];
  }
  return out;
}

TEST(SystemProxy, TheFirstUsableVariableWinsAndGetsASchemeWhenItHasNone) {
  const struct {
    const char* what;
    Values values;
    std::optional<std::string> proxy;
  } cases[] = {
      {"nothing set", vars(), std::nullopt},
      {"blank HTTPS_PROXY, bare http_proxy", vars("  \t ", {}, {}, {}, {}, "proxy.lan:3128"), "http://proxy.lan:3128"},
      {"ALL_PROXY before HTTP_PROXY", vars({}, {}, "all:1", {}, "http:2"), "http://all:1"},
      {"https_proxy before both", vars({}, "lower:3", "all:1", {}, "http:2"), "http://lower:3"},
      {"a scheme is kept", vars("socks5h://s:1080"), "socks5h://s:1080"},
      {"anything before :// counts as a scheme", vars("my_proxy://s:1"), "my_proxy://s:1"},
      {"trimmed at both ends", vars("  http://h:1 \n"), "http://h:1"},
      {"not UTF-8 is skipped", vars("\xff\xfe", {}, {}, {}, {}, "h:2"), "http://h:2"},
      {"only blanks everywhere", vars(" ", " ", " ", " ", " ", " "), std::nullopt},
  };
  for (const auto& c : cases) {
    ProxyEnv env(c.values);
    EXPECT_EQ(proxy::system_proxy(), c.proxy) << c.what;
  }

  // The order of all six: each one wins once those before it are gone.
  Values all{"v0:1", "v1:1", "v2:1", "v3:1", "v4:1", "v5:1"};
  for (std::size_t first = 0; first < all.size(); ++first) {
    ProxyEnv env(all);
    EXPECT_EQ(proxy::from_env(), "v" + std::to_string(first) + ":1");
    all[first].reset();
  }
}

TEST(SystemProxy, IsFoundOnceAndSaidOnce) {
  ProxyEnv env(only_http_proxy("user:secret@proxy.lan:3128"));
  ruvo_testing::LogCapture log;
  EXPECT_EQ(proxy::system_proxy(), "http://user:secret@proxy.lan:3128");
  {
    ruvo_testing::ScopedEnv changed("http_proxy", "other:1");
    EXPECT_EQ(proxy::system_proxy(), "http://user:secret@proxy.lan:3128") << "the environment is not looked at again";
    EXPECT_EQ(proxy::system_route().address(), "http://user:secret@proxy.lan:3128");
  }
  EXPECT_EQ(log.texts(), std::vector<std::string>{"network: through the proxy http://***@proxy.lan:3128"});
}

TEST(SystemProxy, AnAddressTheClientRefusesMeansDirect) {
  for (const char* refused : {"ftp://proxy.lan:21", "http://", "gopher://[zz]:1"}) {
    ProxyEnv env(only_http_proxy(refused));
    ruvo_testing::LogCapture log;
    EXPECT_EQ(proxy::system_proxy(), refused) << "still found";
    EXPECT_FALSE(proxy::system_route().address()) << refused;
    EXPECT_FALSE(proxy::for_caller(proxy::Caller::updater).address());
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(log.texts()[0].starts_with("network: the proxy ")) << log.texts()[0];
    EXPECT_NE(log.texts()[0].find("cannot be used: "), std::string::npos);
  }
}

TEST(SystemProxy, EachCallerHasItsRoute) {
  ProxyEnv env(only_http_proxy("proxy.lan:3128"));
  using proxy::Caller;
  for (Caller c : {Caller::updater, Caller::plugin_catalog, Caller::pubsub_topics, Caller::tunnel_download}) {
    EXPECT_EQ(proxy::for_caller(c).address(), "http://proxy.lan:3128");
  }
  for (Caller c : {Caller::host_status, Caller::server_list}) EXPECT_FALSE(proxy::for_caller(c).address());
}

TEST(Redact, CredentialsAndPathsNeverShow) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://user:pass@proxy.lan:3128/path?q#f", "http://***@proxy.lan:3128"},
      {"socks5://u@h:1", "socks5://***@h:1"},
      {"http://proxy.lan:3128/some/path", "http://proxy.lan:3128"},
      {"proxy.lan:3128", "proxy.lan:3128"},
      {"user:pw@proxy.lan:8080", "***@proxy.lan:8080"},
      {"", ""},
      {"   ", ""},
      {"  http://a:b@h:1  ", "http://***@h:1"},
      {"http://proxy.lan/p@th", "http://***"},
      {"proxy.lan/p@th", "***"},
      {"http://a@b@host:1", "http://***@host:1"},
      {"my_proxy://user:pw@h:1", "***"},  // no scheme: the authority ends at the first "/", the "@" lies beyond
      {"http://host?x=@", "http://***"},
      {"h://#@", "h://***"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy::redact(c.in), c.out) << c.in;
}

}  // namespace
