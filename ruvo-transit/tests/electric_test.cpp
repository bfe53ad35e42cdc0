/*
 * Feeds short config texts to Electrification::parse, for the catenary file and for the third-rail
 * file, and compares both the issues and the record that comes back. Parse returns a record even
 * when it reports errors, so the tests check the fallback values beside the messages. Issues are
 * compared as texts in which E or W and a line number precede the message, with 0 for an issue
 * that has no line. Their order is part of the expectation: what is found while reading the blocks
 * comes first, then the checks across records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_transit/electric.hpp"

using ruvo_cfg::TransportMode;
using ruvo_transit::Issue;
using ruvo_transit::Point;
using ruvo_transit::electric::CurrentKind;
using ruvo_transit::electric::Electrification;
using transit_test::issue_texts;
using transit_test::Texts;

// The usual net values come from reading a net block, so without one the voltage, spacing and
// height stay 0 and so does side. An empty net block is enough to change that: it gives 600 or 750
// for the voltage, 1 for side, 0.6 for spacing and 5.5 for height.
TEST(TransitElectric, AnEmptyFileHasOnlyTheMissingNet) {
  for (const bool third_rail : {false, true}) {
    std::vector<Issue> issues;
    const Electrification e = Electrification::parse("", third_rail ? "thirdrail.cfg" : "catenary.cfg", third_rail, issues);
    EXPECT_EQ(issue_texts(issues),
              (Texts{third_rail ? "E0 [thirdrail_net] is missing" : "E0 [catenary_net] is missing"}));
    EXPECT_EQ(e.third_rail, third_rail);
    EXPECT_EQ(e.kind, CurrentKind::Dc);
    EXPECT_EQ(e.voltage, 0.0F);
    EXPECT_EQ(e.wires, 1);
    EXPECT_TRUE(e.modes.empty());
    EXPECT_EQ(e.side, 0);
    EXPECT_FALSE(e.bottom);
    EXPECT_EQ(e.spacing, 0.0F);
    EXPECT_EQ(e.height, 0.0F);
    EXPECT_TRUE(e.sections.empty() && e.spans.empty() && e.gaps.empty() && e.switches.empty());
  }
}

TEST(TransitElectric, NetValuesPerFile) {
  struct Case {
    const char* net;
    bool third_rail;
    Texts issues;
    CurrentKind kind;
    bool bottom;
    float voltage;
    int wires;
    int side;
  };
  // Wires are cut to a whole number and held to 1 or 2: 1.7 gives 1 and `2,9`, read as 2.9, gives
  // 2, both without an issue, while 3 is reported and becomes 2. The range must be applied before
  // converting, since 1e30 does not fit an int. A voltage of 0 is reported but kept, whereas
  // `high` leaves the default and reports nothing. Bottom is reported in a catenary file, yet
  // still sets the flag.
  const Case cases[] = {
      {"", false, {}, CurrentKind::Dc, false, 600, 1, 1},
      {"", true, {}, CurrentKind::Dc, false, 750, 1, 1},
      {"kind Bottom\n", true, {}, CurrentKind::Dc, true, 750, 1, 1},
      {"kind top\n", true, {}, CurrentKind::Dc, false, 750, 1, 1},
      {"kind Bottom\n", false, {"E2 kind bottom is not dc or ac"}, CurrentKind::Dc, true, 600, 1, 1},
      {"kind AC\nvoltage 15000 V\n", false, {}, CurrentKind::Ac, false, 15000, 1, 1},
      {"voltage 0\n", false, {"E2 voltage must be above 0"}, CurrentKind::Dc, false, 0, 1, 1},
      {"voltage high\n", true, {}, CurrentKind::Dc, false, 750, 1, 1},
      {"wires 3\n", false, {"E2 wires is 1 or 2"}, CurrentKind::Dc, false, 600, 2, 1},
      {"wires 0\n", false, {"E2 wires is 1 or 2"}, CurrentKind::Dc, false, 600, 1, 1},
      {"wires 1.7\n", false, {}, CurrentKind::Dc, false, 600, 1, 1},
      {"wires 2,9\n", false, {}, CurrentKind::Dc, false, 600, 2, 1},
      {"wires 1e30\n", false, {"E2 wires is 1 or 2"}, CurrentKind::Dc, false, 600, 2, 1},
      {"side Left\n", false, {}, CurrentKind::Dc, false, 600, 1, -1},
      {"side middle\n", false, {"E2 side middle is not left or right"}, CurrentKind::Dc, false, 600, 1, 1},
  };
  for (const Case& c : cases) {
    // One prefix names both the block and the file, so the header agrees with the third_rail flag.
    // A header of the other kind would count as an unknown block.
    const std::string prefix = c.third_rail ? "thirdrail" : "catenary";
    std::vector<Issue> issues;
    const Electrification e =
        Electrification::parse("[" + prefix + "_net]\n" + c.net, prefix + ".cfg", c.third_rail, issues);
    EXPECT_EQ(issue_texts(issues), c.issues) << c.net;
    EXPECT_EQ(e.kind, c.kind) << c.net;
    EXPECT_EQ(e.bottom, c.bottom) << c.net;
    EXPECT_EQ(e.voltage, c.voltage) << c.net;
    EXPECT_EQ(e.wires, c.wires) << c.net;
    EXPECT_EQ(e.side, c.side) << c.net;
    EXPECT_FLOAT_EQ(e.spacing, 0.6F) << c.net;
    EXPECT_FLOAT_EQ(e.height, 5.5F) << c.net;
  }
}

// The first text checks that units are converted (70 cm is 0.7) and that two `modes` lines add up.
// The second checks that a repeated net block starts again from the defaults.
TEST(TransitElectric, ALaterNetSetsEveryFieldAgain) {
  std::vector<Issue> issues;
  const Electrification e = Electrification::parse(
      "[catenary_net]\nkind ac\nvoltage 750\nwires 2\nmodes tram, trolleybus\nmodes ferry\nmode bus\nside left\n"
      "spacing 70 cm\nheight 6 m\n",
      "catenary.cfg", false, issues);
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(e.kind, CurrentKind::Ac);
  EXPECT_EQ(e.wires, 2);
  EXPECT_TRUE(e.modes.contains(TransportMode::Tram) && e.modes.contains(TransportMode::Trolleybus));
  // `mode` is not read when `modes` is there, so bus is left out. The unknown name ferry is passed
  // over without an issue.
  EXPECT_FALSE(e.modes.contains(TransportMode::Bus));
  EXPECT_FLOAT_EQ(e.spacing, 0.7F);
  EXPECT_EQ(e.height, 6.0F);

  // The second net block is empty, yet it undoes what the first one set: ac becomes dc, 2 wires
  // become 1, left (-1) becomes 1 and height 6 becomes 5.5.
  const Electrification again = Electrification::parse(
      "[catenary_net]\nkind ac\nwires 2\nmodes tram\nside left\nheight 6\n[catenary_net]\n", "catenary.cfg", false,
      issues);
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(again.kind, CurrentKind::Dc);
  EXPECT_EQ(again.wires, 1);
  EXPECT_TRUE(again.modes.empty());
  EXPECT_EQ(again.side, 1);
  EXPECT_EQ(again.height, 5.5F);
}

TEST(TransitElectric, RecordsAndTheirChecksInOrder) {
  const char* catenary =
      "[catenary_net]\n"           // 1
      "[catenary_section]\n"       // 2
      "id S1\n"                    // 3
      "live maybe\n"               // 4
      "[catenary_section]\n"       // 5
      "id s1\n"                    // 6
      "name Second\n"              // 7
      "live off\n"                 // 8
      "feeder_ohm 0,1\n"           // 9
      "regen_kw 250\n"             // 10
      "[catenary_section]\n"       // 11
      "[catenary_span]\n"          // 12
      "section s1\n"               // 13
      "p 0 0 5\n"                  // 14
      "p 1,5 2 3\n"                // 15
      "[catenary_span]\n"          // 16
      "section Z\n"                // 17
      "p +1 2 3\n"                 // 18
      "p 4 5 6 seven\n"            // 19
      "[catenary_gap]\n"           // 20
      "between A, S1 ;B\n"         // 21
      "[catenary_insulator]\n"     // 22
      "pos 1 2 3\n"                // 23
      "length 2 m\n"               // 24
      "[catenary_switch]\n"        // 25
      "id F1\n"                    // 26
      "mode Indicator\n"           // 27
      "pos 4 5 6\n"                // 28
      "[catenary_switch]\n"        // 29
      "mode spring\n"              // 30
      "[thirdrail_switch]\n"       // 31
      "[thirdrail_net]\n";         // 32
  std::vector<Issue> issues;
  const Electrification e = Electrification::parse(catenary, "catenary.cfg", false, issues);
  EXPECT_EQ(issue_texts(issues), (Texts{"E15 a point needs x y z, got `1,5 2 3`",
                                         "E20 a break needs pos x y z",
                                         "E29 a frog needs pos x y z",
                                         "E30 mode spring is not power, indicator or fixed",
                                         "W31 unknown block [thirdrail_switch]",
                                         "W32 unknown block [thirdrail_net]",
                                         "E5 section id s1 is used twice",
                                         "E11 a section has no id",
                                         "E12 a span needs at least two points",
                                         "E16 span: section Z does not exist",
                                         "E20 break: section A does not exist",
                                         "E20 break: section B does not exist"}));
  // Records with errors stay in the lists, here a repeated id and a section without one, so the
  // indexes below follow the file.
  ASSERT_EQ(e.sections.size(), 3U);
  // `live maybe` is neither on nor off, so the default of true stays and no issue is raised. The
  // missing name is filled from the id.
  EXPECT_TRUE(e.sections[0].live);
  EXPECT_EQ(e.sections[0].name, "S1");
  EXPECT_FLOAT_EQ(e.sections[0].feeder_ohm, 0.05F);
  EXPECT_FALSE(e.sections[1].live);
  EXPECT_EQ(e.sections[1].name, "Second");
  EXPECT_FLOAT_EQ(e.sections[1].feeder_ohm, 0.1F);
  EXPECT_EQ(e.sections[1].regen_kw, 250.0F);
  // The lookup ignores letter case and gives the first of two equal ids, but it does not trim the
  // name it is asked for.
  EXPECT_EQ(e.section("s1"), &e.sections[0]);
  EXPECT_EQ(e.section(" s1"), nullptr);
  ASSERT_EQ(e.spans.size(), 2U);
  // A word after the third coordinate is ignored, so `4 5 6 seven` is still a point.
  EXPECT_EQ(e.spans[1].points, (std::vector<Point>{{1, 2, 3}, {4, 5, 6}}));
  // Gap and insulator blocks both land in gaps, in file order. The first has no pos and no length,
  // so it keeps the origin and 0.8.
  ASSERT_EQ(e.gaps.size(), 2U);
  EXPECT_EQ(e.gaps[0].pos, (Point{0, 0, 0}));
  EXPECT_FLOAT_EQ(e.gaps[0].length, 0.8F);
  EXPECT_EQ(e.gaps[0].between, (std::vector<std::string>{"A", "S1", "B"}));
  EXPECT_EQ(e.gaps[1].length, 2.0F);
  ASSERT_EQ(e.switches.size(), 2U);
  EXPECT_EQ(e.switches[0].mode, "indicator");
  EXPECT_EQ(e.switches[0].pos, (Point{4, 5, 6}));
  // The unknown mode is reported but stored as written, so a reader of this field can meet other
  // words than the three allowed ones.
  EXPECT_EQ(e.switches[1].mode, "spring");
  EXPECT_EQ(e.switches[1].id, "");
}

// The list starts with an issue from another file, to show that parse appends and leaves earlier
// entries alone. Switch blocks are unknown in a third-rail file, and so are blocks with the
// catenary prefix.
TEST(TransitElectric, ThirdRailBlocksAndDefaults) {
  std::vector<Issue> issues{Issue{"catenary.cfg", "kept", 0, true}};
  const Electrification e = Electrification::parse(
      "[thirdrail_net]\nkind bottom\n[thirdrail_section]\nid A\n[thirdrail_insulator]\nbetween a\n"
      "[thirdrail_switch]\npos 1 2 3\n[catenary_section]\nid B\n[thirdrail_gap]\npos 0 0 0\nlength 3 ft\n"
      "[thirdrail_span]\np 0 0 0\np 1 0 0\nsection a\n",
      "thirdrail.cfg", true, issues);
  EXPECT_EQ(issue_texts(issues), (Texts{"E0 kept", "E5 a break needs pos x y z", "W7 unknown block [thirdrail_switch]",
                                         "W9 unknown block [catenary_section]"}));
  EXPECT_EQ(issues[1].file, "thirdrail.cfg");
  EXPECT_TRUE(e.bottom);
  EXPECT_EQ(e.voltage, 750.0F);
  ASSERT_EQ(e.gaps.size(), 2U);
  EXPECT_EQ(e.gaps[0].length, 12.0F);
  // The unit ft is not understood, so `3 ft` gives the third-rail default of 12, the same as the
  // gap with no length, and no issue.
  EXPECT_EQ(e.gaps[1].length, 12.0F);
  EXPECT_TRUE(e.switches.empty());
  ASSERT_EQ(e.sections.size(), 1U);
}
