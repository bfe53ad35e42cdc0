/*
 * Checks the parsers for the network, switch, depot and signal files, and the mode reader, by
 * comparing whole issue lists and the resulting records. Records with errors are kept, so an index
 * into a result follows the order of blocks in the text. Problems within a block are reported as
 * it is read; repeated ids and references to other records are reported after all blocks, so those
 * texts can carry smaller line numbers than the ones before them. The numbers beside the text
 * lines are the ones the issues refer to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_transit/infra.hpp"

using namespace ruvo_transit::infra;  // NOLINT: the records under test
using ruvo_cfg::ModeSet;
using ruvo_cfg::TransportMode;
using ruvo_transit::Issue;
using ruvo_transit::Point;
using transit_test::issue_texts;
using transit_test::Texts;

namespace {

// Builds the expected set from a list, so a test can compare a whole ModeSet at once and also
// notice a mode too many.
ModeSet infra_modes(std::initializer_list<TransportMode> modes) {
  ModeSet s;
  for (TransportMode m : modes) s.insert(m);
  return s;
}

}  // namespace

// The check that a rule selects something runs at the end of its own block, after its keys. So
// `tile 3` gives E4 first and then E3 for the header, because the unreadable tile leaves nothing
// to match on. The issue already in the list stays at the front.
TEST(TransitNetwork, TrackRulesAndTheirIssuesInOrder) {
  const char* text =
      "[track]\n"                 // 1
      "power diesel\n"            // 2
      "[track]\n"                 // 3
      "tile 3\n"                  // 4
      "[track]\n"                 // 5
      "id x\n"                    // 6
      "[track]\n"                 // 7
      "tile +3 -4\n"              // 8
      "power Third Rail\n"        // 9
      "modes tram; metro\n"       // 10
      "mode bus\n"                // 11
      "street yes\n"              // 12
      "speed 36\n"                // 13
      "gauge 1435 mm\n"           // 14
      "[track]\n"                 // 15
      "file \n"                   // 16
      "power electric\n"          // 17
      "modes hovercraft\n"        // 18
      "[switch]\n"                // 19
      "[track]\n"                 // 20
      "id -9223372036854775808\n" // 21
      "tunnel maybe\n";           // 22
  std::vector<Issue> issues{Issue{"routes.cfg", "before", 3, true}};
  const Network n = Network::parse(text, "network.cfg", issues);

  EXPECT_EQ(issue_texts(issues),
            (Texts{"E3 before",
                   "E1 a [track] rule needs file, tile or id (else it would match everything)",
                   "E4 tile needs two numbers",
                   "E3 a [track] rule needs file, tile or id (else it would match everything)",
                   "E17 power electric is not catenary, third_rail, diesel or none",
                   "E18 no known mode in `hovercraft`",
                   "W19 unknown block [switch]"}));
  // The short texts leave out the file name, so it is checked here on the last issue.
  EXPECT_EQ(issues.back().file, "network.cfg");

  ASSERT_EQ(n.rules.size(), 6U);
  EXPECT_EQ(n.rules[0].power, Power::Diesel);
  EXPECT_EQ(n.rules[1].tile, std::nullopt);
  EXPECT_EQ(n.rules[2].id, std::nullopt);
  // The record keeps the line of its header, not the line of its first key.
  EXPECT_EQ(n.rules[2].line, 5U);

  const TrackRule& full = n.rules[3];
  // Signs are accepted on both tile numbers, so `+3 -4` is column pair 3 and -4.
  EXPECT_EQ(full.tile, (Tile{3, -4}));
  EXPECT_EQ(full.power, Power::ThirdRail);
  // Here `modes` and `mode` add up, unlike in the electric net block, where `mode` is left out
  // when `modes` is present.
  EXPECT_EQ(full.modes, infra_modes({TransportMode::Tram, TransportMode::Metro, TransportMode::Bus}));
  EXPECT_EQ(full.street, true);
  // Yes/no keys are optional values: a missing tunnel is unset rather than false, and so is
  // `maybe` on the last rule, which raises no issue.
  EXPECT_EQ(full.tunnel, std::nullopt);
  // Speed is written in km/h and stored in m/s: 36 / 3.6 = 10.
  EXPECT_FLOAT_EQ(*full.speed, 10.0F);
  EXPECT_EQ(full.gauge, 1435.0F);  // the first word only

  // An empty `file` still counts as given, so this rule is not reported as matching everything.
  EXPECT_EQ(n.rules[4].file, "");
  EXPECT_EQ(n.rules[4].power, Power::Unset);
  EXPECT_TRUE(n.rules[4].modes.empty());
  // The smallest 64-bit value must be read whole. Reading the digits first and negating afterwards
  // would overflow, since the positive value does not fit.
  EXPECT_EQ(n.rules[5].id, INT64_MIN);
  EXPECT_EQ(n.rules[5].tunnel, std::nullopt);
}

// Names are trimmed and compared without letter case, and some have a second spelling, such as
// overhead for catenary. An unknown name gives nullopt, which leaves the caller to report it and
// choose the fallback. `none` is a real value, Unpowered, and differs from the Unset of a rule
// with no readable power.
TEST(TransitNetwork, KindNames) {
  EXPECT_EQ(Power::from_name(" Third Rail "), Power::ThirdRail);
  EXPECT_EQ(Power::from_name("OVERHEAD"), Power::Catenary);
  EXPECT_EQ(Power::from_name("none"), Power::Unpowered);
  EXPECT_EQ(Power::from_name("electric"), std::nullopt);
  EXPECT_EQ(SwitchKind::from_name("Crossing"), SwitchKind::Diamond);
  EXPECT_EQ(SwitchKind::from_name("slip"), SwitchKind::DoubleSlip);
  EXPECT_EQ(SignalKind::from_name("block"), SignalKind::Block);
  EXPECT_EQ(SignalKind::from_name("home"), std::nullopt);
}

TEST(TransitSwitches, ValuesDefaultsAndIssuesInOrder) {
  const char* text =
      "[switch]\n"                    // 1
      "id Sw1\n"                      // 2
      "modes tram\n"                  // 3
      "object +12\n"                  // 4
      "drive MANUAL\n"                // 5
      "default Diverging\n"           // 6
      "kind Scissors\n"               // 7
      "branches 3.9\n"                // 8
      "straight_path -4\n"            // 9
      "diverging_path 1 x 2\n"        // 10
      "diverging_path 3 -1 70000 +4\n"// 11
      "diverging_speed 20 km/h\n"     // 12
      "locked_by  S 7 \n"             // 13
      "tile 1 2 3\n"                  // 14
      "[switch]\n"                    // 15
      "id sw1\n"                      // 16
      "mode tram\n"                   // 17
      "kind turntable\n"              // 18
      "drive Remote\n"                // 19
      "default Left\n"                // 20
      "branches 1\n"                  // 21
      "straight_path 300\n"           // 22
      "diverging_speed 20\n"          // 23
      "[switch]\n"                    // 24
      "pos 1 2 3\n"                   // 25
      "branches 12\n"                 // 26
      "straight_path 1e30\n"          // 27
      "[switch]\n"                    // 28
      "id Sw2\n"                      // 29
      "modes tram\n"                  // 30
      "pos 1 2\n"                     // 31
      "branches 1e30\n"               // 32
      "object 1.5\n";                 // 33
  std::vector<Issue> issues;
  const Switches s = Switches::parse(text, "switches.cfg", issues);

  EXPECT_EQ(issue_texts(issues),
            (Texts{"E18 kind turntable is not simple, crossover, double_slip, diamond, scissors or wire",
                   "E19 drive remote is not auto, manual or interlocked",
                   "E20 default left is not straight or diverging",
                   "W15 switch sw1: diverging_speed needs diverging_path (and tile) to say which branch it limits",
                   "E15 switch sw1 needs object or pos",
                   "E24 [switch] needs modes",
                   "E28 switch Sw2 needs object or pos",
                   "E15 switch id sw1 is used twice",
                   "E24 a switch has no id"}));

  ASSERT_EQ(s.switches.size(), 4U);
  const Switch& a = s.switches[0];
  EXPECT_EQ(a.kind, SwitchKind::Scissors);
  EXPECT_EQ(a.drive, SwitchDrive::Manual);
  EXPECT_EQ(a.default_, SwitchDefault::Diverging);
  EXPECT_EQ(a.object, 12);
  // Branches are cut to a whole number and held to 2 to 8: 3.9 gives 3, 1 gives 2, and 12 and 1e30
  // give 8. Nothing is reported when a value is moved into the range.
  EXPECT_EQ(a.branches, 3);
  // The straight path is held to 0 to 255, so -4 becomes 0, while 300 and 1e30 become 255.
  EXPECT_EQ(a.straight_path, 0U);
  // Several lines add up, and words that are no 16-bit unsigned number are dropped one by one: x,
  // -1 and 70000 go, while 1, 2, 3 and +4 stay in order.
  EXPECT_EQ(a.diverging_path, (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(a.locked_by, "S 7");
  // A tile needs exactly two numbers; with three it stays unset.
  EXPECT_EQ(a.tile, std::nullopt);
  EXPECT_EQ(a.pos, std::nullopt);

  const Switch& b = s.switches[1];
  // The three unknown words were reported above, and the fields keep their defaults instead of a
  // guess.
  EXPECT_EQ(b.kind, SwitchKind::Simple);
  EXPECT_EQ(b.drive, SwitchDrive::Auto);
  EXPECT_EQ(b.default_, SwitchDefault::Straight);
  EXPECT_EQ(b.branches, 2);
  EXPECT_EQ(b.straight_path, 255U);
  EXPECT_EQ(b.modes, infra_modes({TransportMode::Tram}));

  EXPECT_EQ(s.switches[2].branches, 8);
  EXPECT_EQ(s.switches[2].straight_path, 255U);
  EXPECT_EQ(s.switches[2].pos, (Point{1, 2, 3}));
  EXPECT_EQ(s.switches[3].branches, 8);
  EXPECT_EQ(s.switches[3].object, std::nullopt);
}

TEST(TransitDepots, GatesNamesCapacityAndIssuesInOrder) {
  const char* text =
      "[depot]\n"                 // 1
      "id D1\n"                   // 2
      "modes bus\n"               // 3
      "gate 1 2\n"                // 4
      "gate 1,5 2 3\n"            // 5
      "capacity -5\n"             // 6
      "[depot]\n"                 // 7
      "id D2\n"                   // 8
      "name North Depot\n"        // 9
      "mode tram\n"               // 10
      "gate +1 -2.5 3e1\n"        // 11
      "gate 4 5 6 extra\n"        // 12
      "capacity 1e30\n"           // 13
      "ai_group  Trams \n"        // 14
      "station Nord\n"            // 15
      "turning_loop on\n"         // 16
      "[depot]\n"                 // 17
      "id d1\n"                   // 18
      "modes bus\n"               // 19
      "gate 0 0 0\n"              // 20
      "capacity 12.9\n"           // 21
      "[station]\n";              // 22
  std::vector<Issue> issues;
  const Depots d = Depots::parse(text, "depots.cfg", issues);

  // A gate that cannot be read is dropped, so D1 ends up with none and also gets the warning. That
  // warning comes after the repeated id of a later depot, because gates are counted in the last
  // step.
  EXPECT_EQ(issue_texts(issues), (Texts{"E4 a gate needs x y z, got `1 2`",
                                         "E5 a gate needs x y z, got `1,5 2 3`",
                                         "W22 unknown block [station]",
                                         "E17 depot id d1 is used twice",
                                         "W1 depot D1 has no gate: vehicles cannot enter or leave"}));
  ASSERT_EQ(d.depots.size(), 3U);
  // Without a name the depot is called by its id.
  EXPECT_EQ(d.depots[0].name, "D1");
  // Capacity is cut to a whole number and held to 0 to 2147483647, so -5 gives 0, 12.9 gives 12
  // and 1e30 gives the upper end.
  EXPECT_EQ(d.depots[0].capacity, 0U);
  EXPECT_FALSE(d.depots[0].turning_loop);
  EXPECT_EQ(d.depots[0].ai_group, std::nullopt);
  const Depot& north = d.depots[1];
  EXPECT_EQ(north.name, "North Depot");
  // Coordinates may have a sign, a fraction or an exponent (3e1 is 30), and a fourth word is
  // ignored. A decimal comma is refused, as for D1.
  EXPECT_EQ(north.gates, (std::vector<Point>{{1, -2.5, 30}, {4, 5, 6}}));
  EXPECT_EQ(north.capacity, 2147483647U);
  EXPECT_EQ(north.ai_group, "Trams");
  EXPECT_EQ(north.station, "Nord");
  EXPECT_TRUE(north.turning_loop);
  EXPECT_EQ(d.depots[2].capacity, 12U);
}

TEST(TransitSignals, SignalsBlocksAndTheirChecksInOrder) {
  const char* text =
      "[signal]\n"                // 1
      "id S1\n"                   // 2
      "modes metro\n"             // 3
      "kind Distant\n"            // 4
      "object 7\n"                // 5
      "block b1\n"                // 6
      "[signal]\n"                // 7
      "id S2\n"                   // 8
      "modes metro\n"             // 9
      "kind home\n"               // 10
      "block B9\n"                // 11
      "[block]\n"                 // 12
      "id B1\n"                   // 13
      "modes metro\n"             // 14
      "length 0\n"                // 15
      "from 0 0 0\n"              // 16
      "to 10 0 0\n"               // 17
      "next B2,B3 B4\n"           // 18
      "[block]\n"                 // 19
      "id B2\n"                   // 20
      "modes metro\n"             // 21
      "length 120 m\n"            // 22
      "from 0 0 0\n"              // 23
      "[block]\n"                 // 24
      "id B3\n"                   // 25
      "to 1 2 3\n"                // 26
      "next b1; nowhere\n"        // 27
      "[block]\n"                 // 28
      "id b2\n"                   // 29
      "modes metro\n"             // 30
      "length 1 km\n"             // 31
      "[signal]\n";               // 32
  std::vector<Issue> issues;
  const Signals s = Signals::parse(text, "signals.cfg", issues);

  EXPECT_EQ(issue_texts(issues), (Texts{"E10 kind home is not main, distant, shunt, block, speed or tram",
                                         "E24 [block] needs modes",
                                         "E32 [signal] needs modes",
                                         "E32 a signal has no id",
                                         "E28 block id b2 is used twice",
                                         "E7 signal S2: block B9 does not exist",
                                         "E12 block B1: next block B4 does not exist",
                                         "E19 block B2: give both from and to, or neither",
                                         "E24 block B3 has no length (give length, or from and to)",
                                         "E24 block B3: give both from and to, or neither",
                                         "E24 block B3: next block nowhere does not exist"}));
  ASSERT_EQ(s.signals.size(), 3U);
  ASSERT_EQ(s.blocks.size(), 4U);
  EXPECT_EQ(s.signals[0].kind, SignalKind::Distant);
  EXPECT_EQ(s.signals[0].object, 7);
  // The reference keeps its own spelling, though it matches B1. Code that follows it must ignore
  // letter case too.
  EXPECT_EQ(s.signals[0].block, "b1");
  EXPECT_EQ(s.signals[1].kind, SignalKind::Main);
  EXPECT_EQ(s.blocks[0].next, (std::vector<std::string>{"B2", "B3", "B4"}));
  // A written length of 0 is kept. It is not replaced by the distance of 10 between from and to,
  // and it does not count as missing.
  EXPECT_EQ(s.blocks[0].length, 0.0F);
  EXPECT_EQ(s.blocks[1].length, 120.0F);
  // Lengths are stored in metres, so 1 km is 1000. This is the second b2, which is reported but
  // still in the list.
  EXPECT_EQ(s.blocks[3].length, 1000.0F);
  EXPECT_EQ(s.blocks[2].to, (Point{1, 2, 3}));
}

// The last argument says whether a block without modes is an error. Block b is asked both ways and
// gives one issue, from the second call.
TEST(TransitModes, EntriesOfModesThenModeAndWhenTheyAreRequired) {
  ruvo_transit::Issues issues("x.cfg");
  const auto blocks = ruvo_transit::doc::parse(
      "[a]\nmode bus\nmodes tram\nmodes\n[b]\n[c]\nmodes ferry\n", issues);
  ASSERT_EQ(blocks.size(), 3U);
  EXPECT_EQ(modes_of(blocks[0], issues, true), infra_modes({TransportMode::Bus, TransportMode::Tram}));
  EXPECT_TRUE(modes_of(blocks[1], issues, false).empty());
  EXPECT_TRUE(modes_of(blocks[1], issues, true).empty());
  // An unknown name is reported for its own line, and the block is not reported again as having no
  // modes.
  EXPECT_TRUE(modes_of(blocks[2], issues, true).empty());
  // The `modes` entries are read before the `mode` entries, whatever the line order.
  EXPECT_EQ(issue_texts(issues.issues), (Texts{"E4 no known mode in ``", "E5 [b] needs modes", "E7 no known mode in `ferry`"}));
}
