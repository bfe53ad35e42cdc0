/*
 * Checks the block parser from the bottom up: first splitting, numbers and flags, then each kind
 * of block, and last the choice of block by name. Most cases feed a few text lines to a parser and
 * compare single fields, so the expected numbers depend on the defaults and ranges in the
 * definitions. A changed default or bound has to be changed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ruvo_trolley/def.hpp"

using namespace ruvo_trolley;

namespace {

using Lines = std::vector<std::string>;

PoleDef pole(const Lines& lines) { return PoleDef::parse(lines); }

}  // namespace

TEST(TrolleyLines, KeysValuesAndComments) {
  // Mixes the awkward forms: capitals, leading blanks, tabs, a trailing comment, and a key without
  // values.
  const Lines lines = {"  Tip_Force 300 // stiffer", "// only a comment", "", "\tpos  0,4 -1\t3  ", "side"};
  const auto kv = pairs(lines);
  // Five lines go in; the comment line and the empty one give no entry.
  ASSERT_EQ(kv.size(), 3U);
  EXPECT_EQ(kv[0].key, "tip_force");
  EXPECT_EQ(kv[0].values, (std::vector<std::string_view>{"300"}));
  // The comma survives splitting, as only num() reads it as a point.
  EXPECT_EQ(kv[1].values, (std::vector<std::string_view>{"0,4", "-1", "3"}));
  EXPECT_TRUE(kv[2].values.empty());
  EXPECT_EQ(pole(lines).tip_force, 300.0F);
}

TEST(TrolleyLines, NumberAndFlagRules) {
  struct NumCase {
    std::string word;
    std::optional<float> value;
  };
  // The two extremes differ: "1e39" is too large for a float and gives none, while "1e-50" is too
  // small and counts as the number 0.
  for (const NumCase& c : {NumCase{"2,5", 2.5F}, NumCase{"-3", -3.0F}, NumCase{"5kg", {}}, NumCase{"inf", {}},
                           NumCase{"NaN", {}}, NumCase{"1e39", {}}, NumCase{"1e-50", 0.0F}, NumCase{"", {}}}) {
    const std::vector<std::string_view> values = {c.word};
    EXPECT_EQ(num(values, 0), c.value) << c.word;
  }
  // The index is one past the only word.
  EXPECT_EQ(num(std::vector<std::string_view>{"1"}, 1), std::nullopt);

  struct FlagCase {
    std::vector<std::string_view> values;
    bool value;
  };
  // "off 1" and "1 off" show that the first word alone decides, and "No" and "OFF" that case
  // matters.
  for (const FlagCase& c : {FlagCase{{}, true}, FlagCase{{"0"}, false}, FlagCase{{"no"}, false},
                            FlagCase{{"off", "1"}, false}, FlagCase{{"false"}, false}, FlagCase{{"No"}, true},
                            FlagCase{{"OFF"}, true}, FlagCase{{"1", "off"}, true}}) {
    EXPECT_EQ(flag(c.values), c.value) << (c.values.empty() ? "<none>" : c.values.front());
  }
}

TEST(TrolleyPole, SpecialKeys) {
  struct Case {
    Lines lines;
    std::array<float, 3> base;
    int side;
    float retriever;
  };
  // Repeats the default of PoleDef::base for the cases that must leave it unchanged.
  const std::array<float, 3> start{0.35F, -1.0F, 3.0F};
  // Where a case has two lines, the first moves the field off its default. Otherwise "side right",
  // for instance, would pass even if it were ignored, since 1 is the default side.
  const Case cases[] = {
      {{}, start, 1, 0.0F},
      {{"base 1 2"}, start, 1, 0.0F},
      {{"pos 0,4 -1 3"}, {0.4F, -1.0F, 3.0F}, 1, 0.0F},
      {{"base 1 2 3", "base 4 x 6"}, {1.0F, 2.0F, 3.0F}, 1, 0.0F},
      {{"side left"}, start, -1, 0.0F},
      {{"side LeFt"}, start, -1, 0.0F},
      {{"side -0.5"}, start, -1, 0.0F},
      {{"side left", "side right"}, start, 1, 0.0F},
      {{"side left", "side 0"}, start, 1, 0.0F},
      {{"side left", "side 2"}, start, 1, 0.0F},
      {{"side left", "side"}, start, -1, 0.0F},
      {{"retriever 12", "retriever"}, start, 1, 0.0F},
      {{"retriever yes"}, start, 1, 35.0F},
      {{"retriever yes", "retriever off"}, start, 1, 0.0F},
      {{"retriever -3"}, start, 1, 0.0F},
      {{"retriever 12"}, start, 1, 12.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "<empty>" : c.lines.front());
    const PoleDef p = pole(c.lines);
    EXPECT_EQ(p.base, c.base);
    EXPECT_EQ(p.side, c.side);
    EXPECT_EQ(p.retriever, c.retriever);
  }
}

TEST(TrolleyPole, FlagsAndRanges) {
  EXPECT_TRUE(pole({"motor"}).motor);
  EXPECT_TRUE(pole({"motor No"}).motor);
  EXPECT_FALSE(pole({"motor no"}).motor);
  EXPECT_FALSE(pole({"visible off"}).visible);
  EXPECT_TRUE(pole({}).visible);
  EXPECT_EQ(pole({"length 50"}).length, 12.0F);
  EXPECT_EQ(pole({"length 1"}).length, 2.0F);
  // The second line is no number, so the 8 from the first must survive.
  EXPECT_EQ(pole({"length 8", "length long"}).length, 8.0F);
  EXPECT_EQ(pole({"Length 7"}).length, 7.0F);
  EXPECT_EQ(pole({"tip_force 300 // newtons"}).tip_force, 300.0F);
  // An unknown key does not stop the lines after it; the 1 is then held at the upper bound, 0.15.
  EXPECT_EQ(pole({"unknown_key 5", "groove_depth 1"}).groove_depth, 0.15F);
}

TEST(TrolleyRheostat, CountsStepsAndCurrents) {
  const auto rh = [](const Lines& lines) { return RheostatDef::parse(lines); };
  EXPECT_EQ(rh({"steps 7.9"}).steps, 7U);
  EXPECT_EQ(rh({"steps 100"}).steps, 60U);
  EXPECT_EQ(rh({"motors 0"}).motors, 1U);
  EXPECT_EQ(rh({"motors 8.99"}).motors, 8U);
  // "abc" is no number, 1 is the excluded upper end and 0.05 lies below 0.1.
  EXPECT_EQ(rh({"field_steps 0.8 0,6 abc 1 0.05"}).field_steps, (std::vector<float>{0.8F, 0.6F}));
  EXPECT_TRUE(rh({"field_steps"}).field_steps.empty());
  EXPECT_EQ(rh({}).field_steps, (std::vector<float>{0.72F, 0.5F}));
  // Held at the default minimum of 120.
  EXPECT_EQ(rh({"current_max 100"}).current_max, 120.0F);
  // Only the minimum is given, and it lifts the default maximum of 310.
  EXPECT_EQ(rh({"current_min 400"}).current_max, 400.0F);
  // 200 is accepted at first, being above the default minimum of 120. The check after the last
  // line then raises it to 250.
  const RheostatDef after = rh({"current_max 200", "current_min 250"});
  EXPECT_EQ(after.current_min, 250.0F);
  EXPECT_EQ(after.current_max, 250.0F);
  EXPECT_EQ(rh({"current_min 0"}).current_min, 1.0F);
  EXPECT_EQ(rh({"overspeed 10", "brake_force -5"}).overspeed, 50.0F);
}

TEST(TrolleyBlocks, AsyncBatteryAndVars) {
  const AsyncDef a = AsyncDef::parse(Lines{"chopper off", "efficiency 0,2", "v_min -5", "force_rate 1"});
  EXPECT_FALSE(a.chopper);
  // "0,2" is read as 0.2 and raised to the lower bound.
  EXPECT_EQ(a.efficiency, 0.5F);
  EXPECT_EQ(a.v_min, -5.0F);
  EXPECT_EQ(a.force_rate, 100.0F);
  const BatteryDef b = BatteryDef::parse(Lines{"kwh -1", "kw 45", "max_kmh 0"});
  EXPECT_EQ(b.kwh, 0.0F);
  EXPECT_EQ(b.kw, 45.0F);
  EXPECT_EQ(b.max_kmh, 1.0F);

  VarNames v;
  // Covers two rules at once: words after the name are dropped, and a key without a name keeps its
  // default.
  v.parse(Lines{"direction Dir_Var extra words", "indicator_left"});
  EXPECT_EQ(v.direction, "Dir_Var");
  EXPECT_EQ(v.indicator_left, "Blinker_Left");
  EXPECT_EQ(v.switch_channel, "Trolley_Switch_Channel");
  // A second call on the same object must keep the name set by the first.
  v.parse(Lines{"switch_code Code2"});
  EXPECT_EQ(v.direction, "Dir_Var");
  EXPECT_EQ(v.switch_code, "Code2");
}

TEST(TrolleyDef, TakeBlockByExactName) {
  TrolleyDef t;
  EXPECT_TRUE(t.take_block("trolley_pole", {}));
  EXPECT_TRUE(t.take_block("trolley_pole", Lines{"side left"}));
  // Stops the test here if a pole is missing, as the next lines index the list.
  ASSERT_EQ(t.poles.size(), 2U);
  EXPECT_EQ(t.poles[0].side, 1);
  EXPECT_EQ(t.poles[1].side, -1);

  // Neither a different case nor a mere beginning of a name may match, and a refused block must
  // not add a pole.
  EXPECT_FALSE(t.take_block("Trolley_Pole", {}));
  EXPECT_FALSE(t.take_block("trolley", {}));
  EXPECT_EQ(t.poles.size(), 2U);

  // Goes from rheostat to async and back, so that replacement is seen in both directions.
  EXPECT_TRUE(t.take_block("trolley_rheostat", Lines{"steps 10"}));
  EXPECT_TRUE(t.take_block("trolley_async", {}));
  EXPECT_TRUE(t.drive_unit && std::holds_alternative<AsyncDef>(*t.drive_unit));
  EXPECT_TRUE(t.take_block("trolley_rheostat", Lines{"steps 10"}));
  ASSERT_TRUE(t.drive_unit && std::holds_alternative<RheostatDef>(*t.drive_unit));
  // 10 differs from the default of 14, which proves that the lines were read.
  EXPECT_EQ(std::get<RheostatDef>(*t.drive_unit).steps, 10U);

  EXPECT_FALSE(t.battery);
  EXPECT_TRUE(t.take_block("trolley_battery", {}));
  EXPECT_EQ(t.battery->kwh, 4.0F);
  EXPECT_FALSE(t.none);
  EXPECT_TRUE(t.take_block("trolley_none", Lines{"anything 5"}));
  EXPECT_TRUE(t.none);
}

TEST(TrolleyDef, AuxFromTheFirstLineWithAWord) {
  struct Case {
    Lines lines;
    float aux;
  };
  const Case cases[] = {
      {{"3.5"}, 3.5F},
      {{"", "// note", "value 2,5"}, 2.5F},
      {{"3,5"}, 7.0F},         // the key word is read without the comma rule: unchanged
      {{"-2"}, 0.0F},
      {{"x", "4"}, 7.0F},      // lines after the first are never read
      {{"1.5 abc"}, 1.5F},     // the value word is no number, so the key word counts
      {{"inf"}, 7.0F},
      {{}, 7.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "<empty>" : c.lines.back());
    TrolleyDef t;
    // Starts away from the default of 0, so a case expecting 7 shows that the value was left
    // alone, not reset.
    t.aux = 7.0F;
    // The block counts as taken even when it holds no usable number.
    EXPECT_TRUE(t.take_block("trolley_aux", c.lines));
    EXPECT_EQ(t.aux, c.aux);
  }
}
