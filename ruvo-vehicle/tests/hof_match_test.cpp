/*
 * Covers the steps that lead from a line, a terminus name and a list of stops to one trip of a
 * HOF. `terminus_match_score` and `termini_named` find termini, `routes_to` finds the trips of a
 * line towards given terminus codes, and `pick_route` chooses among them by stops, which
 * `same_stop` compares. `trip_terminus` gives the combined answer. Results are positions in the
 * parsed HOF's lists, counted from 0, not the codes written in the file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hof_fixture.hpp"
#include "ruvo_vehicle/hof_match.hpp"

namespace {

using hof_test::parsed;
using ruvo_vehicle::hof::Hof;
using ruvo_vehicle::hof::pick_route;
using ruvo_vehicle::hof::routes_to;
using ruvo_vehicle::hof::same_stop;
using ruvo_vehicle::hof::StopIdentity;
using ruvo_vehicle::hof::termini_named;
using ruvo_vehicle::hof::terminus_match_score;
using ruvo_vehicle::hof::Terminus;
using ruvo_vehicle::hof::trip_terminus;
using Positions = std::vector<std::size_t>;
using Stops = std::vector<std::string>;

Terminus terminus(std::string name, std::vector<std::string> strings = {}, bool all_exit = false) {
  Terminus t;
  t.name = std::move(name);
  t.strings = std::move(strings);
  t.all_exit = all_exit;
  // An all-exit terminus has no alias, the same state the reader leaves after parsing one.
  if (!all_exit) t.alias = t.name;
  return t;
}

// One information-system trip with its stops.
std::string trip(const char* code, const char* terminus_code, const char* line, const Stops& stops) {
  // The empty line after the code is the route, so these trips can be told apart only by code,
  // terminus code, line and stops.
  std::string s = std::string("[infosystem_trip]\n") + code + "\n\n" + terminus_code + "\n" + line + "\n";
  // The count must equal the stops written: the reader takes that many lines as stops, so a larger
  // one would swallow the next trip's keyword.
  s += "[infosystem_busstop_list]\n" + std::to_string(stops.size()) + "\n";
  for (const std::string& stop : stops) s += stop + "\n";
  return s;
}

TEST(HofMatch, TerminusScores) {
  struct Case {
    Terminus terminus;
    const char* wanted;
    int score;
  };
  // 3 is an equal name or first non-blank display text, 2 an equal later text, 1 a name where one
  // side starts with the other at a word's end, 0 no match. Blanks at the ends, runs of blanks and
  // case do not count. "Hauptbahnhofstraße" scores 0 because the word goes on after
  // "Hauptbahnhof".
  const Case cases[] = {
      {terminus("Zoo"), "Zoo", 3},
      {terminus("Zoo"), "  zoo\t", 3},
      {terminus("Haupt  bahnhof"), "haupt bahnhof", 3},
      {terminus("SÜD"), "süd", 3},
      {terminus("Ring", {"", " ", "Zoo"}, true), "Zoo", 3},  // the first non-blank display text
      {terminus("Ring", {"A", "B", "Zoo"}), "zoo", 2},         // a later one
      {terminus("Hauptbahnhof Nord"), "Hauptbahnhof", 1},
      {terminus("Hbf"), "Hbf  Nord", 1},
      {terminus("Hauptbahnhofstraße"), "Hauptbahnhof", 0},
      {terminus("Ring", {"Zoo"}), "Zo", 0},
      {terminus("Zoo"), " \t ", 0},
      {terminus(""), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminus_match_score(c.terminus, c.wanted), c.score) << c.terminus.name << " / " << c.wanted;
  }
}

TEST(HofMatch, TerminiNamed) {
  const Hof hof = parsed(
      "[addterminus_list]\n\t1\tZoo\n\t2\tHauptbahnhof Nord\n\t3\tHauptbahnhof Süd\n\t9\t\n\t4\tZoo\n[end]\n");
  struct Case {
    const char* name;
    Positions found;
  };
  // Code 9 has no name and sits at position 3. A blank name finds it, although
  // `terminus_match_score` gives 0 for blank against blank, so this case needs its own path.
  const Case cases[] = {
      {"Zoo  ", {0, 4}}, {"zoo", {0, 4}},      {"Hauptbahnhof", {1, 2}},
      {"   ", {3}},      {"Nowhere", {}},        {"hauptbahnhof süd", {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(termini_named(hof, c.name), c.found) << c.name;
  EXPECT_TRUE(termini_named(parsed("[addterminus_list]\n\t1\tZoo\n"), " ").empty());
  EXPECT_TRUE(termini_named(Hof{}, "Zoo").empty());
}

TEST(HofMatch, RoutesToALine) {
  const Hof hof = parsed(trip("50501", "1", "X5", {}) + trip("1", "1", "505", {}) + trip("50501", "1", "Express", {}) +
                         trip("12301", "1", "M123", {}) + trip("12301", "2", "123", {}) + trip("7", "1", " 123 ", {}) +
                         trip("99", "1", "m123", {}));
  struct Case {
    const char* line;
    std::vector<std::int32_t> codes;
    Positions routes;
  };
  const Case cases[] = {
      {"X5", {1}, {0, 1, 2}},
      {"123 ", {1}, {3, 5}},  // 12301 whatever its line says
      {"123", {2}, {4}},
      {"123", {1, 2}, {3, 4, 5}},
      {"M123", {1}, {3, 6}},
      {"123", {}, {}},  // never a trip towards another terminus
      {"X5", {7}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(routes_to(hof, c.line, c.codes), c.routes) << c.line;
}

TEST(HofMatch, SameStop) {
  // An identity is the lower-case text plus its words in sorted order, so "u-bhf. zoo" and "zoo,
  // u-bhf." differ as texts but agree as words.
  const StopIdentity zoo{"zoo", {"zoo"}};
  const StopIdentity garden{"zoologischer garten", {"garten", "zoologischer"}};
  const StopIdentity bhf_zoo{"u-bhf. zoo", {"bhf", "zoo"}};
  const StopIdentity zoo_bhf{"zoo, u-bhf.", {"bhf", "zoo"}};
  const StopIdentity blank{"", {}};
  const std::vector<StopIdentity> garden_too = {{"tiergarten", {"tiergarten"}}, garden};
  // "zoo" matches the start of "zoologischer garten" inside a word, in either direction; terminus
  // scores would want a whole word here.
  EXPECT_TRUE(same_stop(std::vector{zoo}, garden));
  EXPECT_TRUE(same_stop(std::vector{garden}, zoo));
  EXPECT_TRUE(same_stop(std::vector{bhf_zoo}, zoo_bhf));
  EXPECT_TRUE(same_stop(garden_too, garden));
  EXPECT_FALSE(same_stop(std::vector{StopIdentity{"hbf", {"hbf"}}}, StopIdentity{"hauptbahnhof", {"hauptbahnhof"}}));
  // A blank stop matches nothing, not even another blank; as an empty beginning it would otherwise
  // fit every stop.
  EXPECT_FALSE(same_stop(std::vector{blank}, blank));
  EXPECT_FALSE(same_stop({}, zoo));
}

TEST(HofMatch, PickRoute) {
  const Hof hof = parsed(trip("1", "1", "1", {"A", "B", "C"}) + trip("1", "1", "1", {"X", "A", "B", "C", "D"}) +
                         trip("1", "1", "1", {"A", "B", "C"}) + trip("1", "1", "1", {"A", "B", "C", "D", "E"}) +
                         trip("1", "1", "1", {"Zoo #3", "Bhf Mitte"}) +
                         "[addbusstop_list]\nZoo\tZoologischer Garten\n[end]\n");
  struct Case {
    Positions routes;
    Stops stops;
    std::optional<std::size_t> picked;
  };
  // For stops A, B both route 3 and route 0 share the first stop; route 0 has 3 stops, one off,
  // and route 3 has 5, three off, so 0 wins. Full ties go to the route listed first, not to the
  // lowest position.
  const Case cases[] = {
      {{0, 2}, {"A", "B", "C"}, 0},                 // equal ones: the first
      {{2, 0}, {"A", "B", "C"}, 2},
      {{1, 0}, {"A", "B", "C"}, 0},                 // the first stop shared counts most
      {{0, 1}, {"X", "A", "B", "C", "D"}, 1},
      {{3, 0}, {"A", "B"}, 0},                      // then the closer count of stops
      {{1, 0}, {"Q", "R"}, 1},                      // nothing shared: the first route
      {{}, {"A"}, std::nullopt},
      {{1, 4}, {" Zoologischer Garten Nord ", "", "Mitte Bhf"}, 4},  // through the HOF's texts and words
      {{7, 0}, {"A"}, 0},                           // a route the HOF lacks has no stops
  };
  for (const Case& c : cases) EXPECT_EQ(pick_route(hof, c.routes, c.stops), c.picked) << c.routes.size();
}

TEST(HofMatch, TripTerminus) {
  // Two termini share the name Zoo, at positions 0 (code 1) and 1 (code 2). Stops A, B pick trip
  // 0, whose terminus code 2 leads to position 1; by name alone position 0 would win.
  const Hof hof = parsed(
      "[addterminus_list]\n\t1\tZoo\n\t2\tZoo\n\t3\tHauptbahnhof\n[end]\n" + trip("12301", "2", "123", {"A", "B"}) +
      trip("12302", "1", "123", {"A", "C"}));
  struct Case {
    const char* line;
    const char* terminus;
    Stops stops;
    std::optional<std::size_t> found;
    std::optional<std::size_t> route;
  };
  const Case cases[] = {
      {"123", "Zoo", {"A", "B"}, 1, 0},  // the terminus the picked route goes to
      {"123", "Zoo", {"A", "C"}, 0, 1},
      {"7", "Zoo", {"A"}, 0, std::nullopt},  // no route serves the line: the first terminus
      {"123", "Hauptbahnhof", {"A"}, 2, std::nullopt},
      {"123", "Nowhere", {"A"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = trip_terminus(hof, c.line, c.terminus, c.stops);
    ASSERT_EQ(got.has_value(), c.found.has_value()) << c.line << " " << c.terminus;
    // An expected miss has already passed the check above and has no value to read.
    if (!got) continue;
    EXPECT_EQ(got->terminus, *c.found) << c.line << " " << c.terminus;
    EXPECT_EQ(got->route, c.route) << c.line << " " << c.terminus;
  }
}

}  // namespace
