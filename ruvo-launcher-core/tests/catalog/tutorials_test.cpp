/*
 * Checks how tutorial pages become lessons: lesson_text() turns one page of markup into a title
 * and a text, and tutorials() gathers the numbered pages of the game folder in the chosen language
 * or a fallback. The text tests need strings alone, while the fixture tests write pages to disk
 * and call installation_done() before they read.
 */
#include "ruvo_launcher_lib/catalog/tutorials.hpp"

#include <gtest/gtest.h>

#include "catalog/catalog_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using ruvo_launcher_lib::Lesson;
using ruvo_launcher_lib::lesson_text;
using ruvo_launcher_lib::tutorials;
using Text = std::pair<std::string, std::string>;

TEST(LessonText, MarkupToLines) {
  struct Case {
    const char* what;
    std::string page;
    Text text;
  };
  // The first line with text is the title and the rest is joined by line feeds. In the byte case
  // the literal is split before "e", because a hex escape would otherwise take that letter as a
  // further digit.
  const Case cases[] = {
      {"a whole page",
       content::tutorial_html({"h2 { color: red; } p > b {}", "Driving  the   bus", {"First <b>step</b>.", "a&lt;b"},
                               {"one", "two"}}),
       {"Driving the bus", "First step.\na<b\n\u2022 one\n\u2022 two"}},
      {"nothing before the style block ends", "<title>Lost</title><style>x</style>Title", {"Title", ""}},
      {"breaks and headings", "A<br>B</h2>C</p>D", {"A", "B\nC\nD"}},
      {"a break in capitals is markup", "A<BR>B", {"AB", ""}},
      {"a stray closing bracket", "a > b", {"a b", ""}},
      {"an open bracket drops the rest", "Title\nkept <b unclosed and more\nlines", {"Title", "kept"}},
      {"references after the markup", "&lt;p&gt;x&nbsp;&nbsp;y", {"<p>x y", ""}},
      {"white space collapsed", "  \t Title \r\n\r\n  a \u00A0 b  ", {"Title", "a b"}},
      {"windows-1252 bytes", "Gr\xFC\xDF" "e", {"Gr\u00FC\u00DF" "e", ""}},
      {"empty", "", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(lesson_text(c.page), c.text) << c.what;
}

TEST(LessonText, LongPagesStayLinear) {
  std::string page;
  for (int i = 0; i < 200'000; ++i) page += "<p>x&amp;y<br>z</p><li>";
  EXPECT_EQ(lesson_text(page).first, "x&y");
  // About four million opening brackets without a closing one: a search to the end of the page
  // from each of them would take quadratic time.
  EXPECT_EQ(lesson_text(std::string(1 << 22, '<')), Text{});
}

class Tutorials : public CatalogHome {};

TEST_F(Tutorials, LessonsInTheLanguageOrItsFallbacks) {
  // Lesson 1 exists in German alone and is still used, and lesson 3 prefers French over English.
  // Lesson 5 lies behind the gap at 4 and is not expected in the list.
  speak("FRA");
  content::write_tutorial(game, 1, "DEU", {{}, "Erste Lektion", {"a&lt;b"}, {}});
  content::write_tutorial(game, 3, "ENG", {{}, "Third", {"text"}, {}});
  content::write_tutorial(game, 3, "FRA", {{}, "Troisi\u00E8me", {"texte"}, {}});
  fs::create_directories(game / "Tutorials" / "menu_2_FRA.html");  // no file: English is tried
  content::write_tutorial(game, 2, "ENG", {{}, "Second", {}, {}});
  content::write_tutorial(game, 5, "ENG", {{}, "Fifth", {}, {}});
  installation_done();
  EXPECT_EQ(tutorials(), (std::vector<Lesson>{{1, "Erste Lektion", "a<b"}, {2, "Second", ""},
                                              {3, "Troisi\u00E8me", "texte"}}));

  speak("ENG");
  EXPECT_EQ(tutorials().at(2).title, "Third");
}

TEST_F(Tutorials, NoneWithoutAGameFolder) {
  content::write_tutorial(game, 1, "ENG", {{}, "First", {}, {}});
  installation_done();
  // Shows that the lesson is found while the root is known, so the empty list further down comes
  // from the missing root.
  EXPECT_EQ(tutorials().size(), 1U);
  ruvo_testing::ScopedEnv no_root("RUVO_ROOT", std::nullopt);
  fs::remove(home_.path() / ".kelvara-root");
  restart();
  EXPECT_TRUE(tutorials().empty());
}

}  // namespace
