// Files cut short and files far larger than any model: read whole, in time that
// grows with their size (the CTest time limit catches anything worse).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "model_fixture.hpp"
#include "ruvo_cfg/reader.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/log_capture.hpp"

using namespace ruvo_model;
using model_test::parse;
using ::testing::IsEmpty;

namespace {

// Every keyword the reader knows, in lower case.
constexpr std::string_view kKnown[] = {
    "lod", "mesh", "item", "setvar", "ctc", "ctctexture", "light", "interiorlight", "spotlight", "spotlight_2",
    "spotlight_cookie", "scripttexture", "htmltexture", "navigatortexture", "texttexture", "texttexture_enh",
    "vfdmaxmin", "detail_factor", "tex_detail_factor", "rendertype", "surface", "nodistancecheck", "shadow",
    "isshadow", "smoothskin", "viewpoint", "mouseevent", "animparent", "mesh_ident", "terrainhole", "illumination",
    "illumination_interior", "light_emitter_interior", "setbone", "newanim", "visible", "visible_range",
    "light_enh", "light_enh_2", "matl", "matl_change", "matl_item", "matl_alpha", "matl_nozwrite", "matl_nozcheck",
    "matl_zbias", "matl_envmap", "matl_envmaprealtime", "matl_envmap_mask", "matl_bumpmap", "matl_transmap",
    "matl_raindropmap", "matl_nightmap", "matl_lightmap", "matl_freetex", "matl_glow", "matl_nodirt",
    "matl_allcolor", "matl_texadress_mirror", "matl_texadress_clamp", "matl_texadress_border",
    "matl_texadress_mirroronce", "texcoordtransx", "texcoordtransy", "alphascale", "usescripttexture",
    "usehtmltexture", "usenavigatortexture", "usetexttexture", "matl_basecolor", "matl_metallic", "matl_roughness",
    "matl_normal_strength", "matl_occlusion_strength", "led_glow_effect", "matl_emissive", "matl_emissive_nits",
    "matl_emissive_kelvin", "matl_emissive_fade", "matl_emissive_texture", "texchanges", "smoke",
    "particle_emitter", "ps_attachto"};

// The table above is in lower case, but a keyword such as "[lod]" has no effect in that form. The
// name is therefore turned into the game's spelling where one is listed and used unchanged
// otherwise.
std::string written(std::string_view name) {
  return "[" + std::string(ruvo_cfg::ruvo_spelling(name).value_or(name)) + "]";
}

}  // namespace

TEST(Robustness, EveryKeywordCutShortByTheEndIsKnownAndReadsEmpty) {
  ruvo_testing::LogCapture log;
  for (std::string_view name : kKnown) {
    // The first text ends in CR LF right after the keyword, the second at the closing bracket
    // itself, so both ways of running out of lines are tried.
    const std::string keyword = written(name);
    // Once where the keyword has a mesh and a material to apply to, once where it has none.
    for (const std::string& text : {model_test::text_of({"[mesh]", "a.x", "[matl_change]", "t.bmp", "0", "v",
                                                         "[matl_item]", keyword}),
                                    keyword}) {
      const Model m = parse(text);
      // A name in the table that the reader does not know would be recorded here. A keyword added
      // to the reader needs an entry in the table to be covered.
      EXPECT_THAT(m.unknown_keywords, IsEmpty()) << text;
    }
  }
  const Model ctc = parse({"[CTC]", "Paint"});
  // The entry is kept although two of its lines are missing: the text reads as empty and the
  // number as 0.
  EXPECT_EQ(ctc.ctcs, (std::vector<Ctc>{{"Paint", "", 0}}));
  const Model nav = parse({"[navigatortexture]"});
  // Missing sizes end up as 1, the smallest size a screen can have, and a missing scale as 1.0.
  // The source stays absent instead of becoming an empty text.
  EXPECT_EQ(nav.navigator_textures, (std::vector<screens::NavigatorTextureDef>{{std::nullopt, 0, 1.0, 1, 1, {}}}));
  const Model cookie = parse({"[spotlight_cookie]", "1"});
  ASSERT_EQ(cookie.spotlight_cookies.size(), 1U);
  EXPECT_EQ(cookie.spotlight_cookies[0].values[0], 1.0F);
  EXPECT_EQ(cookie.spotlight_cookies[0].word_2, "");
  const Model light = parse({"[mesh]", "a.x", "[light_enh_2]", "1"});
  ASSERT_EQ(light.meshes[0].light_enh_2.size(), 1U);
  // The one number given fills the first component, and the missing ones read as 0.
  EXPECT_EQ(light.meshes[0].light_enh_2[0].group_1, (Vec3{1, 0, 0}));
  EXPECT_EQ(light.meshes[0].light_enh_2[0].texture, std::nullopt);
}

