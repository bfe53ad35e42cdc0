/*
 * Table tests for cutting stop, place and HOF names into lower-case words and for finding names by
 * those words. Comparisons are on the exact result, so the order and number of words count as much
 * as the words themselves. The last test adds a parsed HOF and links a name to the texts of its
 * bus stops, each text paired with its own words.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hof_fixture.hpp"
#include "ruvo_vehicle/hof_words.hpp"

namespace {

using ruvo_vehicle::hof::BusStopIndex;
using ruvo_vehicle::hof::closest_name;
using ruvo_vehicle::hof::ident_names;
using ruvo_vehicle::hof::place_words;
using ruvo_vehicle::hof::StopIdentity;
using ruvo_vehicle::hof::stop_words;
using Words = std::vector<std::string>;

TEST(HofWords, StopWords) {
  struct Case {
    const char* text;
    Words words;
  };
  // Results come out sorted by bytes, not in text order: digits first, then ASCII letters, then ö
  // and Cyrillic. Single letters go, as the U of "U-Bhf." shows, but duplicates stay.
  const Case cases[] = {
      {"U-Bhf. Zoo / Hardenbergplatz", {"bhf", "hardenbergplatz", "zoo"}},
      {"Zoo Zoo a", {"zoo", "zoo"}},
      {"", {}},
      {" - / ", {}},
      {"ÖSTERREICH-Straße 12", {"12", "straße", "österreich"}},
      {"Ω\xC3(x)y", {}},             // broken UTF-8 and one-letter pieces
      {"北京站 Москва", {"москва", "北京站"}},
      {"Linie\xC2\xA0" "100", {"100", "linie"}},  // no-break space separates
  };
  for (const Case& c : cases) EXPECT_EQ(stop_words(c.text), c.words) << c.text;
}

TEST(HofWords, PlaceWords) {
  struct Case {
    const char* text;
    Words words;
  };
  // Here the text order stays, so "großstadt" comes before "1234a". Dropped are general words,
  // pure numbers and words under four letters. Letters are counted, not bytes: "Süd" has four
  // bytes and still goes.
  const Case cases[] = {
      {"Hamburg Nord 2010", {"hamburg", "nord"}},
      {"Linie Depot Line Lines Ruvo Maps Version Final Neue Update Addon Fixed Standard Default", {}},
      {"Zoo Bahnhof Bahnhof", {"bahnhof", "bahnhof"}},
      {"GROẞSTADT v2 1234a", {"großstadt", "1234a"}},
      {"Ölberg-Süd", {"ölberg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(place_words(c.text), c.words) << c.text;
}

TEST(HofWords, ClosestName) {
  struct Case {
    Words candidates;
    Words wanted;
    std::optional<std::size_t> best;
  };
  // The result is an index into the candidates. Words of all wanted names count together, so
  // {"Nord", "Hamburg"} picks "Hamburg Nord" at 1. Sharing only words that place_words drops is no
  // match.
  const Case cases[] = {
      {{"Hamburg Nord", "Hamburg", "Hamburg Nord Nord"}, {"Nord Hamburg 2010"}, 0},
      {{"Hamburg", "Hamburg Nord"}, {"Nord", "Hamburg"}, 1},
      {{}, {"Hamburg"}, std::nullopt},
      {{"Linie 5 Depot 2010", "Ost"}, {"Linie 5 Depot 2010 Ost"}, std::nullopt},
      {{"Berlin"}, {"berlin"}, 0},
      {{"Hamburg"}, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(closest_name(c.candidates, c.wanted), c.best) << c.candidates.size();
}

TEST(HofWords, IdentNames) {
  const auto hof = hof_test::parsed("[addbusstop_list]\nzoo\t Zoologischer Garten \t\nHbf\tHauptbahnhof\n[end]\n");
  const std::vector<StopIdentity> zoo = {
      {"zoo", {"zoo"}},
      {"zoologischer garten", {"garten", "zoologischer"}},
  };
  // The part from # on is cut before the lookup, and case and outer blanks don't matter.
  EXPECT_EQ(ident_names(hof, "Zoo #2"), zoo);
  EXPECT_EQ(ident_names(hof, BusStopIndex(hof), "  zOO"), zoo);
  // A name without a bus stop still yields itself.
  EXPECT_EQ(ident_names(hof, "Mitte"), (std::vector<StopIdentity>{{"mitte", {"mitte"}}}));
  EXPECT_TRUE(ident_names(hof, " #Zoo").empty());

  // Every bus stop of the name adds its texts, in file order; duplicates stay.
  const auto twice = hof_test::parsed("[addbusstop_list]\nZOO \tZoo\tTiergarten\nzoo\tZoo\n[end]\n");
  EXPECT_EQ(ident_names(twice, "Zoo"), (std::vector<StopIdentity>{
                                           {"zoo", {"zoo"}},
                                           {"zoo", {"zoo"}},
                                           {"tiergarten", {"tiergarten"}},
                                           {"zoo", {"zoo"}},
                                       }));
}

}  // namespace
