// A test's own home with endpoints.json pointing the pub/sub service at a local
// server, no proxy variables and no bridge flag; what the network code read
// once per process is forgotten after each test.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_cfg/flags.hpp"
#include "ruvo_platform/proxy.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/http_server.hpp"

namespace net_test {

using ruvo_testing::ScopedEnv;

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override { endpoints(""); }
  void TearDown() override {
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }

  // endpoints.json with the pub/sub base at `pubsub_` and more members.
  void endpoints(const std::string& more) {
    ruvo_testing::write_file(home_ / ".kelvara" / "endpoints.json",
                             fmt::format(R"({{"pubsub_base": "{}", "official_topic": "kelvara-official-test"{}}})",
                                         pubsub_.url(""), more));
    ruvo_cfg::endpoints::reset_for_tests();
    ruvo_platform::proxy::reset_for_tests();
  }

  ruvo_testing::TempDir home_;
  ScopedEnv env_home_{"HOME", home_.path().string()};
  ScopedEnv env_profile_{"USERPROFILE", std::nullopt};
  ScopedEnv env_bridge_{"RUVO_NO_BRIDGE", std::nullopt};
  ScopedEnv p0_{"HTTPS_PROXY", std::nullopt}, p1_{"https_proxy", std::nullopt}, p2_{"ALL_PROXY", std::nullopt},
      p3_{"all_proxy", std::nullopt}, p4_{"HTTP_PROXY", std::nullopt}, p5_{"http_proxy", std::nullopt};
  ruvo_testing::http::Server pubsub_;
};

}  // namespace net_test
