// Large documents must parse in linear time (CTest's time limit would stop a
// quadratic check) and still raise every issue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/infra.hpp"

using ruvo_transit::Issue;

TEST(TransitBigInput, TwoHundredThousandSwitchesSharingIds) {
  constexpr int kSwitches = 200000;
  constexpr int kIds = 1000;
  std::string text;
  for (int i = 0; i < kSwitches; ++i) {
    // Every thousandth switch repeats an id, alternately upper- and lower-cased.
    const int id = i % kIds;
    text += "[switch]\nid ";
    text += (i / kIds) % 2 ? "SW" : "sw";
    text += std::to_string(id);
    text += "\nmodes tram\nkind double_slip\npos 1250.5 -3400.25 12.0625\ndiverging_path 1 2 3\nbranches 3\n\n";
  }
  ASSERT_GT(text.size(), 20U << 20);
  std::vector<Issue> issues;
  const auto s = ruvo_transit::infra::Switches::parse(text, "switches.cfg", issues);
  ASSERT_EQ(s.switches.size(), std::size_t(kSwitches));
  ASSERT_EQ(issues.size(), std::size_t(kSwitches - kIds));
  EXPECT_EQ(issues.front().message, "switch id SW0 is used twice");
  EXPECT_EQ(issues.front().line, std::size_t(kIds) * 8 + 1);
  EXPECT_EQ(issues.back().message, "switch id SW999 is used twice");
}

TEST(TransitBigInput, AMillionHeaderLines) {
  constexpr std::size_t kHeaders = 1000000;
  std::string text;
  for (std::size_t i = 0; i < kHeaders; ++i) text += "[track]\n";
  std::vector<Issue> issues;
  const auto n = ruvo_transit::infra::Network::parse(text, "network.cfg", issues);
  EXPECT_EQ(n.rules.size(), kHeaders);
  ASSERT_EQ(issues.size(), kHeaders);
  EXPECT_EQ(issues.back().line, kHeaders);
}

TEST(TransitBigInput, TenMegabyteLines) {
  const std::string words = [] {
    std::string w;
    while (w.size() < (10U << 20)) w += "ab/ 1,5 #c //d ";
    return w;
  }();
  ruvo_transit::Issues issues("routes.cfg");
  const auto blocks = ruvo_transit::doc::parse("[x" + words + "\n[route] " + words + "\nname " + words + "\n", issues);
  ASSERT_EQ(blocks.size(), 1U);
  ASSERT_EQ(blocks[0].entries.size(), 1U);
  // The value ends before the first " //" of the line.
  EXPECT_EQ(blocks[0].entries[0].value, "ab/ 1,5 #c");
  ASSERT_EQ(issues.issues.size(), 2U);
  EXPECT_EQ(issues.issues[0].message, "a block name is missing its ]");
  EXPECT_EQ(issues.issues[1].message.size(), std::string("text after the block name is ignored: ").size() + words.size() - 1);

  const auto long_value = ruvo_transit::doc::parse("[x]\nnext " + std::string(10U << 20, 'b') + ",c\n", issues);
  EXPECT_EQ(long_value[0].list("next", false).size(), 2U);
  EXPECT_EQ(long_value[0].vec3("next"), std::nullopt);
}