TEST(Robustness, ManyChangesAndItemsOnOneMesh) {
  // Large enough to expose a search through the earlier materials at each change: with two entries
  // added per round, that would take about 200,000 times 200,000, or 40 billion, steps.
  constexpr int kPairs = 200'000;
  std::string text = model_test::text_of({"[mesh]", "m.x", "[matl]", "t.bmp", "0", "[matl_noZwrite]"});
  // Both "[matl_change]" and "[matl_item]" add an entry, even for a texture already present, which
  // gives 1 + 2 * 200,000 = 400,001 materials. The alpha line belongs to the item just opened.
  for (int i = 0; i < kPairs; ++i) text += "[matl_change]\nT.bmp\n0\nvar\n[matl_item]\n[matl_alpha]\n1\n";
  const Model m = parse(text);
  const auto& mats = m.meshes[0].materials;
  ASSERT_EQ(mats.size(), 1U + 2U * kPairs);
  // "[matl_noZwrite]" stands once, under the first "[matl]". Finding it on the last entry shows
  // that settings carry over to new entries, although "T.bmp" differs in case from "t.bmp".
  EXPECT_TRUE(mats.back().item && mats.back().nozwrite && mats.back().alpha_set);
  // The new entries hold copies: an alpha set on them does not reach back to the material they
  // came from.
  EXPECT_FALSE(mats.front().alpha_set);
}

TEST(Robustness, ManyTexturesSelectedAgain) {
  constexpr int kTextures = 100'000;
  std::string text = "[mesh]\nm.x\n";
  for (int round = 0; round < 2; ++round) {
    // The second round names the same textures again. Unlike "[matl_change]", a repeated "[matl]"
    // selects the existing entry, so the count stays at 100,000. Finding entries by scanning would
    // cost about 5 billion comparisons in that round alone.
    for (int i = 0; i < kTextures; ++i) text += "[matl]\nt" + std::to_string(i) + ".bmp\n0\n[matl_alpha]\n" + std::to_string(round) + "\n";
  }
  const Model m = parse(text);
  const auto& mats = m.meshes[0].materials;
  ASSERT_EQ(mats.size(), static_cast<std::size_t>(kTextures));
  EXPECT_EQ(mats.front().name, "t0.bmp");
  EXPECT_EQ(mats.back().name, "t" + std::to_string(kTextures - 1) + ".bmp");
  // Alpha was 0 after the first round; 1 shows that the second round wrote to the same entry.
  EXPECT_EQ(mats.back().alpha, 1);
}

TEST(Robustness, AMillionGroupBreaks) {
  std::string text = "[mesh]\nm.x\n";
  // A round ends with a break and the next starts with one, so two breaks stand between
  // neighbouring conditions and count once. The very first break adds nothing, while the very last
  // leaves an empty group: 500,000 + 1.
  for (int i = 0; i < 500'000; ++i) text += "||\n[visible]\nv\n1\n||\n";
  const Model m = parse(text);
  // Each condition opens a group; the doubled breaks add none.
  EXPECT_EQ(m.meshes[0].visibility.size(), 500'001U);
}

TEST(Robustness, AParticleEmitterRunningToTheEndOfAHugeFile) {
  ruvo_testing::TempDir dir;
  const std::string line(99, 'p');
  std::string text = "[mesh]\nm.x\n[particle_emitter]\n";
  constexpr std::size_t kSize = 100'000'000;
  // The loop may pass kSize by less than one line of 100 bytes, so this room is enough and the
  // text does not move while it grows.
  text.reserve(kSize + 100);
  std::size_t lines = 0;
  // The three opening lines take 30 bytes and a filler line takes 100, so the loop stops after
  // 1,000,000 lines at 100,000,030 bytes.
  for (; text.size() < kSize; ++lines) text.append(line).append("\n");
  ruvo_testing::write_file(dir / "huge.cfg", text);
  const std::size_t size = text.size();
  // The size was saved first because it is compared at the end. Clearing alone keeps the memory;
  // the shrink request is there to release it before the loader needs room for the same content.
  text.clear();
  text.shrink_to_fit();
  const auto m = Model::load(dir / "huge.cfg");
  ASSERT_TRUE(m) << m.error().text();
  ASSERT_EQ(m->particle_emitters.size(), 1U);
  // With no further keyword the emitter takes the lines up to the end of the file, and none may be
  // lost or joined.
  EXPECT_EQ(m->particle_emitters[0].lines.size(), lines);
  // Read, never written.
  EXPECT_EQ(std::filesystem::file_size(dir / "huge.cfg"), size);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}
