/*
 * Checks the readers of the rail and suspension blocks, which turn the lines of one block into a
 * struct with every field filled. The two line helpers come first, pairs() for key and value and
 * nums() for numbers, followed by traction, brake, coupler, power and suspension. Most tables try
 * defaults, limits and repeated or unreadable lines. Which of several lines wins differs between
 * the blocks, so each has its own cases for that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ruvo_vehicle/rail_spec.hpp"
#include "ruvo_vehicle/vehicle.hpp"

using namespace ruvo_vehicle;

namespace {

using Lines = std::vector<std::string>;

}  // namespace

TEST(RailBlockLines, PairsAndNumbers) {
  // A line counts only if a value is left once the // comment is cut, so "power_kw // 300", "lone"
  // and the empty line give no pair. Keys become lower case; the value keeps its case and its
  // inner blanks.
  const auto kv = pairs(Lines{"  Power_KW\t250 kW // rated", "power_kw // 300", "lone", "", "a  b  c "});
  ASSERT_EQ(kv.size(), 2U);
  EXPECT_EQ(kv[0], (std::pair<std::string, std::string>{"power_kw", "250 kW"}));
  EXPECT_EQ(kv[1], (std::pair<std::string, std::string>{"a", "b  c"}));

  // A word is a number only as a whole: "5kg" is skipped, not read as 5. Comma and point both work
  // as decimal sign.
  EXPECT_EQ(nums("250 kW 0,85 -1e2 5kg"), (std::vector<float>{250.0F, 0.85F, -100.0F}));
  const auto special = nums("INF -infinity NaN nan(1)");
  // Four words give three values, as "nan(1)" is not accepted. NaN never equals itself, hence the
  // checks by isnan and isinf instead of a vector comparison.
  ASSERT_EQ(special.size(), 3U);
  EXPECT_TRUE(std::isinf(special[0]) && special[0] > 0);
  EXPECT_TRUE(std::isinf(special[1]) && special[1] < 0);
  EXPECT_TRUE(std::isnan(special[2]));
}

TEST(RailTraction, PointsPowerAndEfficiency) {
  // Speeds are divided by 3.6 and forces multiplied by 1000, so "36 200" becomes 10 and 200000.
  // Points are sorted by speed, and of two at the same speed the first in the file stays: 200, not
  // 150.
  const RailTraction t = RailTraction::parse(Lines{"point 36 200", "point 0 300", "point 36 150"});
  EXPECT_EQ(t.points, (std::vector<CurvePoint>{{0.0F, 300000.0F}, {36.0F / 3.6F, 200000.0F}}));

  // A negative, missing or NaN force drops its point, while a bad speed is only set to 0.
  const RailTraction odd =
      RailTraction::parse(Lines{"point -5 100", "point 20 -1", "point 20", "point nan 50", "regen_point 10 nan",
                                "regen_point 18 40"});
  // -5 and nan both become speed 0; the first of them in the file stays.
  EXPECT_EQ(odd.points, (std::vector<CurvePoint>{{0.0F, 100000.0F}}));
  EXPECT_EQ(odd.regen_points, (std::vector<CurvePoint>{{5.0F, 40000.0F}}));

  struct Case {
    Lines lines;
    float power, efficiency;
  };
  // Without a usable value the power is 0 and the efficiency 0.9. A given efficiency is held
  // between 0.3 and 1, so 0.1 becomes 0.3 and 2 becomes 1.
  for (const Case& c : {Case{{"power_kw 250 kW"}, 250000.0F, 0.9F}, Case{{"power_kw -3"}, 0.0F, 0.9F},
                        Case{{"power_kw // 300"}, 0.0F, 0.9F}, Case{{"efficiency 0.1"}, 0.0F, 0.3F},
                        Case{{"efficiency 2"}, 0.0F, 1.0F}, Case{{"efficiency 0,85"}, 0.0F, 0.85F}}) {
    SCOPED_TRACE(c.lines.front());
    const RailTraction r = RailTraction::parse(c.lines);
    EXPECT_EQ(r.power, c.power);
    EXPECT_EQ(r.efficiency, c.efficiency);
  }
}

TEST(RailBrake, KindsAndLimits) {
  // A service value of 0 counts as not given. The pipe wave of 10 is raised to its minimum of 50.
  // Blending is off at 0.5 and, as the next block shows, on at 0.6.
  const RailBrake ep = RailBrake::parse(Lines{"type EP", "service 0", "emergency 1.5", "pipe_wave 10", "blend 0.5"});
  EXPECT_EQ(ep.kind, RailBrakeKind::ElectroPneumatic);
  EXPECT_FALSE(ep.service);
  EXPECT_EQ(ep.emergency, 1.5F);
  EXPECT_EQ(ep.pipe_wave, 50.0F);
  EXPECT_FALSE(ep.blend);

  // The last type line wins, and the times are held between 0.1 and 60.
  const RailBrake d = RailBrake::parse(Lines{"type electric", "type Hydraulic", "apply_time 99", "release_time 0",
                                             "blend 0.6", "service 2"});
  EXPECT_EQ(d.kind, RailBrakeKind::Direct);
  EXPECT_EQ(d.apply_time, 60.0F);
  EXPECT_EQ(d.release_time, 0.1F);
  EXPECT_TRUE(d.blend);
  EXPECT_EQ(d.service, 2.0F);

  // An unknown type does not keep the earlier EP but falls back to Standard.
  const RailBrake none = RailBrake::parse(Lines{"type EP", "type other"});
  EXPECT_EQ(none.kind, RailBrakeKind::Standard);
  EXPECT_EQ(none.pipe_wave, 250.0F);
  EXPECT_TRUE(none.blend);
}

TEST(RailCoupler, KindFromTheFirstTypeLine) {
  struct Case {
    Lines lines;
    CouplerKind kind;
    float slack, stiffness, damping, max_force;
  };
  // Unlike the brake, the coupler takes its first type line. The kind sets the defaults, and other
  // lines override them whether they stand before or after it, as the two buffer cases show.
  // Limits apply last: a slack of 3 becomes 1, and a stiffness of 50 ends at 100000.
  const Case cases[] = {
      {{"type Buffers", "slack 0.5"}, CouplerKind::Buffers, 0.5F, 4000000.0F, 150000.0F, 1000000.0F},
      {{"slack 0.5", "type buffer"}, CouplerKind::Buffers, 0.5F, 4000000.0F, 150000.0F, 1000000.0F},
      {{"type screw", "type tightlock"}, CouplerKind::Screw, 0.3F, 2000000.0F, 100000.0F, 850000.0F},
      {{"type tight_lock"}, CouplerKind::Tightlock, 0.06F, 3500000.0F, 100000.0F, 1000000.0F},
      {{"type knuckle"}, CouplerKind::Generic, 0.03F, 3000000.0F, 80000.0F, 900000.0F},
      {{}, CouplerKind::Generic, 0.03F, 3000000.0F, 80000.0F, 900000.0F},
      {{"max_force 20", "stiffness 50", "damping 20000", "slack 3"}, CouplerKind::Generic, 1.0F, 100000.0F,
       10000000.0F, 50000.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "<empty>" : c.lines.front());
    const RailCoupler k = RailCoupler::parse(c.lines);
    EXPECT_EQ(k.kind, c.kind);
    EXPECT_EQ(k.slack, c.slack);
    EXPECT_EQ(k.stiffness, c.stiffness);
    EXPECT_EQ(k.damping, c.damping);
    EXPECT_EQ(k.max_force, c.max_force);
  }
}

TEST(PowerKind, Names) {
  // Several words lead to one kind, with case and outer blanks ignored. An unknown word is no
  // error but gives Unset.
  EXPECT_EQ(PowerKind::from_name(" Catenary "), PowerKind::Overhead);
  EXPECT_EQ(PowerKind::from_name("third rail"), PowerKind::ThirdRail);
  EXPECT_EQ(PowerKind::from_name("DIESEL"), PowerKind::Onboard);
  EXPECT_EQ(PowerKind::from_name("steam"), PowerKind::Unset);
  EXPECT_EQ(PowerKind::from_name(""), PowerKind::Unset);
}

TEST(Suspension, KindsFrictionProgressionAndAxle) {
  struct Case {
    Lines lines;
    SuspensionKind kind;
    float friction, progression, level_time;
    std::optional<std::size_t> axle;
  };
  // The last line of a key decides even when it is unreadable: "level_time 9" then "level_time x
  // 3" gives the default 4, and "axle 2" then "axle two" gives no axle. Friction and progression
  // defaults come from the kind. A negative friction keeps the leaf default of 1500, but an
  // unreadable progression on air gives 0, not 0.35. The level time is held between 0.2 and 120.
  // An axle must be a whole number that fits; a plus sign is allowed.
  const Case cases[] = {
      {{}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"type leaf"}, SuspensionKind::Leaf, 1500.0F, 0.8F, 4.0F, {}},
      {{"kind leaf", "friction 200"}, SuspensionKind::Leaf, 200.0F, 0.8F, 4.0F, {}},
      {{"type leaf", "progression 0,1", "friction -4"}, SuspensionKind::Leaf, 1500.0F, 0.1F, 4.0F, {}},
      {{"type air", "progression 0,4"}, SuspensionKind::Air, 0.0F, 0.4F, 4.0F, {}},
      {{"type air", "progression abc"}, SuspensionKind::Air, 0.0F, 0.0F, 4.0F, {}},
      {{"type Bellows"}, SuspensionKind::Air, 0.0F, 0.35F, 4.0F, {}},
      {{"type progressive"}, SuspensionKind::Progressive, 0.0F, 0.5F, 4.0F, {}},
      {{"type air", "type unknown-word"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"level_time 500"}, SuspensionKind::Coil, 0.0F, 0.0F, 120.0F, {}},
      {{"level_time 0.01"}, SuspensionKind::Coil, 0.0F, 0.0F, 0.2F, {}},
      {{"level_time 9", "level_time x 3"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"axle +2"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, 2U},
      {{"axle 2", "axle -1"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"axle 2", "axle 2.5"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"axle 2", "axle two"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
      {{"axle 99999999999999999999999"}, SuspensionKind::Coil, 0.0F, 0.0F, 4.0F, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "<empty>" : c.lines.back());
    const Suspension s = Suspension::parse(c.lines);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.friction, c.friction);
    EXPECT_EQ(s.progression, c.progression);
    EXPECT_EQ(s.level_time, c.level_time);
    EXPECT_EQ(s.axle, c.axle);
  }
}
