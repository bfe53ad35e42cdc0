/*
 * Parses short configuration texts and checks which materials a mesh ends up with, in what order
 * and with which settings. A "[matl]", "[matl_change]" or "[matl_item]" line chooses the material
 * that later setting lines write to, so the order of lines in each case is part of what is tested.
 * Most cases put their lines behind one "[mesh]", parse the whole text and look at the material
 * list of mesh 0. Others call the merging of an item with its base directly, or feed keywords one
 * at a time to a copied model.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model_fixture.hpp"

using namespace ruvo_model;
using model_test::materials;
using model_test::parse;
using model_test::text_of;
using model_test::unknown_names;
using ::testing::IsEmpty;

namespace {

// Each material in short: name, index and its kind ("base", "change", "item").
std::vector<std::string> outline(const MeshDef& mesh) {
  std::vector<std::string> out;
  for (const MaterialDef* m : materials(mesh)) {
    // An item also carries its change entry, so the item test must come first; the other way
    // round, items would be listed as "change".
    out.push_back(m->name + "/" + std::to_string(m->index) + " " +
                  (m->item ? "item" : m->change ? "change" : "base"));
  }
  return out;
}

// Puts the lines behind a mesh of their own, because material lines without a mesh are dropped.
// The result is always in meshes[0].
Model with_mesh(std::initializer_list<std::string_view> lines) {
  return parse(text_of({"[mesh]", "body.x"}) + text_of(lines));
}

}  // namespace

TEST(Materials, SelectingChangingAndMakingItems) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    std::vector<std::string> outline;
  };
  // Names match in any letter case and keep their first spelling: "A.BMP" finds a.bmp and moves it
  // behind b.bmp. The index is part of the identity, so a.bmp/0 and a.bmp/1 are two materials. A
  // change entry followed directly by an item gets no base; it takes a setting or a texture lookup
  // to insert one.
  const Case cases[] = {
      // Selecting a texture again moves it, with its settings, to the end.
      {{"[matl]", "a.bmp", "0", "[matl]", "b.bmp", "0", "[matl]", "A.BMP", "0"}, {"b.bmp/0 base", "a.bmp/0 base"}},
      {{"[matl]", "a.bmp", "0", "[matl]", "a.bmp", "1"}, {"a.bmp/0 base", "a.bmp/1 base"}},
      // A setting after a change entry with no base inserts the base just before it.
      {{"[matl_change]", "c.bmp", "2", "var", "[matl_alpha]", "1"}, {"c.bmp/2 base", "c.bmp/2 change"}},
      // Looking up an HTML texture that does not exist settles the base all the same.
      {{"[matl_change]", "c.bmp", "2", "var", "[usehtmltexture]", "-1"}, {"c.bmp/2 base", "c.bmp/2 change"}},
      {{"[matl]", "a.bmp", "0", "[matl_change]", "a.bmp", "0", "v", "[matl_item]", "[matl_item]"},
       {"a.bmp/0 base", "a.bmp/0 change", "a.bmp/0 item", "a.bmp/0 item"}},
      // An item needs a change entry or an item last.
      {{"[matl]", "a.bmp", "0", "[matl_item]"}, {"a.bmp/0 base"}},
      {{"[matl_change]", "a.bmp", "0", "v", "[matl_item]", "[matl]", "b.bmp", "0", "[matl_item]"},
       {"a.bmp/0 change", "a.bmp/0 item", "b.bmp/0 base"}},
      {{"[matl_item]", "[matl_alpha]", "1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string_view>(c.lines)));
    const Model m = with_mesh(c.lines);
    EXPECT_EQ(outline(m.meshes[0]), c.outline);
    // A "[matl_item]" that makes nothing is still a known keyword and must not be reported as
    // unknown.
    EXPECT_THAT(m.unknown_keywords, IsEmpty());
  }
}

TEST(Materials, SettingsFollowTheCurrentMaterial) {
  // Selecting a.bmp the second time keeps its alpha of 2, adds the nozwrite flag and moves it
  // behind b.bmp. The alpha of 3 after the change entry creates the base of c.bmp. The order is
  // therefore b.bmp, a.bmp, the c.bmp base and the c.bmp change entry.
  const Model m = with_mesh({"[matl]", "a.bmp", "0", "[matl_alpha]", "2", "[matl]", "b.bmp", "0", "[matl]",
                             "a.bmp", "0", "[matl_noZwrite]", "[matl_change]", "c.bmp", "1", "v", "[matl_alpha]",
                             "3"});
  // The list holds pointers to the model's materials, so the model must outlive it.
  const auto mats = materials(m.meshes[0]);
  ASSERT_EQ(mats.size(), 4U);
  EXPECT_EQ(mats[1]->name, "a.bmp");
  EXPECT_EQ(mats[1]->alpha, 2);
  EXPECT_TRUE(mats[1]->nozwrite);
  // The change entry keeps its defaults; its new base took the alpha.
  EXPECT_EQ(mats[2]->name, "c.bmp");
  EXPECT_TRUE(mats[2]->is_base());
  EXPECT_EQ(mats[2]->alpha, 3);
  EXPECT_TRUE(mats[2]->alpha_set);
  ASSERT_TRUE(mats[3]->change);
  EXPECT_EQ(*mats[3]->change, (MaterialChange{"c.bmp", 1, "v"}));
  EXPECT_FALSE(mats[3]->alpha_set);

  // Without a mesh or a material the lines are read, known and dropped.
  const Model early = parse({"[matl_alpha]", "5", "[matl]", "x.bmp", "0", "[mesh]", "a.x", "[matl_envmap]",
                             "env.bmp", "1", "[matl]", "y.bmp", "0"});
  EXPECT_THAT(early.unknown_keywords, IsEmpty());
  // The x.bmp line came before the mesh and is not held back for it. The envmap came after the
  // mesh but before a material, so it does not carry over to y.bmp either.
  ASSERT_EQ(early.meshes[0].materials.size(), 1U);
  EXPECT_EQ(early.meshes[0].materials.front().name, "y.bmp");
  EXPECT_FALSE(early.meshes[0].materials.front().envmap);
}

TEST(Materials, ItemsInheritFromTheirBase) {
  // The change entry writes "A.bmp" and still finds a.bmp as its base. Two items follow: the first
  // gets its own alpha, zbias and addressing, the second only a lightmap.
  const Model m = with_mesh({"[matl]", "a.bmp", "0", "[matl_noZwrite]", "[matl_Zbias]", "4", "[matl_envmap]",
                             "env.bmp", "0.5", "[matl_lightmap]", "l1.bmp", "x", "[matl_lightmap]", "l2.bmp", "y",
                             "[matl_freetex]", "f.bmp", "1", "[matl_texadress_border]", "1", "2", "3", "4",
                             "[matl_emissive_nits]", "300", "[matl_change]", "A.bmp", "0", "v", "[matl_item]",
                             "[matl_alpha]", "2", "[matl_Zbias]", "1", "[matl_texadress_clamp]", "[matl_item]",
                             "[matl_lightmap]", "own.bmp", "z"});
  // The order is base, change entry, first item, second item.
  const auto mats = materials(m.meshes[0]);
  ASSERT_EQ(mats.size(), 4U);
  const MaterialDef& base = *mats[0];
  // The alpha line follows an item, so it must not reach back to the base.
  EXPECT_FALSE(base.alpha_set);
  const MaterialDef& first = *mats[2];
  EXPECT_TRUE(first.item);
  // The item takes its name from the change entry, in that spelling, and not from the base.
  EXPECT_EQ(first.name, "A.bmp");
  EXPECT_TRUE(first.change);
  EXPECT_TRUE(first.nozwrite);
  EXPECT_EQ(first.alpha, 2);
  EXPECT_EQ(first.zbias, 1);
  EXPECT_EQ(first.envmap, TextNumber("env.bmp", 0.5F));
  EXPECT_EQ(first.lightmap, TextPair("l2.bmp", "y"));
  // Both lightmaps of the base are inherited as a list, while the single lightmap field holds the
  // last of them.
  EXPECT_EQ(first.lightmap_list.size(), 2U);
  EXPECT_EQ(first.freetex_list, std::vector<TextPair>{TextPair("f.bmp", "1")});
  ASSERT_TRUE(first.emission);
  EXPECT_EQ(first.emission->nits, 300.0F);
  // Settings after an item apply to the item.
  EXPECT_EQ(first.texadress, TexAddress::Clamp);
  // The base's border stays although the item ends as Clamp, because it was inherited before the
  // clamp line was read. An item that is already Clamp when it inherits gets no border, as the
  // next test shows.
  EXPECT_EQ(first.border, (std::array<float, 4>{1, 2, 3, 4}));
  const MaterialDef& second = *mats[3];
  // The second item starts again from the base: it has the base's zbias of 4, not the 1 given to
  // the first item.
  EXPECT_EQ(second.zbias, 4);
  EXPECT_EQ(second.texadress, TexAddress::Border);
  // The item's own lightmap is added behind the two inherited ones and becomes the current one.
  EXPECT_EQ(second.lightmap_list.size(), 3U);
  EXPECT_EQ(second.lightmap, TextPair("own.bmp", "z"));

  // The item with alpha 2 and nozwrite inherited, while the base keeps no alpha.
  const Model simple = with_mesh({"[matl]", "a.bmp", "0", "[matl_noZwrite]", "[matl_change]", "a.bmp", "0",
                                  "var", "[matl_item]", "[matl_alpha]", "2"});
  const auto s = materials(simple.meshes[0]);
  ASSERT_EQ(s.size(), 3U);
  EXPECT_FALSE(s[0]->alpha_set);
  EXPECT_TRUE(s[2]->item && s[2]->nozwrite && s[2]->alpha_set);
  EXPECT_EQ(s[2]->alpha, 2);
}

// Calls inherit directly on hand-made materials, which allows states that parsing would not
// readily give, such as a lightmap without a list.
TEST(Materials, InheritKeepsWhatTheItemHas) {
  MaterialDef base;
  base.name = "base.bmp";
  base.alpha = 5;
  base.alpha_set = true;
  base.zbias = 3;
  base.nodirt = true;
  base.texadress = TexAddress::Border;
  base.border = {1, 1, 1, 1};
  base.freetex_list = {{"f", "1"}};
  base.lightmap = TextPair("l", "1");
  base.lightmap_list = {{"l", "1"}};
  base.metallic = 0.5F;

  MaterialDef item;
  item.name = "item.bmp";
  item.index = 2;
  item.item = true;
  // A zero alpha with the flag set counts as the item's own. The flag decides, not the value, so
  // the base's 5 must not replace it.
  item.alpha = 0;
  item.alpha_set = true;
  item.zbias = 1;
  item.texadress = TexAddress::Clamp;
  item.freetex_list = {{"own", "2"}};
  // The item's lightmap list is empty, so this lone value does not count as its own and the base's
  // pair replaces it.
  item.lightmap = TextPair("stale", "0");
  item.metallic = 0.25F;
  item.inherit(base);
  // Name and index identify the item and are not taken from the base.
  EXPECT_EQ(item.name, "item.bmp");
  EXPECT_EQ(item.index, 2);
  EXPECT_EQ(item.alpha, 0);
  EXPECT_EQ(item.zbias, 1);
  EXPECT_TRUE(item.nodirt);
  EXPECT_EQ(item.texadress, TexAddress::Clamp);
  // With its own Clamp addressing the item takes no border from the base, so the numbers stay at
  // zero.
  EXPECT_EQ(item.border, (std::array<float, 4>{}));
  // A list that already has entries is kept as it is; the base's entries are not mixed in.
  EXPECT_EQ(item.freetex_list, std::vector<TextPair>{TextPair("own", "2")});
  EXPECT_EQ(item.lightmap, TextPair("l", "1"));
  EXPECT_EQ(item.metallic, 0.25F);

  // An item with default addressing takes the base's, and its border unless it has one.
  MaterialDef bordered;
  // One non-zero number is enough for the border to count as the item's own, so the addressing is
  // inherited but these numbers stay.
  bordered.border = {0, 2, 0, 0};
  bordered.inherit(base);
  EXPECT_EQ(bordered.texadress, TexAddress::Border);
  EXPECT_EQ(bordered.border, (std::array<float, 4>{0, 2, 0, 0}));
  EXPECT_EQ(bordered.alpha, 5);
  EXPECT_TRUE(bordered.alpha_set);
}

TEST(Materials, PlainSettings) {
  // One material receives all these settings in turn. Where two lines write the same field the
  // later one wins, as with mirror followed by mirroronce.
  const Model m = with_mesh({"[matl]", "a.bmp", "0", "[matl_noZcheck]", "[matl_envmaprealtime]", "[matl_nodirt]",
                             "[matl_envmap_mask]", "mask.bmp", "[matl_bumpmap]", "bump.bmp", "2",
                             "[matl_transmap]", "t.bmp", "[matl_raindropmap]", "r.bmp", "[matl_nightmap]", "n.bmp",
                             "[texcoordtransX]", "tx", "[texcoordtransY]", "ty", "[alphascale]", "as",
                             "[matl_texadress_mirror]", "[matl_texadress_mirroronce]", "[useScriptTexture]", "99",
                             "[useTextTexture]", "7", "[matl_allcolor]", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                             "10", "11", "12", "13", "14", "[matl_freetex]", "f1", "a", "[matl_freetex]", "f2", "b",
                             "[matl_glow]", "g.bmp", "0,25"});
  const MaterialDef& a = m.meshes[0].materials.back();
  EXPECT_TRUE(a.nozcheck && a.envmaprealtime && a.nodirt);
  EXPECT_EQ(a.envmap_mask, "mask.bmp");
  EXPECT_EQ(a.bumpmap, TextNumber("bump.bmp", 2.0F));
  EXPECT_EQ(a.transmap, "t.bmp");
  EXPECT_EQ(a.raindropmap, "r.bmp");
  EXPECT_EQ(a.nightmap, "n.bmp");
  EXPECT_EQ(a.texcoordtransx, "tx");
  EXPECT_EQ(a.texcoordtransy, "ty");
  EXPECT_EQ(a.alphascale, "as");
  EXPECT_EQ(a.texadress, TexAddress::MirrorOnce);
  // Stored without a check against the lists.
  EXPECT_EQ(a.script_texture, 99);
  EXPECT_EQ(a.text_texture, 7);
  ASSERT_TRUE(a.allcolor);
  // The fourteenth number, at index 13, shows that the whole row was read in order.
  EXPECT_EQ((*a.allcolor)[13], 14.0F);
  // The field holds the last pair, while the list keeps both.
  EXPECT_EQ(a.freetex, TextPair("f2", "b"));
  EXPECT_EQ(a.freetex_list.size(), 2U);
  EXPECT_EQ(a.glow, TextNumber("g.bmp", 0.25F));
}

TEST(Materials, ClampedValues) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    // A pointer to a member lets one loop check a different field in each case.
    std::optional<float> MaterialDef::*field;
    float expected;
  };
  // Values outside the range move to its nearest end: a roughness of 1.5 becomes 1, a normal
  // strength of 7 becomes 4 and a metallic of -1 becomes 0. The last case also shows that keywords
  // match in any letter case.
  const Case cases[] = {
      {{"[matl_roughness]", "1.5"}, &MaterialDef::roughness, 1.0F},
      {{"[matl_normal_strength]", "7"}, &MaterialDef::normal_strength, 4.0F},
      {{"[matl_normal_strength]", "2,5"}, &MaterialDef::normal_strength, 2.5F},
      {{"[matl_metallic]", "-1"}, &MaterialDef::metallic, 0.0F},
      {{"[matl_occlusion_strength]", "3"}, &MaterialDef::occlusion_strength, 1.0F},
      {{"[led_glow_effect]", "0.5"}, &MaterialDef::led_glow, 0.5F},
      {{"[LED_GLOW_EFFECT]", "-0.5"}, &MaterialDef::led_glow, 0.0F},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> lines{"[matl]", "a.bmp", "0"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    SCOPED_TRACE(*c.lines.begin());
    std::string text = text_of({"[mesh]", "x"});
    for (auto l : lines) text.append(l).append("\n");
    const Model m = parse(text);
    // An empty optional is unequal to any number, so a keyword that set nothing fails here too.
    EXPECT_EQ(m.meshes[0].materials.back().*c.field, c.expected);
  }
  const Model color = with_mesh({"[matl]", "a.bmp", "0", "[matl_basecolor]", "-1", "0.5", "9"});
  // Each component is limited on its own: -1 becomes 0, 0.5 stays and 9 becomes 1.
  EXPECT_EQ(color.meshes[0].materials.back().basecolor, (std::array<float, 3>{0.0F, 0.5F, 1.0F}));
}

TEST(Materials, Emission) {
  struct Case {
    std::initializer_list<std::string_view> lines;
    emission::Emission expected;
  };
  // Starts from a default Emission and changes just the named fields, so the comparison also
  // proves that the others kept their defaults.
  const auto with = [](auto change) {
    emission::Emission e;
    change(e);
    return e;
  };
  // Repeated lines replace what the earlier ones set: an empty tag clears "warm", and an empty
  // texture line clears mask.png. A single fade number serves for both values, and negative ones
  // become 0. A kelvin value of 100 is raised to 500.
  const Case cases[] = {
      {{"[matl_emissive_kelvin]", "100"}, with([](auto& e) { e.kelvin = 500.0F; })},
      {{"[matl_emissive_kelvin]", "99999", "Filament"}, with([](auto& e) {
         // 99999 is lowered to 40000, and "Filament" sets the flag without being stored as a tag.
         e.kelvin = 40000.0F;
         e.filament = true;
       })},
      {{"[matl_emissive_kelvin]", "3000", "Filament", "[matl_emissive_kelvin]", "3000", "warm"},
       with([](auto& e) {
         // The second line replaces the first completely, so the filament flag is off again.
         e.kelvin = 3000.0F;
         e.kelvin_tag = "warm";
       })},
      {{"[matl_emissive_kelvin]", "3000", "warm", "[matl_emissive_kelvin]", "3000", ""},
       with([](auto& e) { e.kelvin = 3000.0F; })},
      {{"[matl_emissive_fade]", "2"}, with([](auto& e) { e.fade = {2.0F, 2.0F}; })},
      {{"[matl_emissive_fade]", "2", "0,5"}, with([](auto& e) { e.fade = {2.0F, 0.5F}; })},
      {{"[matl_emissive_fade]", "-2", "-1"}, with([](auto& e) { e.fade = {0.0F, 0.0F}; })},
      {{"[matl_emissive]", "2", "0.5", "-1", "-3", " tail ", "[matl_emissive]", "1", "1", "1", "4"},
       with([](auto& e) { e.strength = 4.0F; })},
      {{"[matl_emissive]", "2", "0.5", "-1", "3", " tail "}, with([](auto& e) {
         // The colour 2, 0.5, -1 is limited to 0 to 1 per component. The strength is not held to
         // 1, and the tag is stored trimmed.
         e.colour = {1.0F, 0.5F, 0.0F};
         e.strength = 3.0F;
         e.tag = "tail";
       })},
      {{"[matl_emissive_nits]", "-5"}, with([](auto& e) { e.nits = 0.0F; })},
      {{"[matl_emissive_texture]", " mask.png ", "[matl_emissive_texture]", ""}, emission::Emission{}},
      {{"[Matl_Emissive_Texture]", " mask.png "}, with([](auto& e) { e.texture = "mask.png"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string_view>(c.lines)));
    std::string text = text_of({"[mesh]", "x", "[matl]", "a.bmp", "0"});
    for (auto l : c.lines) text.append(l).append("\n");
    const Model m = parse(text);
    // The emission stays present even when its last line cleared the texture; it then equals a
    // default one.
    ASSERT_TRUE(m.meshes[0].materials.back().emission);
    EXPECT_EQ(*m.meshes[0].materials.back().emission, c.expected);
  }
}

TEST(Materials, ScriptTextureLookups) {
  // The three kinds share one list of script textures, in which the script, HTML and navigator
  // textures take places 0, 1 and 2. The navigator's optional lines end at "[mesh]", which stays
  // unread.
  const Model m = parse({"[scripttexture]", "64", "64", "[htmltexture]", "512", "256", "page", "[navigatortexture]",
                         "256", "256", "[mesh]", "x", "[matl]", "a.bmp", "0", "[usehtmltexture]", "0", "[matl]",
                         "b.bmp", "0", "[usenavigatortexture]", "0", "[matl]", "c.bmp", "0", "[usehtmltexture]",
                         "-1", "[usehtmltexture]", "1", "[usenavigatortexture]", "-1"});
  const auto mats = materials(m.meshes[0]);
  ASSERT_EQ(mats.size(), 3U);
  // The keyword's 0 counts within the HTML textures and is translated to place 1 in the shared
  // list; likewise the navigator's 0 becomes 2.
  EXPECT_EQ(mats[0]->script_texture, 1);
  EXPECT_EQ(mats[1]->script_texture, 2);
  // With one HTML texture, both -1 and 1 are out of range, as is the navigator's -1, so c.bmp
  // keeps no texture.
  EXPECT_EQ(mats[2]->script_texture, std::nullopt);
}

TEST(Materials, ModelLevelKeywords) {
  std::vector<std::string_view> smoke_lines{"[smoke]"};
  const std::string nineteen[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                  "11", "12", "13", "14", "15", "16", "17", "18", "19 "};
  // The views point into the array above, which must live until the text has been put together.
  smoke_lines.insert(smoke_lines.end(), std::begin(nineteen), std::end(nineteen));
  std::string text;
  for (auto l : smoke_lines) text.append(l).append("\n");
  text += text_of({"[PS_attachTo]", "[mesh]", "1", "2", "[particle_emitter]", " a ", "", "\tb", "[PS_attachTo]",
                   "1", "2", "3", "[ps_attachto]", "4", "5", "6", "[texchanges]", "t.txt"});
  const Model m = parse(text);
  ASSERT_EQ(m.smokes.size(), 1U);
  EXPECT_EQ(m.smokes[0].lines.size(), 19U);
  // Smoke lines are stored trimmed, unlike the emitter lines below, which keep their spaces, the
  // tab and the empty line.
  EXPECT_EQ(m.smokes[0].lines[18], "19");
  // "[PS_attachTo]" before any emitter took its three lines, "[mesh]" among them.
  EXPECT_THAT(m.meshes, IsEmpty());
  ASSERT_EQ(m.particle_emitters.size(), 1U);
  EXPECT_EQ(m.particle_emitters[0].lines, (std::vector<std::string>{" a ", "", "\tb"}));
  // The first attachment after the emitter stays. The later 4, 5, 6 does not replace it, although
  // its keyword is recognised.
  EXPECT_EQ(m.particle_emitters[0].attach_to, (Vec3{1, 2, 3}));
  EXPECT_EQ(m.texchanges, std::vector<std::string>{"t.txt"});
  EXPECT_THAT(unknown_names(m), IsEmpty());
}

TEST(Materials, ACopiedModelFindsItsOwnMaterials) {
  const Model original = with_mesh({"[matl]", "a.bmp", "0", "[matl]", "b.bmp", "0", "[matl_change]", "c.bmp", "0",
                                    "v"});
  // Selecting moves entries within the material list, so a copy that still referred to the
  // original's entries would reorder or change the wrong model.
  Model copy = original;
  // One reader feeds all the calls below, so the lines must follow their order: two for the
  // material, one for the alpha, three for the change entry and none for the item.
  const ruvo_cfg::CfgFile more{"more.cfg", ruvo_cfg::Lines({"A.bmp", "0", "1", "c.bmp", "0", "v"})};
  ruvo_cfg::CfgReader reader(more);
  ASSERT_TRUE(copy.handle_keyword("matl", reader));
  ASSERT_TRUE(copy.handle_keyword("matl_alpha", reader));
  ASSERT_TRUE(copy.handle_keyword("matl_change", reader));
  ASSERT_TRUE(copy.handle_keyword("matl_item", reader));
  // The a.bmp entry moves to the end, then the new change entry and its item follow. The older
  // c.bmp change entry stays in place, and no base is inserted because no setting follows either
  // of them.
  EXPECT_EQ(outline(copy.meshes[0]), (std::vector<std::string>{"b.bmp/0 base", "c.bmp/0 change", "a.bmp/0 base",
                                                                "c.bmp/0 change", "c.bmp/0 item"}));
  EXPECT_EQ(copy.meshes[0].materials.begin()->name, "b.bmp");
  EXPECT_EQ(std::next(copy.meshes[0].materials.begin(), 2)->alpha, 1);
  // The original keeps its order and length, which shows that the two models share no material
  // list.
  EXPECT_EQ(outline(original.meshes[0]), (std::vector<std::string>{"a.bmp/0 base", "b.bmp/0 base", "c.bmp/0 change"}));
}
