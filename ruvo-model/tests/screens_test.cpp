// Script-drawn textures: script, HTML and navigator screens, and text textures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model_fixture.hpp"

using namespace ruvo_model;
using model_test::parse;

TEST(Screens, EachScreenTakesTheNextScriptTextureSlot) {
  // Slots are numbered from 0 in file order across the three kinds of screen: script 0, HTML 1 and
  // 2, navigator 3, script 4. The second HTML screen has no "LIT" line, and the keyword that
  // follows must not be taken for one.
  const Model m = parse({"[scripttexture]", "64", "32", "[htmltexture]", "512", "256", "page", " LIT ",
                         "[htmltexture]", "16", "16", "other", "[navigatortexture]", "0", "9000", " maps\\city ",
                         "5", "1", "true", " 1 ", "0", "[scripttexture]", "1", "1"});
  EXPECT_EQ(m.script_textures, (std::vector<ScriptTexture>{{64, 32}, {512, 256}, {16, 16}, {1, 4096}, {1, 1}}));
  ASSERT_EQ(m.html_textures.size(), 2U);
  EXPECT_EQ(m.html_textures[0], (HtmlTextureDef{"page", 1, 512, 256, true}));
  EXPECT_EQ(m.html_textures[1], (HtmlTextureDef{"other", 2, 16, 16, false}));
  ASSERT_EQ(m.navigator_textures.size(), 1U);
  const screens::NavigatorTextureDef& nav = m.navigator_textures[0];
  EXPECT_EQ(nav.source, "maps\\city");
  EXPECT_EQ(nav.script_texture, 3U);
  EXPECT_EQ(nav.width, 1);
  // Sizes are brought into range: 0 becomes 1 and 9000 becomes 4096.
  EXPECT_EQ(nav.height, 4096);
  // A scale of 5 is too large and falls back to 1.0; it is not lowered to the limit.
  EXPECT_EQ(nav.scale, 1.0);
  // A flag is on for "1" after trimming; the word "true" leaves it off.
  EXPECT_EQ(nav.flags, (std::array<bool, 4>{true, false, true, false}));
}

TEST(Screens, NavigatorScaleInTheStandardSyntax) {
  struct Case {
    const char* line;
    double scale;
  };
  // The decimal comma accepted elsewhere is refused here. Exponents are understood, as "2.5e0"
  // shows, so "1e-1" falls back for being too small, not for its form.
  const Case cases[] = {{"0.5", 0.5}, {"+4", 4.0}, {"0.25", 0.25}, {"4.01", 1.0}, {"0,5", 1.0},
                        {"2x", 1.0},  {"nan", 1.0}, {"", 1.0},     {"1e-1", 1.0}, {"2.5e0", 2.5}};
  for (const Case& c : cases) {
    const Model m = parse({"[navigatortexture]", "100", "50", "", c.line});
    ASSERT_EQ(m.navigator_textures.size(), 1U);
    EXPECT_EQ(m.navigator_textures[0].scale, c.scale) << c.line;
    EXPECT_EQ(m.navigator_textures[0].source, std::nullopt);
  }
  // A keyword line ends the optional lines unread: "[mesh]" is read next.
  const Model cut = parse({"[navigatortexture]", "100", "50", "src", "[mesh]", "a.x"});
  EXPECT_EQ(cut.navigator_textures[0].source, "src");
  EXPECT_EQ(cut.navigator_textures[0].flags, (std::array<bool, 4>{}));
  // Had the optional lines swallowed "[mesh]", no mesh would exist.
  EXPECT_EQ(cut.meshes.size(), 1U);
}

TEST(Screens, TextTextures) {
  const Model m = parse({"[texttexture]", "font", "var ", "256", "32", "TRUE", "1", "2", "3", "[texttexture_enh]",
                         "font2", "var2", "128", "16", "0.5", "4", "5", "6", "7 lines", "-3", "[texttexture]", "f",
                         "v", "1", "1", "2", "0", "0", "0"});
  ASSERT_EQ(m.text_textures.size(), 3U);
  EXPECT_EQ(m.text_textures[0], (TextTexture{"font", "var", 256, 32, {1, 2, 3}, 0, 1, true}));
  // "0.5" is no integer other than 0; the second extra is at least 1.
  EXPECT_EQ(m.text_textures[1], (TextTexture{"font2", "var2", 128, 16, {4, 5, 6}, 7, 1, false}));
  // The line is "2": an integer other than 0 counts as true, just like the word "TRUE" above.
  EXPECT_TRUE(m.text_textures[2].full_color);
  // Of the three textures, the "[texttexture_enh]" one alone adds an entry, which keeps the lines'
  // text, so "7 lines" stays whole although its number was read as 7.
  ASSERT_EQ(m.text_texture_lines.size(), 1U);
  EXPECT_EQ(m.text_texture_lines[0], (std::array<std::string, 6>{"font2", "var2", "128", "16", "7 lines", "-3"}));
}
