// Large documents must parse in linear time (CTest's time limit would stop a
// quadratic check) and still raise every issue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo_transit/doc.hpp"
#include "ruvo_transit/infra.hpp"
#include "ruvo_transit/routes.hpp"
#include "ruvo_transit/stations.hpp"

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

TEST(TransitBigInput, FiftyThousandStationsSharingIds) {
  constexpr int kStations = 50000;
  constexpr int kIds = 1000;
  std::string text;
  for (int i = 0; i < kStations; ++i) {
    // Every thousandth station repeats an id, alternately upper- and lower-cased;
    // each names a hub found at the far end of the file, and has two platforms "1".
    text += "[station]\nid ";
    text += (i / kIds) % 2 ? "ST" : "st";
    text += std::to_string(i % kIds);
    text += "\nhub st" + std::to_string(kIds - 1) + ", missing\n[platform]\n[platform]\n";
  }
  std::vector<Issue> issues;
  const auto s = ruvo_transit::stations::Stations::parse(text, "stations.cfg", issues);
  ASSERT_EQ(s.stations.size(), std::size_t(kStations));
  // Per station one platform repeated, per repeated id one error, per station one missing hub.
  ASSERT_EQ(issues.size(), std::size_t(kStations + (kStations - kIds) + kStations));
  EXPECT_EQ(issues[1].message, "station st1: platform 1 is used twice");
  EXPECT_EQ(issues[kIds].message, "station id ST0 is used twice");
  EXPECT_EQ(issues.back().message, "station ST999: hub missing is not a station of this file");
  EXPECT_EQ(s.get("St999"), &s.stations[kIds - 1]);
}

TEST(TransitBigInput, ManyServicesTripsAndSkippedStations) {
  constexpr int kServices = 100000;
  std::string text = "[route]\nid R\n[segment]\nid long\nfrom A\nto Z\n";
  std::string via = "via ";
  std::string skip = "skip ";
  for (int i = 0; i < kServices; ++i) {
    via += "v" + std::to_string(i) + ",";
    skip += "V" + std::to_string(i) + ";";
  }
  text += via + "\n" + skip + "\n";
  for (int i = 0; i < kServices; ++i) text += "[service]\nid s" + std::to_string(i) + "\nsegments long\n";
  // Each [trip] names a service far from the start of the list.
  for (int i = 0; i < kServices; ++i) text += "[trip]\nservice S" + std::to_string(kServices - 1 - i) + "\ndepart 6:00\n";
  std::vector<Issue> issues;
  const auto r = ruvo_transit::routes::Routes::parse(text, "routes.cfg", issues);
  EXPECT_TRUE(issues.empty());
  const auto& route = r.routes.at(0);
  ASSERT_EQ(route.services.size(), std::size_t(kServices));
  EXPECT_EQ(route.services.front().departures, std::vector<float>{21600});
  const ruvo_transit::routes::SegmentIndex index(route);
  EXPECT_EQ(index.service_stops(route.services.back()), (std::vector<std::string>{"A", "Z"}));
}
