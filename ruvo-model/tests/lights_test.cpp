// Lights, interior lamps and the project's light emitter and spotlight cookie.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model_fixture.hpp"
#include "ruvo_testing/log_capture.hpp"

using namespace ruvo_model;
using model_test::parse;
using model_test::text_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The amount expected for "1e400", which is too large for a double and is read as infinity, not
// refused. A count of "inf", by contrast, ends at 16.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs one keyword's block reader on `lines` with a mesh in place; answers the
// model and how many lines the block took.
std::pair<Model, std::size_t> read_block(std::string_view keyword, std::initializer_list<std::string_view> lines) {
  // The reader reaches its lines through a pointer to the file, so the file must be declared first
  // and outlive it. The lines begin after the keyword, since handle_keyword gets the name
  // separately.
  const ruvo_cfg::CfgFile file{"block.cfg", ruvo_cfg::Lines(lines)};
  ruvo_cfg::CfgReader reader(file, ruvo_cfg::KeywordMode::Plain, true);
  Model m;
  // Keywords that write to the current mesh need one to exist. It is the first, so the callers
  // find the result in meshes[0].
  m.meshes.emplace_back();
  EXPECT_TRUE(m.handle_keyword(keyword, reader)) << keyword;
  // The position is the index of the next unread line and starts at 0, so after one block it
  // equals the number of lines taken.
  return {std::move(m), reader.pos};
}

// Meshes refer to lamps by position, so interior_lights(2) makes 0 and 1 valid and 2 the first
// index that does not exist.
std::string interior_lights(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text_of({"[interiorlight]", "lamp", "1", "0", "0", "0", "0", "0", "0"});
  return out;
}

}  // namespace

TEST(InteriorLamps, MissingAndRepeatedLampsAreLeftOutWithOneWarning) {
  {
    ruvo_testing::LogCapture log;
    // With two lamps, b.x's list 0, 5, 0, -1 keeps the first 0, drops 5 as out of range, drops the
    // second 0 as a repeat and skips -1, which leaves just 0. The mesh plain.x has no list of its
    // own and shows what becomes of the default one.
    const Model m = parse(interior_lights(2) + text_of({"[mesh]", "plain.x", "[mesh]", "b.x",
                                                        "[illumination_interior]", "0", "5", "0", "-1"}));
    ASSERT_EQ(m.meshes.size(), 2U);
    // The default list loses what does not exist without counting.
    EXPECT_THAT(m.meshes[0].illumination_interior, ElementsAre(0, 1));
    EXPECT_THAT(m.meshes[1].illumination_interior, ElementsAre(0));
    const auto lines = log.lines();
    // Two bad entries in one mesh still give a single warning, and its text shows the list as
    // written, not as filtered.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].level, ruvo_cfg::log::Level::warn);
    EXPECT_EQ(lines[0].target, "ruvo_model::extensions");
    EXPECT_EQ(lines[0].text,
              "vehicles/bus/model/model.cfg: [illumination_interior] of 1 mesh(es) names lamps that do not exist or "
              "names one twice (first b.x: [0, 5, 0, -1], 2 [interiorlight]s); those entries are left out");
  }
  // Several meshes: one warning counting them, naming the first; -1 alone counts for nothing.
  ruvo_testing::LogCapture log;
  // The mesh c.x keeps one 1 and counts for its repeat. For d.x, the -1 in the middle is skipped
  // without ending the list, so 1 and 0 stay in their written order and nothing counts. In e.x, 2
  // is out of range and 0 repeats. Hence two of the three meshes are counted.
  const Model m = parse(interior_lights(2) + text_of({"[mesh]", "c.x", "[illumination_interior]", "1", "1", "-1",
                                                      "-1", "[mesh]", "d.x", "[illumination_interior]", "1", "-1", "0",
                                                      "-1", "[mesh]", "e.x", "[illumination_interior]", "2", "0", "0",
                                                      "0"}));
  EXPECT_THAT(m.meshes[0].illumination_interior, ElementsAre(1));
  EXPECT_THAT(m.meshes[1].illumination_interior, ElementsAre(1, 0));
  EXPECT_THAT(m.meshes[2].illumination_interior, ElementsAre(0));
  ASSERT_EQ(log.texts().size(), 1U);
  EXPECT_THAT(log.texts()[0], ::testing::HasSubstr("of 2 mesh(es)"));
  EXPECT_THAT(log.texts()[0], ::testing::HasSubstr("(first c.x: [1, 1, -1, -1], 2 [interiorlight]s)"));
}

