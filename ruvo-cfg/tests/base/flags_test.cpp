#include "ruvo_cfg/flags.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <thread>

#include "ruvo_cfg/env.hpp"
#include "ruvo_testing/env.hpp"

namespace {

using namespace ruvo_cfg::flags;
using ruvo_testing::ScopedEnv;

class Flags : public ::testing::Test {
 protected:
  void SetUp() override { reset_for_tests(); }
  void TearDown() override { reset_for_tests(); }
};

TEST_F(Flags, TableHoldsTheNineFlagsInDeclarationOrder) {
  const std::array<std::string_view, 9> names{"RUVO_CONTENT",     "RUVO_NO_BRIDGE",      "RUVO_NO_UPDATE",
                                              "RUVO_HEALTH_URL",  "RUVO_UPDATE_URL",     "RUVO_CLOUDFLARED",
                                              "RUVO_OLD_WORLD_GRID", "RUVO_CLOUDFLARED_OWN", "RUVO_ROOT"};
  ASSERT_EQ(all().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all()[i]->name, names[i]);
    EXPECT_FALSE(all()[i]->description.empty()) << names[i];
  }
  EXPECT_EQ(RUVO_CONTENT.default_text, "beside the game");
  EXPECT_EQ(RUVO_ROOT.default_text, "found");
  EXPECT_EQ(RUVO_CLOUDFLARED.default_text, "-");
  EXPECT_EQ(RUVO_CLOUDFLARED_OWN.codes, (std::array<std::uint8_t, 3>{1, 1, 0}));
  EXPECT_EQ(RUVO_NO_UPDATE.codes, (std::array<std::uint8_t, 3>{2, 1, 0}));
  EXPECT_EQ(RUVO_UPDATE_URL.codes, (std::array<std::uint8_t, 3>{4, 1, 2}));
}

TEST_F(Flags, SwitchIsOnWhenPresentWhateverItsValue) {
  for (std::optional<std::string> value : {std::optional<std::string>(""), std::optional<std::string>("0"),
                                           std::optional<std::string>("1"), std::optional<std::string>()}) {
    reset_for_tests();
    ScopedEnv set("RUVO_NO_UPDATE", value);
    EXPECT_EQ(RUVO_NO_UPDATE.os().has_value(), value.has_value()) << value.value_or("<unset>");
  }
}

TEST_F(Flags, ValueThatIsNotUtf8IsPresentAsBytesButAbsentAsText) {
  ScopedEnv set("RUVO_UPDATE_URL", std::string("file:///x\xFF.json"));
  ASSERT_TRUE(RUVO_UPDATE_URL.os());
  EXPECT_EQ(*RUVO_UPDATE_URL.os(), "file:///x\xFF.json");
  EXPECT_FALSE(RUVO_UPDATE_URL.var());
}

TEST_F(Flags, ValueIsFixedAtFirstReadUntilReset) {
  ScopedEnv first("RUVO_CLOUDFLARED", std::string("/opt/a"));
  EXPECT_EQ(RUVO_CLOUDFLARED.var(), "/opt/a");
  ScopedEnv second("RUVO_CLOUDFLARED", std::string("/opt/b"));
  EXPECT_EQ(RUVO_CLOUDFLARED.var(), "/opt/a");
  EXPECT_EQ(current_path(RUVO_CLOUDFLARED), std::filesystem::path("/opt/b"));
  reset_for_tests();
  EXPECT_EQ(RUVO_CLOUDFLARED.var(), "/opt/b");
}

// An empty path flag must not mean "the working folder".
TEST_F(Flags, EmptyPathValueCountsAsUnset) {
  ScopedEnv content("RUVO_CONTENT", std::string(""));
  ScopedEnv root("RUVO_ROOT", std::string(""));
  EXPECT_TRUE(RUVO_CONTENT.os());
  EXPECT_FALSE(RUVO_CONTENT.path());
  EXPECT_FALSE(current_path(RUVO_ROOT));
}

// A switch looked up at each use: present is set, even when empty.
TEST_F(Flags, IsSetNowSeesEveryChangeAndCountsEmptyAsSet) {
  ScopedEnv unset("RUVO_OLD_WORLD_GRID", std::nullopt);
  EXPECT_FALSE(is_set_now(RUVO_OLD_WORLD_GRID));
  {
    ScopedEnv empty("RUVO_OLD_WORLD_GRID", std::string(""));
    EXPECT_TRUE(is_set_now(RUVO_OLD_WORLD_GRID));
  }
  EXPECT_FALSE(is_set_now(RUVO_OLD_WORLD_GRID));
}

TEST_F(Flags, VariableFoundAbsentStaysAbsent) {
  ScopedEnv unset("RUVO_TEST_NEVER_SET", std::nullopt);
  EXPECT_FALSE(ruvo_cfg::env::var_os("RUVO_TEST_NEVER_SET"));
  ScopedEnv later("RUVO_TEST_NEVER_SET", std::string("now"));
  EXPECT_FALSE(ruvo_cfg::env::var_os("RUVO_TEST_NEVER_SET"));
  // Another thread has an empty table of its own and finds the shared record.
  std::optional<std::string> seen = std::string("x");
  std::thread([&] { seen = ruvo_cfg::env::var_os("RUVO_TEST_NEVER_SET"); }).join();
  EXPECT_FALSE(seen);
}

// The flag is read once per process: a fresh process is the only real proof.
TEST(FlagsProcess, LaterEnvironmentChangeIsNotSeen) {
  ScopedEnv set("RUVO_CONTENT", std::string("first"));
  FILE* out = ::popen(RUVO_FLAG_PROBE, "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out) != nullptr) text += buf;
  ASSERT_EQ(::pclose(out), 0);
  EXPECT_EQ(text, "first\nfirst\nchanged\n");
}

TEST(StressFlags, ThreadsReadingAnUnreadFlagAgree) {
  for (int round = 0; round < 50; ++round) {
    reset_for_tests();
    ScopedEnv set("RUVO_HEALTH_URL", "file:///h" + std::to_string(round));
    std::array<std::optional<std::string>, 8> seen;
    std::vector<std::thread> threads;
    for (auto& s : seen) {
      threads.emplace_back([&s] {
        auto v = RUVO_HEALTH_URL.var();
        if (v) s = std::string(*v);
      });
    }
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "file:///h" + std::to_string(round));
  }
  reset_for_tests();
}

}  // namespace
