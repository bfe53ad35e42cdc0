/*
 * Checks text templates with holes in braces, from cutting a text into pieces to translating a
 * finished message. The result of pieces feeds both captures, which reads the hole values out of a
 * finished text, and fill, which puts such values into a translation. The values travel as a plain
 * list in the order of the source's holes. Index ties the steps together: it is built from the
 * keys of a table and gets the translations through a Lookup passed with each call.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ruvo_cfg/template.hpp"

using namespace ruvo_cfg::tmpl;

namespace {

// Keeps just the first member of each result and leaves the order alone, so one comparison covers
// both the selection and the ranking.
std::vector<std::string> kept(std::vector<std::string> texts) {
  std::vector<std::string> out;
  for (const auto& t : templates(texts)) out.push_back(t.first);
  return out;
}

// The result of pieces is dereferenced unchecked, so tmpl_text must be well formed. An empty
// optional means no match, which differs from a match with empty values.
std::optional<std::vector<std::string>> caught(std::string_view tmpl_text, std::string_view text) {
  std::vector<std::string_view> out;
  if (!captures(*pieces(tmpl_text), text, out)) return std::nullopt;
  return std::vector<std::string>(out.begin(), out.end());
}

// A translation table as the interface texts would hand it over.
struct Table {
  // The transparent std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> entries;
  // The function holds this and hands out pointers into the map, so the table must outlive it and
  // keep its entries while a pointer is in use.
  Lookup lookup() const {
    return [this](std::string_view key) -> const std::string* {
      auto it = entries.find(key);
      return it == entries.end() ? nullptr : &it->second;
    };
  }
  Index index() const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : entries) keys.push_back(k);
    return Index(keys);
  }
};

}  // namespace

TEST(Template, PiecesOfWellAndMalformedTexts) {
  EXPECT_EQ(*pieces("Driver camera {n} of {count}"),
            (Pieces{Piece::fixed("Driver camera "), Piece::hole("n"), Piece::fixed(" of "), Piece::hole("count")}));
  // A hole with only a format part, such as {:.0}, gets an empty name and so counts as positional.
  EXPECT_EQ(*pieces("Host's mods: {pct}% ({:.0} of {:.0} MB) {file}"),
            (Pieces{Piece::fixed("Host's mods: "), Piece::hole("pct"), Piece::fixed("% ("), Piece::hole(""),
                    Piece::fixed(" of "), Piece::hole(""), Piece::fixed(" MB) "), Piece::hole("file")}));
  // A lone closing brace is ordinary text, but an unclosed hole or an opening brace inside a hole
  // makes the whole text fail.
  EXPECT_EQ(*pieces("a } b {x}"), (Pieces{Piece::fixed("a } b "), Piece::hole("x")}));
  EXPECT_FALSE(pieces("open { never closed"));
  EXPECT_FALSE(pieces("nested {a{b}}"));
}

TEST(Template, OnlyQualifiedTextsAreKeptMostFixedTextFirst) {
  // The three kept texts have 43, 18 and 11 fixed characters: "Driver camera " gives 14 and " of "
  // gives 4. Among those dropped are a text without holes, one that starts with a hole and one
  // with two holes touching.
  EXPECT_EQ(kept({"Driver camera {n} of {count}", "Could not place {name}: {e}", "{n} of {max} players",
                  "Parts missing: needs %{packs}", "no holes", "AB{a}{b} side by side", "x{n} too short",
                  "Loading {what}...", "Line {line}, tour {tour} of the longest fixed text here"}),
            (std::vector<std::string>{"Line {line}, tour {tour} of the longest fixed text here",
                                      "Driver camera {n} of {count}", "Loading {what}..."}));
}

TEST(Template, CapturesMatchTheWholeTextLeftmostFirst) {
  EXPECT_EQ(caught("The vehicle did not load cleanly: {n} errors, {w} warnings",
                   "The vehicle did not load cleanly: 3 errors, 1 warnings"),
            (std::vector<std::string>{"3", "1"}));
  EXPECT_FALSE(caught("The vehicle did not load cleanly: {n} errors, {w} warnings",
                      "The vehicle did not load cleanly: 3 errors, 1 warnings!"));
  // The first hole ends at the first ", tour ", and the last hole takes all that is left,
  // including a second ", tour ".
  EXPECT_EQ(caught("Line {line}, tour {tour}", "Line 5, tour 2, tour 3"),
            (std::vector<std::string>{"5", "2, tour 3"}));
  // Backtracking: the first " of " would leave no " end" for the rest.
  EXPECT_EQ(caught("Stop {a} of {b} end", "Stop x of y of z end"), (std::vector<std::string>{"x", "y of z"}));
  EXPECT_EQ(caught("Empty {a}!", "Empty !"), (std::vector<std::string>{""}));
}

TEST(Template, FillReordersRepeatsAndTakesPositionalHolesInOrder) {
  const Pieces host = *pieces("Host's mods: {pct}% ({:.0} of {:.0} MB) {file}");
  // One value for each hole of host in order: pct is 40, the two unnamed holes are 12 and 30, file
  // is pack.zip.
  const std::vector<std::string> values{"40", "12", "30", "pack.zip"};
  EXPECT_EQ(fill(host, values, "{file}: {pct} % ({} von {} MB)"), "pack.zip: 40 % (12 von 30 MB)");
  EXPECT_EQ(fill(*pieces("A {x} B {y}"), std::vector<std::string>{"1", "2"}, "{y}-{x}-{y}"), "2-1-2");
  // A translation fails as a whole when it names a hole the source lacks, uses {} where the source
  // has no unnamed hole, or is malformed.
  EXPECT_FALSE(fill(*pieces("A {x}"), std::vector<std::string>{"1"}, "{unknown}"));
  EXPECT_FALSE(fill(*pieces("A {x}"), std::vector<std::string>{"1"}, "{}"));
  EXPECT_FALSE(fill(*pieces("A {x}"), std::vector<std::string>{"1"}, "broken {x"));
}

TEST(Template, IndexTranslatesFinishedTexts) {
  // "Status: ready now." fits both status templates, with "ready" or "ready now" as the value. The
  // one ending in " now." has more fixed text, 13 characters against 9, and its translation asks
  // for {missing}, which no hole supplies.
  Table de{{{"Driver camera {n} of {count}", "Fahrerkamera {n} von {count}"},
            {"Status: {s}.", "Zustand: {s}."},
            {"ready", "bereit"},
            {"Status: {s} now.", "Zustand jetzt: {s} {missing}"},
            {"x", "y"}}};
  const Index index = de.index();
  const Lookup lookup = de.lookup();
  EXPECT_EQ(index.templated("Driver camera 2 of 4", lookup), "Fahrerkamera 2 von 4");
  // A captured value that is itself a key is translated too.
  EXPECT_EQ(index.templated("Status: ready.", lookup), "Zustand: bereit.");
  // The more specific template wins; its broken translation is not replaced by the other.
  EXPECT_EQ(index.templated("Status: ready now.", lookup), std::nullopt);
  EXPECT_EQ(index.templated("D", lookup), std::nullopt);
  EXPECT_EQ(index.templated("Nothing like it", lookup), std::nullopt);
}

TEST(Template, HeadIsTwoCharactersNotBytes) {
  EXPECT_EQ(head2("Ük"), "Ük");
  // One character stored in two bytes: counting bytes would accept it as a full head.
  EXPECT_EQ(head2("Ü"), std::nullopt);
  EXPECT_EQ(head2("ab"), "ab");
}
