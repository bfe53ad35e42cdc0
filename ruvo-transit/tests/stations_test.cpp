/*
 * Feeds short station texts to the parser and checks the records, the reported issues and the
 * lookup by id. The first test reads one long text whose numbered lines tie each expected issue to
 * its cause; the other two try single values, where bad input falls back quietly instead of being
 * reported. The station texts go through one helper, which returns the records and turns the
 * issues into short strings for comparison.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_transit/stations.hpp"

using namespace ruvo_transit::stations;  // NOLINT: the records under test
using ruvo_cfg::TransportMode;
using ruvo_transit::Issue;
using ruvo_transit::Point;
using transit_test::issue_texts;
using transit_test::Texts;

namespace {

Stations parse_stations(const std::string& text, Texts& issues) {
  std::vector<Issue> out;
  Stations s = Stations::parse(text, "stations.cfg", out);
  // The short texts compared later leave the file name out, so it is checked here.
  for (const Issue& i : out) EXPECT_EQ(i.file, "stations.cfg");
  issues = issue_texts(out);
  return s;
}

ModeSet station_modes(std::initializer_list<TransportMode> modes) {
  ModeSet s;
  for (TransportMode m : modes) s.insert(m);
  return s;
}

}  // namespace

TEST(TransitStations, BlocksChecksAndTheirOrder) {
  // The numbers at the right are the line numbers the issues carry, after E for an error or W for
  // a warning: `E7` is the `modes foo` line. A line added in the middle shifts the expectations
  // for what follows it.
  const char* text =
      "[platform]\n"            // 1
      "id lost\n"               // 2
      "[Station]\n"             // 3
      "id S1\n"                 // 4
      "name Central\n"          // 5
      "modes bus tram\n"        // 6
      "modes foo\n"             // 7
      "modes Metro, x\n"        // 8
      "hub Main Square, s9\n"   // 9
      "hub later\n"             // 10
      "[platform]\n"            // 11
      "side Centre\n"           // 12
      "[shelter]\n"             // 13
      "[platform]\n"            // 14
      "side front\n"            // 15
      "track +4\n"              // 16
      "length 1,5 km\n"         // 17
      "height 30 cm\n"          // 18
      "screen_doors yes\n"      // 19
      "[platform]\n"            // 20
      "id 2\n"                  // 21
      "side sides\n"            // 22
      "[station]\n"             // 23
      "id s1\n"                 // 24
      "[station]\n"             // 25
      "name No id\n"            // 26
      "[station]\n"             // 27
      "id Later\n"              // 28
      "[station]\n"             // 29
      "id Main Square\n";       // 30
  Texts issues;
  const Stations s = parse_stations(text, issues);
  EXPECT_EQ(issues, (Texts{"E1 a [platform] needs a [station] before it",
                           "E7 no known mode in `foo`",
                           "W13 unknown block [shelter]",
                           "E15 side front is not left, right, island or both",
                           "E14 station S1: platform 1 is used twice",
                           "E23 station id s1 is used twice",
                           "E25 a station has no id",
                           "W3 station S1: hub s9 is not a station of this file"}));
  ASSERT_EQ(s.stations.size(), 5U);  // duplicates and stations without id stay
  const Station& s1 = s.stations[0];
  EXPECT_EQ(s1.line, 3U);
  EXPECT_EQ(s1.name, "Central");
  // Lines of modes add up. `foo` alone is an error, while the unknown `x` beside Metro is passed
  // over, because that line still has a known mode.
  EXPECT_EQ(s1.modes, station_modes({TransportMode::Bus, TransportMode::Tram, TransportMode::Metro}));
  // Hubs are split at the comma and not at blanks, so `Main Square` stays whole. They keep the
  // file's spelling; the check against station ids ignores case.
  EXPECT_EQ(s1.hubs, (std::vector<std::string>{"Main Square", "s9", "later"}));
  // The platform after the unknown block still belongs to S1.
  ASSERT_EQ(s1.platforms.size(), 3U);
  EXPECT_EQ(s1.platforms[0].side, Side::Island);
  EXPECT_EQ(s1.platforms[0].id, "1");
  const Platform& p = s1.platforms[1];
  // The rejected `side front` leaves Right in place.
  EXPECT_EQ(p.side, Side::Right);
  EXPECT_EQ(p.track, 4);
  // Lengths are converted to metres and a comma may be the decimal sign: 1,5 km is 1500, which a
  // float holds exactly, while 30 cm becomes 0.3 and needs the tolerant comparison.
  EXPECT_EQ(p.length, 1500.0F);
  EXPECT_FLOAT_EQ(p.height, 0.3F);
  EXPECT_TRUE(p.screen_doors);
  EXPECT_EQ(p.line, 14U);
  EXPECT_EQ(s1.platforms[2].side, Side::Both);
  EXPECT_EQ(s.stations[1].name, "s1");  // named by its id
  EXPECT_EQ(s.stations[2].id, "");
  EXPECT_TRUE(s.stations[2].modes.empty());

  // The first station of an id wins; letters beyond A to Z compare byte for byte.
  EXPECT_EQ(s.get(" s1 "), &s.stations[0]);
  // The lookup gives the address of the record itself, so comparing pointers shows which station
  // was found.
  EXPECT_EQ(s.get("LATER"), &s.stations[3]);
  EXPECT_EQ(s.get(" \t"), &s.stations[2]);
  EXPECT_EQ(s.get(""), &s.stations[2]);
  EXPECT_EQ(s.get("Central"), nullptr);  // never by name
}

TEST(TransitStations, StationValues) {
  struct Case {
    const char* lines;
    std::optional<std::int64_t> object;
    std::optional<Point> pos;
  };
  // An object number must be whole, with an optional sign, and fit 64 bits: 9223372036854775808 is
  // one above the largest. A position takes the first three words that read as numbers: the x in
  // `10 x 20 30` is skipped, a fourth number is ignored, and `1,5 2 3` has only two, because the
  // comma is no decimal sign here.
  const Case cases[] = {
      {"object +12\n", 12, std::nullopt},
      {"object -3\n", -3, std::nullopt},
      {"object 12a\n", std::nullopt, std::nullopt},
      {"object 1.5\n", std::nullopt, std::nullopt},
      {"object -\n", std::nullopt, std::nullopt},
      {"object 9223372036854775808\n", std::nullopt, std::nullopt},
      {"pos 10 x 20 30\n", std::nullopt, Point{10, 20, 30}},
      {"pos 10 20\n", std::nullopt, std::nullopt},
      {"pos 1,5 2 3\n", std::nullopt, std::nullopt},
      {"pos -1.5 2e3 +3 4\n", std::nullopt, Point{-1.5, 2000, 3}},
  };
  for (const Case& c : cases) {
    Texts issues;
    const Stations s = parse_stations(std::string("[station]\nid A\n") + c.lines, issues);
    EXPECT_TRUE(issues.empty()) << c.lines;
    EXPECT_EQ(s.stations.at(0).object, c.object) << c.lines;
    EXPECT_EQ(s.stations.at(0).pos, c.pos) << c.lines;
  }
}

TEST(TransitStations, PlatformDefaultsAndSideNames) {
  Texts issues;
  // The bare `id` line matters: a platform with no id line counts as 1, as the first test shows,
  // but one with an empty value does not fall back to that.
  const Stations s = parse_stations("[station]\nid A\n[platform]\nid\nlength far\nscreen_doors maybe\n", issues);
  EXPECT_TRUE(issues.empty());
  const Platform& p = s.stations[0].platforms.at(0);
  EXPECT_EQ(p.id, "");  // an empty value stays empty
  EXPECT_EQ(p.length, 0.0F);
  EXPECT_FALSE(p.screen_doors);
  EXPECT_EQ(p.track, std::nullopt);

  // Names are trimmed and compared without regard to case; `center` here and `Centre` in the first
  // test both give Island.
  EXPECT_EQ(Side::from_name(" LEFT "), Side::Left);
  EXPECT_EQ(Side::from_name("center"), Side::Island);
  EXPECT_EQ(Side::from_name("Both"), Side::Both);
  EXPECT_EQ(Side::from_name("front"), std::nullopt);
}