// With no lamp at all, 7 and the repeated 0 are dropped without the warning they would cause if
// lamps existed. The default list of b.x empties in the same way.
TEST(InteriorLamps, WithoutLampsEveryListEmptiesSilently) {
  ruvo_testing::LogCapture log;
  const Model m = parse({"[mesh]", "a.x", "[illumination_interior]", "0", "7", "0", "-1", "[mesh]", "b.x"});
  ASSERT_EQ(m.meshes.size(), 2U);
  for (const MeshDef& mesh : m.meshes) EXPECT_THAT(mesh.illumination_interior, IsEmpty());
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST(LightEmitterInterior, ReadsUpToThreeLines) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    float amount;
    std::uint32_t count;
    std::optional<std::string> var;
    std::size_t taken;
  };
  // The defaults are amount 1 and count 4. A negative or NaN amount becomes 0, and the count is
  // cut to a whole number within 1 to 16: "7.9" gives 7, "0.9" gives 1 and "20" gives 16. An
  // identifier ends the block even when it comes first, so after "lamp" the "2" stays unread.
  const Case cases[] = {
      {{"2,5", "20", "cabin_light", "x"}, 2.5F, 16, "cabin_light", 3},
      {{"[mesh]", "a.x"}, 1.0F, 4, std::nullopt, 0},
      {{"nan", "inf"}, 0.0F, 16, std::nullopt, 2},
      {{"inf", "NaN"}, kInf, 1, std::nullopt, 2},
      {{"-3", "-2.5"}, 0.0F, 1, std::nullopt, 2},
      {{"+0.5", "0.9"}, 0.5F, 1, std::nullopt, 2},
      {{"1e400", "-inf"}, kInf, 1, std::nullopt, 2},
      {{" 3 ", "7.9", "_lamp2"}, 3.0F, 7, "_lamp2", 3},
      // A third number, an empty line, a keyword or no identifier: left unread.
      {{"1", "2", "3"}, 1.0F, 2, std::nullopt, 2},
      {{"2", "", "lamp"}, 2.0F, 4, std::nullopt, 1},
      {{"2", "[mesh]"}, 2.0F, 4, std::nullopt, 1},
      {{"2", "2lamp"}, 2.0F, 4, std::nullopt, 1},
      {{"lamp", "2"}, 1.0F, 4, "lamp", 1},
      // The standard syntax knows no words after a number, nor a second sign.
      {{"2 x"}, 1.0F, 4, std::nullopt, 0},
      {{"+-2"}, 1.0F, 4, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string_view>(c.lines)));
    const auto [m, taken] = read_block("light_emitter_interior", c.lines);
    // The emitter exists even when no line was taken, as with "[mesh]" directly after the keyword;
    // it then holds the defaults.
    ASSERT_TRUE(m.meshes[0].interior_emitter);
    const auto& e = *m.meshes[0].interior_emitter;
    // NaN is unequal to itself, so this comparison would fail if a NaN amount were stored.
    EXPECT_EQ(e.amount, c.amount);
    EXPECT_EQ(e.count, c.count);
    EXPECT_EQ(e.var, c.var);
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(Lights, OptionalLinesAfterTheFixedOnes) {
  const auto twelve = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  struct Case {
    std::string optional;  // the line after the fixed ones; "<end>" for none
    bool below_half;
    std::size_t taken;
  };
  // Twelve numbers and the variable make 13 fixed lines. Exactly one half, also written "0,5",
  // does not count as below; an empty line is taken and does. A keyword line is left in place, so
  // the position stays at 13. At the end of the file the read still advances the position to 14,
  // one past the 13 lines, which is why peek_line compares with >= and not ==.
  const Case spotlight_2[] = {{"0.7", false, 14}, {"0,5", false, 14}, {"0.2", true, 14},
                              {"", true, 14},     {"[mesh]", true, 13}, {"<end>", true, 14}};
  for (const Case& c : spotlight_2) {
    SCOPED_TRACE(c.optional);
    std::vector<std::string> lines(twelve.begin(), twelve.end());
    lines.emplace_back("var");
    if (c.optional != "<end>") lines.push_back(c.optional);
    const ruvo_cfg::CfgFile file{"s.cfg", ruvo_cfg::Lines(lines)};
    ruvo_cfg::CfgReader reader(file);
    Model m;
    // No mesh is added here, because these spotlights belong to the model itself.
    ASSERT_TRUE(m.handle_keyword("spotlight_2", reader));
    ASSERT_EQ(m.spotlights_2.size(), 1U);
    EXPECT_EQ(m.spotlights_2[0].var, "var");
    EXPECT_EQ(m.spotlights_2[0].values[11], 12.0F);
    EXPECT_EQ(m.spotlights_2[0].below_half, c.below_half);
    EXPECT_EQ(reader.pos, c.taken);
  }

  // "[light_enh]": a file name may follow; a number there is left for the loop.
  const auto enh = [](std::string_view last) {
    return read_block("light_enh", {"1", "2", "3", "4", "5", "6", "7", "var", "8", "9", "10", "11", last});
  };
  const auto [with_texture, taken_texture] = enh("light.bmp ");
  ASSERT_EQ(with_texture.meshes[0].light_enh.size(), 1U);
  const LightEnh& l = with_texture.meshes[0].light_enh[0];
  EXPECT_EQ(l.group_1, (Vec3{1, 2, 3}));
  EXPECT_EQ(l.group_2, (Vec3{4, 5, 6}));
  EXPECT_EQ(l.single, 7.0F);
  EXPECT_EQ(l.var, "var");
  EXPECT_EQ(l.four, (std::array<float, 4>{8, 9, 10, 11}));
  // The name keeps its trailing space here, whereas "[light_enh_2]" below stores its picture name
  // trimmed.
  EXPECT_EQ(l.texture, "light.bmp ");
  EXPECT_EQ(taken_texture, 13U);
  // Each of these must stay unread, so the count stops at the 12 fixed lines. "[x.bmp]" is refused
  // although it contains a picture file name.
  for (std::string_view last : {"0.5", "1e5", "nolight", "[x.bmp]", ""}) {
    const auto [m, taken] = enh(last);
    EXPECT_EQ(m.meshes[0].light_enh[0].texture, std::nullopt) << last;
    EXPECT_EQ(taken, 12U) << last;
  }

  // "[light_enh_2]": 23 lines, then a picture file name in any letter case.
  const auto [m2, taken2] = read_block(
      "light_enh_2", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "true", "3", "10", "11", "12", "13", "14", "15",
                      "var", "16", "17", "first", "0,5", "-2", " Light.TGA ", "next"});
  ASSERT_EQ(m2.meshes[0].light_enh_2.size(), 1U);
  const LightEnh2& l2 = m2.meshes[0].light_enh_2[0];
  EXPECT_EQ(l2.group_3, (Vec3{7, 8, 9}));
  EXPECT_TRUE(l2.switch_);
  EXPECT_EQ(l2.whole, 3);
  EXPECT_EQ(l2.group_4, (Vec3{10, 11, 12}));
  EXPECT_EQ(l2.single_3, 15.0F);
  EXPECT_EQ(l2.var, "var");
  EXPECT_EQ(l2.single_5, 17.0F);
  // The three extra lines are kept as text, so the decimal comma and the minus sign survive here,
  // while extra_amount is 0.
  EXPECT_EQ(l2.extra_lines, (std::array<std::string, 3>{"first", "0,5", "-2"}));
  EXPECT_TRUE(l2.extra_on);
  EXPECT_EQ(l2.extra_amount, 0.0F);
  EXPECT_EQ(l2.texture, "Light.TGA");
  // The 23 lines and the file name make 24; "next" is left for whoever reads on.
  EXPECT_EQ(taken2, 24U);
}

