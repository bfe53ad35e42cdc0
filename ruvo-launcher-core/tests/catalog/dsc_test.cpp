/*
 * Checks the way from a content file to the names and description in the .dsc beside it.
 * dsc_candidates lists the file names for a language, find_dsc takes the first one it can read,
 * encoding_latin1 turns raw bytes into UTF-8 text, and parse_dsc collects the sections. Each step
 * has its own test, so a failure points at the step that caused it.
 */
#include "ruvo_launcher_lib/catalog/dsc.hpp"

#include <gtest/gtest.h>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_testing/content.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

namespace fs = std::filesystem;
namespace content = ruvo_testing::content;
using ruvo_launcher_lib::Dsc;
using ruvo_launcher_lib::dsc_candidates;
using ruvo_launcher_lib::encoding_latin1;
using ruvo_launcher_lib::find_dsc;
using ruvo_launcher_lib::parse_dsc;

TEST(Descriptions, CandidatesByLanguage) {
  const fs::path file = "/g/maps/Town/global.cfg";
  EXPECT_EQ(dsc_candidates(file, "FRA"),
            (std::vector<fs::path>{"/g/maps/Town/global_FRA.dsc", "/g/maps/Town/global_ENG.dsc"}));
  EXPECT_EQ(dsc_candidates(file, "ENG"), std::vector<fs::path>{"/g/maps/Town/global_ENG.dsc"});
  EXPECT_EQ(dsc_candidates(file, "DEU"), std::vector<fs::path>{"/g/maps/Town/global_DEU.dsc"});
  // Only the exact codes stop the English fallback.
  EXPECT_EQ(dsc_candidates(file, "deu").size(), 2U);
  // Only the last extension is replaced, so "a.b.rwt" keeps its inner dot.
  EXPECT_EQ(dsc_candidates("/g/Weather/#storm.rwt", "ENG"), std::vector<fs::path>{"/g/Weather/#storm_ENG.dsc"});
  EXPECT_EQ(dsc_candidates("/g/Weather/a.b.rwt", "ENG"), std::vector<fs::path>{"/g/Weather/a.b_ENG.dsc"});
}

TEST(Descriptions, FirstReadableCandidateWins) {
  // Content roots are process-wide, and those left by another test must not take part in this
  // lookup.
  ruvo_cfg::reset_content_roots();
  ruvo_testing::TempDir dir;
  const fs::path file = dir / "global.cfg";
  content::write_bytes(dir / "global_ENG.dsc", content::dsc_bytes({{"English"}, {"text"}}));
  EXPECT_EQ(find_dsc(file, "FRA"), (Dsc{{"English"}, "text"}));
  // German has no English fallback, so the file that served FRA is not used here.
  EXPECT_FALSE(find_dsc(file, "DEU"));
  // An empty file can be read, so it wins with an empty result and hides the English text.
  content::write_bytes(dir / "global_FRA.dsc", "");
  EXPECT_EQ(find_dsc(file, "FRA"), Dsc{});
  // A folder where the file belongs cannot be read: the next one is tried.
  fs::remove(dir / "global_FRA.dsc");
  fs::create_directories(dir / "global_FRA.dsc");
  EXPECT_EQ(find_dsc(file, "FRA"), (Dsc{{"English"}, "text"}));
}

TEST(Descriptions, Decoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // A UTF-16 mark decides first; without one the bytes must be valid UTF-8 as a whole, or each
  // byte becomes one Latin-1 character. That is why a single E4 also splits the valid C3 A4 before
  // it into two characters. Texts with zero bytes need their explicit length, since a plain
  // literal would end at the first zero, and "a" stands in a literal of its own because it would
  // otherwise count as a hex digit of \xFE.
  const Case cases[] = {
      {"UTF-16 little endian", content::encoded("[name]\nBus \u00C4", content::Encoding::Utf16Le), "[name]\nBus \u00C4"},
      {"UTF-16 big endian", content::encoded("a\U0001F68C", content::Encoding::Utf16Be), "a\U0001F68C"},
      {"a last odd byte", std::string("\xFF\xFE" "a\0b", 5), "a"},
      {"an unpaired surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\uFFFDa"},
      {"a lone low surrogate", std::string("\xFE\xFF\xDC\x00", 4), "\uFFFD"},
      // UTF-8 as a modern editor saves it, with or without its mark.
      {"UTF-8", "M\xC3\xBCnchen \xE2\x80\x93 \xF0\x9F\x9A\x8C", "M\u00FCnchen \u2013 \U0001F68C"},
      {"a UTF-8 byte-order mark is dropped", "\xEF\xBB\xBF[name]", "[name]"},
      {"a UTF-8 byte-order mark alone", "\xEF\xBB\xBF", ""},
      // Everything that is not valid UTF-8 stays Latin-1, byte for byte.
      {"Latin-1", "M\xFCnchen", "M\u00FCnchen"},
      {"one byte FF", "\xFF", "\u00FF"},
      {"a valid sequence beside a lone Latin-1 byte", "\xC3\xA4 \xE4", "\u00C3\u00A4 \u00E4"},
      {"a sequence cut at the end", "a\xC3", "a\u00C3"},
      {"an overlong form", "\xC0\xAF", "\u00C0\u00AF"},
      {"an encoded surrogate", "\xED\xA0\x80", "\u00ED\u00A0\u0080"},
      {"a mark before bytes that are not UTF-8", "\xEF\xBB\xBF\xE4", "\u00EF\u00BB\u00BF\u00E4"},
      {"ASCII", "[name]\nBus", "[name]\nBus"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_latin1(c.bytes), c.text) << c.what;
}

TEST(Descriptions, Sections) {
  struct Case {
    const char* what;
    std::string text;
    Dsc dsc;
  };
  // Headers match in any letter case and with blanks around them, and lines are trimmed. An empty
  // line closes a names section, so "Bus B" is lost, but inside a description it is kept. An
  // unknown header such as [other] ends the section before it. Repeated sections go on collecting,
  // with "one" and "two" joined by a line break.
  const Case cases[] = {
      {"names in capitals end at an empty line", "[NAME]\nBus A\n\nBus B\n", {{"Bus A"}, ""}},
      {"friendlyname opens the names too", " [FriendlyName] \r\n  Town  \r\nOther\r\n", {{"Town", "Other"}, ""}},
      {"description keeps inner empty lines",
       "[description]\n  first  \n\nsecond\n[other]\nafter\n", {{}, "first\n\nsecond"}},
      {"a bracket line without its end is text", "[description]\n[not a header\nx\n", {{}, "[not a header\nx"}},
      {"sections add up", "[name]\nA\n[description]\none\n[name]\nB\n[description]\ntwo", {{"A", "B"}, "one\ntwo"}},
      {"nothing recognised", "plain\n[x]\ny\n", {}},
      {"a carriage return alone stays in its line", "[name]\na\rb\n", {{"a\rb"}, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_dsc(c.text), c.dsc) << c.what;
  // The umlauts of a UTF-8 file without a byte-order mark are one character each.
  EXPECT_EQ(parse_dsc(encoding_latin1("[name]\n\xC3\xBC")).names, std::vector<std::string>{"\u00FC"});
}

}  // namespace
