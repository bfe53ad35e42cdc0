/*
 * Feeds short model texts, given as lists of lines, to the parser and compares the resulting Model
 * with the outcome the format's rules call for. The tests share no state, and but for the last,
 * which loads a real file from a temporary folder, they parse text held in memory. The order of
 * lines inside a text matters: a setting lands on the mesh, material, animation or item opened
 * before it, or on the model itself when none is open yet. Visibility is compared through
 * describe, which flattens the nested groups into one string so that a table can hold the expected
 * result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "model_fixture.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

using namespace ruvo_model;
using model_test::parse;
using model_test::unknown_names;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A mesh's visibility in short: conditions "var=low" or "var=low..high" (a
// range), "!" for a negated one, groups joined by " || ".
std::string describe(const MeshDef& mesh) {
  std::string out;
  for (const auto& group : mesh.visibility) {
    // The separator depends on text already written, not on the group's index. An empty last group
    // therefore shows as a trailing " || ", while an empty first one would leave no trace.
    if (!out.empty()) out += " || ";
    for (std::size_t i = 0; i < group.size(); ++i) {
      const VisibleCond& c = group[i];
      if (i > 0) out += ' ';
      // The cast drops fractions, so 2.5 would print as 2; the tables here use whole numbers for
      // that reason.
      out += c.var + (c.negated ? "!" : "") + "=" + std::to_string(static_cast<int>(c.low));
      if (c.range) out += ".." + std::to_string(static_cast<int>(c.high));
    }
  }
  return out;
}

}  // namespace

TEST(Model, AnEmptyFileGivesTheDefaults) {
  const Model m = parse("");
  EXPECT_EQ(m.path, "vehicles/bus/model/model.cfg");
  EXPECT_THAT(m.meshes, IsEmpty());
  EXPECT_THAT(m.lods, IsEmpty());
  EXPECT_EQ(m.detail_factor, 1.0F);
  EXPECT_EQ(m.tex_detail_factor, 1.0F);
  // An empty optional means the file has no "[surface]" line, which differs from both stored
  // values, true and false.
  EXPECT_EQ(m.surface, std::nullopt);
  EXPECT_FALSE(m.lod_pending);
  EXPECT_THAT(m.unknown_keywords, IsEmpty());
}

TEST(Model, LevelsOfDetailHoldTheMeshesThatFollowThem) {
  // A mesh stores the index of its level. In the first case "a.x" opens level 0 without a value,
  // and "[LOD]" then fills in 0.5 instead of adding a level, so "c.x" joins the same one. With no
  // "[LOD]" at all, the level keeps the value 0 and lod_pending stays true. The value may use a
  // decimal comma: "0,5" reads as 0.5.
  struct Case {
    std::string text;
    std::vector<Lod> lods;
    std::vector<std::size_t> mesh_lods;
    bool pending;
  };
  const Case cases[] = {
      // Meshes before the first "[LOD]" belong to it.
      {model_test::text_of({"[mesh]", "a.x", "[mesh]", "b.x", "[LOD]", "0.5", "[mesh]", "c.x"}), {{0, 0.5F}}, {0, 0, 0}, false},
      {model_test::text_of({"[LOD]", "1.0", "[mesh]", "a.x", "[LOD]", "0.2", "[mesh]", "b.x"}), {{0, 1.0F}, {1, 0.2F}}, {0, 1}, false},
      {model_test::text_of({"[mesh]", "a.x", "[LOD]", "0,5", "[LOD]", "0.2", "[mesh]", "b.x"}), {{0, 0.5F}, {1, 0.2F}}, {0, 1}, false},
      // "[lod]" is no keyword: its value line is skipped with it.
      {model_test::text_of({"[lod]", "0.5", "[mesh]", "a.x"}), {{0, 0.0F}}, {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Model m = parse(c.text);
    EXPECT_EQ(m.lods, c.lods);
    std::vector<std::size_t> lods;
    for (const MeshDef& mesh : m.meshes) lods.push_back(mesh.lod);
    // Comparing whole vectors checks the number of meshes along with their levels.
    EXPECT_EQ(lods, c.mesh_lods);
    EXPECT_EQ(m.lod_pending, c.pending);
  }
}

TEST(Model, VisibilityConditionsAndGroups) {
  struct Case {
    // The list merely points at its backing array. That array lives as long as the table because
    // the member is initialized inside the aggregate's braces; a Case copied out of the table must
    // not outlive it.
    std::initializer_list<std::string_view> lines;  // after "[mesh]"
    std::string visibility;
    // The last plain condition, even where visibility holds several groups. A negated condition or
    // a range on its own leaves it empty.
    std::optional<std::pair<std::string, float>> visible;
  };
  // Three plain conditions in a row leave "c=3", while breaks between them keep three groups.
  // Marks at the end of a name negate once however many there are, so "door !!" is still
  // "door!=1", with the space before the marks removed too. Range ends are put in order: 20 and 10
  // become 10..20. In the last case the space before the bars makes the line no break, so b
  // replaces a.
  const Case cases[] = {
      // Plain conditions replace each other.
      {{"[visible]", "a", "1", "[visible]", "b", "2", "[visible]", "c", "3"}, "c=3", {{"c", 3.0F}}},
      {{"[visible]", "a", "1", "||", "[visible]", "b", "2", "||", "[visible]", "c", "3"}, "a=1 || b=2 || c=3", {{"c", 3.0F}}},
      {{"[visible]", " door! ", "1"}, "door!=1", std::nullopt},
      {{"[visible]", "door !!", "1"}, "door!=1", std::nullopt},
      {{"[visible_range]", "speed", "20", "10"}, "speed=10..20", std::nullopt},
      // Beside a range, plain conditions are kept together in their group.
      {{"[visible]", "a", "1", "[visible_range]", "s", "1", "2"}, "a=1 s=1..2", {{"a", 1.0F}}},
      // A leading or doubled break adds no group; a trailing one is kept beside other groups.
      {{"||", "[visible]", "a", "1", "||", "||", "[visible]", "b", "2", "||"}, "a=1 || b=2 || ", {{"b", 2.0F}}},
      {{"[visible]", "a", "1", "||"}, "a=1", {{"a", 1.0F}}},
      // A token is the whole line in its own spelling.
      {{"[visible]", "a", "1", " ||", "[visible]", "b", "2"}, "b=2", {{"b", 2.0F}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> lines{"[mesh]", "a.x"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    std::string text;
    // Lines end in a bare LF here, unlike those of text_of, so this table also covers files
    // without CR.
    for (auto l : lines) text.append(l).append("\n");
    SCOPED_TRACE(text);
    const Model m = parse(text);
    // Has to stop the test on failure, since the next lines index the first mesh.
    ASSERT_EQ(m.meshes.size(), 1U);
    EXPECT_EQ(describe(m.meshes[0]), c.visibility);
    EXPECT_EQ(m.meshes[0].visible, c.visible);
  }
  // Without a mesh the lines are read and nothing is kept.
  const Model none = parse({"||", "[visible]", "a", "1", "[mesh]", "m.x"});
  EXPECT_THAT(none.meshes[0].visibility, IsEmpty());
}

TEST(Model, AnimationTokensApplyToTheLastAnimation) {
  // Tokens carry no brackets and take a fixed number of lines: three for "origin_trans", none for
  // "origin_from_mesh", two (variable and factor) for "anim_rot" and "anim_trans". A wrong count
  // would shift the lines after it, so the later values check the earlier tokens as well.
  const Model m = parse({"[mesh]", "door.x", "[newanim]", "origin_trans", "1", "2", "3", "origin_rot_x", "90",
                         "anim_rot", " door_0 ", "-1,5", "offset", "0.5", "delay", "2", "maxspeed", "3",
                         "[newanim]", "origin_from_mesh", "origin_rot_y", "1", "origin_rot_z", "2", "anim_trans",
                         "step", "0.1", "Offset", "9"});
  ASSERT_EQ(m.meshes.size(), 1U);
  const auto& anims = m.meshes[0].animations;
  ASSERT_EQ(anims.size(), 2U);
  // Origins form one list in file order, whatever their kinds. ElementsAre checks that order,
  // which matters because moving and then turning differs from turning and then moving.
  EXPECT_THAT(anims[0].origins, ElementsAre(AnimOrigin{AnimOrigin::Trans{{1, 2, 3}}}, AnimOrigin{AnimOrigin::RotX{90}}));
  EXPECT_EQ(anims[0].kind, AnimKind::Rotation);
  EXPECT_EQ(anims[0].var, "door_0");
  EXPECT_EQ(anims[0].factor, -1.5F);
  EXPECT_EQ(anims[0].offset, 0.5F);
  EXPECT_EQ(anims[0].delay, 2.0F);
  EXPECT_EQ(anims[0].maxspeed, 3.0F);
  EXPECT_THAT(anims[1].origins, ElementsAre(AnimOrigin{AnimOrigin::FromMesh{}}, AnimOrigin{AnimOrigin::RotY{1}},
                                            AnimOrigin{AnimOrigin::RotZ{2}}));
  EXPECT_EQ(anims[1].kind, AnimKind::Translation);
  EXPECT_EQ(anims[1].factor, 0.1F);
  // "Offset" is no token.
  EXPECT_EQ(anims[1].offset, 0.0F);

  // With no animation the token's lines are still read, even a keyword line
  // where a value belongs: the second "[mesh]" is the offset's value here.
  const Model cut = parse({"anim_rot", "x", "1", "[mesh]", "a.x", "offset", "[mesh]", "b.x"});
  // "anim_rot" takes "x" and "1", "a.x" becomes the mesh, and "offset" swallows the second
  // "[mesh]". The leftover "b.x" then stands outside any keyword and has no effect.
  ASSERT_EQ(cut.meshes.size(), 1U);
  EXPECT_THAT(cut.meshes[0].animations, IsEmpty());
}

TEST(Model, KeywordsCountOnlyInTheGamesSpelling) {
  // "[lod]", "[ctc]" and "[matl_nozwrite]" have no effect in this spelling, yet they are not
  // reported as unknown either. "[HTMLTEXTURE]" and "[Matl_Glow]" do work as written here. Line
  // numbers count from 1, which puts "[Foo]" at 20.
  const Model m = parse({"[mesh]", "a.x", "[matl]", "t.bmp", "0",
                         "[lod]", "0.5", "[ctc]", "Paint", "paints", "1", "[matl_nozwrite]",
                         "[HTMLTEXTURE]", "256", "128", "screen", "[Matl_Glow]", "glow.bmp", "0.5",
                         "[Foo]", "bar", "[CTC]", "Paint", "paints", "2"});
  EXPECT_EQ(m.lods, (std::vector<Lod>{{0, 0.0F}}));
  ASSERT_EQ(m.ctcs.size(), 1U);
  // The number 2 tells which of the two entries was kept: the lower-case "[ctc]" carried 1.
  EXPECT_EQ(m.ctcs[0].number, 2);
  const MaterialDef& matl = m.meshes[0].materials.back();
  EXPECT_FALSE(matl.nozwrite);
  EXPECT_EQ(matl.glow, TextNumber("glow.bmp", 0.5F));
  ASSERT_EQ(m.html_textures.size(), 1U);
  EXPECT_EQ(m.html_textures[0].name, "screen");
  // Only the unknown keyword is recorded, in lower case with its line number.
  EXPECT_EQ(m.unknown_keywords, (std::vector<std::pair<std::string, std::size_t>>{{"foo", 20}}));
}

TEST(Model, DisabledStretchesAreNotRead) {
  const Model m = parse({"[mesh]", "a.x", "-<DISABLED>-", "[mesh]", "hidden.x", "[Foo]", "-<ENABLED>-",
                         "[mesh]", "b.x", "-<DISABLED>-", "[mesh]", "c.x"});
  // Two meshes remain, "a.x" and "b.x". The second "-<DISABLED>-" has no closing line, so it runs
  // to the end of the file and takes "c.x" with it.
  ASSERT_EQ(m.meshes.size(), 2U);
  EXPECT_EQ(m.meshes[1].file, "b.x");
  EXPECT_THAT(m.unknown_keywords, IsEmpty());
}

TEST(Model, MeshSettings) {
  ruvo_testing::LogCapture log;
  const Model m = parse({"[noDistanceCheck]", "[terrainhole]", "hole_a", "[viewpoint]", "3", "[shadow]",
                         "[mesh]", "body.x ", "[shadow]", "[isshadow]", "[smoothskin]", "[noDistanceCheck]",
                         "[viewpoint]", "2", "[mouseevent]", "ev_door", "[mouseevent]", "ev_door2",
                         "[animparent]", "parent", "[mesh_ident]", "ident", "[terrainhole]", "hole_b",
                         "[illumination]", "1", "2", "3", "4", "[setbone]", "bone", "7",
                         "[illumination_interior]", "1", "0", "3", "2", "-1", "[interiorlight]", "a", "1", "0",
                         "0", "0", "0", "0", "0", "[mesh]", "second.x"});
  // The line before the first mesh sets the model's flag; the one after "body.x" sets that mesh's
  // own.
  EXPECT_TRUE(m.no_distance_check);
  // The model lists both holes, including the one that body also keeps for itself.
  EXPECT_EQ(m.terrain_holes, (std::vector<std::string>{"hole_a", "hole_b"}));
  ASSERT_EQ(m.meshes.size(), 2U);
  const MeshDef& body = m.meshes[0];
  EXPECT_EQ(body.file, "body.x");
  EXPECT_TRUE(body.shadow && body.isshadow && body.smoothskin && body.no_distance_check);
  EXPECT_EQ(body.viewpoint, 2);
  // A repeated "[mouseevent]" replaces the name instead of adding a second.
  EXPECT_EQ(body.mouseevent, "ev_door2");
  EXPECT_EQ(body.animparent, "parent");
  EXPECT_EQ(body.mesh_ident, "ident");
  EXPECT_EQ(body.terrainhole, "hole_b");
  EXPECT_THAT(body.illumination, ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(body.bones, ElementsAre(std::pair<std::string, std::int32_t>("bone", 7)));
  // The list reads on while lines hold integers; with one lamp only 0 stays.
  EXPECT_THAT(body.illumination_interior, ElementsAre(0));
  // A new mesh starts from the list of the one before it.
  EXPECT_THAT(m.meshes[1].illumination_interior, ElementsAre(0));
  // Unlike the interior list, these settings start afresh with a new mesh. The "[shadow]" and
  // "[viewpoint]" lines ahead of the first mesh do not reach it either.
  EXPECT_FALSE(m.meshes[1].shadow);
  EXPECT_EQ(m.meshes[1].viewpoint, 0);
}

TEST(Model, ModelSettings) {
  const Model m = parse({"[setvar]", "before", "1", "[item]", "  Wheel  ", "second ", "third", "[setvar]", "v",
                         "2,5", "[CTC]", "Paint", "Paints\\Bus", "3", "[CTCTexture]", "a.bmp", "b.bmp", "[light]",
                         "1", "2", "3", "4", "5", "6", "7", "[scripttexture]", "512", "256", "[VFDmaxmin]", "1",
                         "2", "3", "4", "5", "6", "[detail_factor]", "2", "[tex_detail_factor]", "0.5",
                         "[rendertype]", " Interior ", "[texchanges]", "tex.txt", "[surface]", " 0 ",
                         "[spotlight]", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  // "[setvar]" goes to the model until an "[item]" opens; after that it goes to the item, which is
  // why "v" is missing here.
  EXPECT_EQ(m.vars, (std::vector<std::pair<std::string, float>>{{"before", 1.0F}}));
  ASSERT_EQ(m.items.size(), 1U);
  EXPECT_EQ(m.items[0].name, "Wheel");
  EXPECT_EQ(m.items[0].second, "second");
  EXPECT_EQ(m.items[0].vars, (std::vector<std::pair<std::string, float>>{{"v", 2.5F}}));
  EXPECT_EQ(m.ctcs, (std::vector<Ctc>{{"Paint", "Paints\\Bus", 3}}));
  EXPECT_EQ(m.ctc_textures, (std::vector<std::pair<std::string, std::string>>{{"a.bmp", "b.bmp"}}));
  ASSERT_EQ(m.lights.size(), 1U);
  // Light values are kept as the text of their lines, not as numbers.
  EXPECT_EQ(m.lights[0][6], "7");
  EXPECT_EQ(m.script_textures, (std::vector<ScriptTexture>{{512, 256}}));
  EXPECT_EQ(m.vfd_max_min, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.detail_factor, 2.0F);
  EXPECT_EQ(m.tex_detail_factor, 0.5F);
  EXPECT_EQ(m.rendertype, "interior");
  EXPECT_EQ(m.texchanges, std::vector<std::string>{"tex.txt"});
  // An empty optional does not equal false, so this also proves that the keyword was read. The
  // spaces around "0" are trimmed before the comparison.
  EXPECT_EQ(m.surface, false);
  ASSERT_EQ(m.spotlights.size(), 1U);
  EXPECT_EQ(m.spotlights[0].values[11], 12.0F);

  // Only a word exactly "0" turns the surface off.
  for (const auto& [word, on] : {std::pair<const char*, bool>{"", true}, {"00", true}, {"1", true}}) {
    // The word is compared as text, so "00" keeps the surface on although its number is zero.
    EXPECT_EQ(parse({"[surface]", word}).surface, on) << word;
  }
}

TEST(Model, LoadReadsThroughTheFileAccessAndWritesNothing) {
  ruvo_testing::TempDir dir;
  const std::string bytes = model_test::text_of({"[mesh]", "bus.x", "[CTC]", "Paint", "paints", "1"});
  ruvo_testing::write_file(dir / "bus.cfg", bytes);
  const auto m = Model::load(dir / "bus.cfg");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->path, dir / "bus.cfg");
  EXPECT_EQ(m->ctcs.size(), 1U);
  EXPECT_EQ(ruvo_testing::read_file(dir / "bus.cfg"), bytes);
  // One entry in the folder means that loading left no backup or temporary file beside the
  // original.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // A missing file, and a folder where the file belongs, fail with the reader's error.
  for (const char* name : {"missing.cfg", "folder.cfg"}) {
    // Runs in both rounds; creating a folder that already exists is no error for create_directory,
    // it just returns false.
    std::filesystem::create_directory(dir / "folder.cfg");
    const auto failed = Model::load(dir / name);
    ASSERT_FALSE(failed) << name;
    // The message opens with the full path, so it tells which file failed without help from the
    // caller.
    EXPECT_THAT(failed.error().text(), ::testing::StartsWith((dir / name).string() + ": ")) << name;
  }
}