TEST(SpotlightCookie, TwelveNumbersTwoWordsAndUpToThreeOptionalLines) {
  // Exactly fourteen lines, then "[mesh]": read by the loop as a mesh.
  const Model m = parse({"[spotlight_cookie]", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                         " cookie.png ", "front", "[mesh]", "a.x"});
  ASSERT_EQ(m.spotlight_cookies.size(), 1U);
  const auto& c = m.spotlight_cookies[0];
  EXPECT_EQ(c.values[0], 1.0F);
  EXPECT_EQ(c.values[11], 12.0F);
  EXPECT_EQ(c.word_1, "cookie.png");
  EXPECT_EQ(c.word_2, "front");
  EXPECT_EQ(c.amount, 0.0F);
  EXPECT_EQ(c.extra_1, std::nullopt);
  EXPECT_EQ(c.extra_2, std::nullopt);
  // The mesh proves that the optional part did not swallow "[mesh]" as its amount or as an extra
  // word.
  ASSERT_EQ(m.meshes.size(), 1U);

  const auto [full, taken] = read_block("spotlight_cookie", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                                              "12", "a", "b", " 2,5 ", " x ", "y", "z"});
  EXPECT_EQ(full.spotlight_cookies[0].amount, 2.5F);
  EXPECT_EQ(full.spotlight_cookies[0].extra_1, "x");
  EXPECT_EQ(full.spotlight_cookies[0].extra_2, "y");
  // Twelve numbers, two words and three optional lines make 17, so "z" remains unread.
  EXPECT_EQ(taken, 17U);
  const auto [negative, taken_negative] =
      read_block("spotlight_cookie", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "a", "b", "-4",
                                      "", "x"});
  EXPECT_EQ(negative.spotlight_cookies[0].amount, 0.0F);
  EXPECT_EQ(negative.spotlight_cookies[0].extra_1, std::nullopt);
  EXPECT_EQ(taken_negative, 15U);
}
