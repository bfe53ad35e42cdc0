/*
 * Runs Routes::parse on small texts and checks the routes it builds, with their segments, services
 * and departure times, along with the issues. A block belongs to the last [route] above it, so the
 * order of blocks in a text matters. Times and headways are stored in seconds, and days as a bit
 * mask from Monday (1) to Sunday (64). The later tests go from parsing to the stop lists that
 * segments and services produce, and to the day parser on its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "issue_text.hpp"
#include "ruvo_transit/routes.hpp"

using namespace ruvo_transit::routes;  // NOLINT: the records under test
using ruvo_transit::Issue;
using transit_test::issue_texts;
using transit_test::Texts;

namespace {

// The result and its issue texts together, so one call gives a test both.
struct Parsed {
  Routes routes;
  Texts issues;
};

Parsed parse_routes(const std::string& text) {
  std::vector<Issue> issues;
  Routes r = Routes::parse(text, "routes.cfg", issues);
  // The short texts leave out the file name, so it is checked here for all tests that parse
  // through this helper.
  for (const Issue& i : issues) EXPECT_EQ(i.file, "routes.cfg");
  return {std::move(r), issue_texts(issues)};
}

// One service of route R with `lines` below its header (line 4 on).
Parsed one_service(const std::string& lines) { return parse_routes("[route]\nid R\n[service]\nid S\n" + lines); }

}  // namespace

TEST(TransitRoutes, BlocksBelongToTheRouteBeforeThem) {
  const char* text =
      "[segment]\n"                           // 1
      "id lost\n"                             // 2
      "[route]\n"                             // 3
      "id R1\n"                               // 4
      "name Ring line\n"                      // 5
      "mode Tram\n"                           // 6
      "[service]\n"                           // 7
      "id S1\n"                               // 8
      "[trip]\n"                              // 9
      "service s1\n"                          // 10
      "depart 05:30, 06:15 07:00\n"           // 11
      "at 08:00\n"                            // 12
      "[depot]\n"                             // 13
      "[trip]\n"                              // 14
      "service S1\n"                          // 15
      "depart 05:30;06:15\n"                  // 16
      "at 05:30,, 25:10\n"                    // 17
      "[route]\n"                             // 18
      "id R2\n"                               // 19
      "mode hovercraft\n"                     // 20
      "[segment]\n"                           // 21
      "id s\n"                                // 22
      "[trip]\n"                              // 23
      "service S1\n"                          // 24
      "depart 09:00\n"                        // 25
      "[route]\n";                            // 26
  const Parsed p = parse_routes(text);
  // The segment before any route is reported and dropped. The unknown [depot] block does not end
  // the route, so the trip after it still goes to R1. Services are looked up in the trip's own
  // route: R2 has no S1, although R1 does.
  EXPECT_EQ(p.issues, (Texts{"E1 a [segment] needs a [route] before it",
                             "W13 unknown block [depot]",
                             "E16 05:30;06:15 is not a time like 05:30",
                             "E20 mode hovercraft is not bus, tram, railway, metro or trolleybus",
                             "E23 [trip]: service S1 does not exist in route R2"}));
  ASSERT_EQ(p.routes.routes.size(), 3U);
  const Route& r1 = p.routes.routes[0];
  EXPECT_EQ(r1.name, "Ring line");
  EXPECT_EQ(r1.mode, ruvo_cfg::TransportMode::Tram);
  EXPECT_EQ(r1.line, 3U);
  ASSERT_EQ(r1.services.size(), 1U);
  // Two [trip] blocks add up, a repeated time stays (duplicates go when departures are generated).
  EXPECT_EQ(r1.services[0].departures, (std::vector<float>{19800, 22500, 25200, 28800, 19800, 90600}));
  const Route& r2 = p.routes.routes[1];
  // An unknown mode is reported, while the last route, which has no mode at all, gives no issue.
  EXPECT_EQ(r2.mode, std::nullopt);
  EXPECT_EQ(r2.name, "R2");  // named by its id
  ASSERT_EQ(r2.segments.size(), 1U);
  EXPECT_TRUE(r2.services.empty());
  EXPECT_EQ(p.routes.routes[2].id, "");
  EXPECT_EQ(p.routes.routes[2].name, "");
}

TEST(TransitRoutes, ServiceValues) {
  struct Case {
    const char* lines;
    Texts issues;
    TurnBack turn_back;
    // Bits from Monday up: Mo 1, Tu 2, We 4, Th 8, Fr 16, Sa 32, Su 64. All seven make 127.
    Days days;
    std::optional<float> headway;
  };
  // A default TurnBack means reverse. It is the value of a service with no turn_back, and also of
  // one whose turn_back could not be read.
  const TurnBack reverse;
  const Case cases[] = {
      {"", {}, reverse, 127, std::nullopt},
      {"turn_back DEPOT:north\n", {"E5 turn_back DEPOT:north is not reverse, loop or depot:<id>"}, reverse, 127, {}},
      {"turn_back depot: north\n", {}, {TurnBack::ToDepot, "north"}, 127, {}},
      {"turn_back Depot:\n", {}, {TurnBack::ToDepot, ""}, 127, {}},
      {"turn_back LOOP\n", {}, {TurnBack::Loop, ""}, 127, {}},
      {"turn_back Reverse\n", {}, reverse, 127, {}},
      {"days Mo-Fr\n", {}, reverse, 31, {}},
      {"days Sa,Su\n", {}, reverse, 96, {}},
      {"days Fr-Mo\n", {}, reverse, 113, {}},
      {"days We-we\n", {}, reverse, 4, {}},
      {"days Weekdays\n", {}, reverse, 31, {}},
      {"days weekend\n", {}, reverse, 96, {}},
      {"days Daily\n", {}, reverse, 127, {}},
      {"days Mon, Wed., fri\n", {}, reverse, 21, {}},
      {"days monday; Tues. sunday\n", {}, reverse, 67, {}},
      {"days holiday\n", {"E5 days holiday is not like Mo-Fr or Sa,Su"}, reverse, 0, {}},
      {"days M\n", {"E5 days M is not like Mo-Fr or Sa,Su"}, reverse, 0, {}},
      {"days Mo-Xy\n", {"E5 days Mo-Xy is not like Mo-Fr or Sa,Su"}, reverse, 0, {}},
      {"days ,\n", {"E5 days , is not like Mo-Fr or Sa,Su"}, reverse, 0, {}},
      {"headway 4 min\n", {}, reverse, 127, 240.0F},
      {"headway 150\n", {}, reverse, 127, 150.0F},
      {"headway soon\n", {"E5 headway soon is not like 150 s or 4 min"}, reverse, 127, {}},
      // Issues in the order of the keys read, not of the lines.
      {"headway x\ndays x\nto x\nfrom x\nturn_back x\n",
       {"E9 turn_back x is not reverse, loop or depot:<id>", "E8 from x is not a time like 05:30",
        "E7 to x is not a time like 05:30", "E6 days x is not like Mo-Fr or Sa,Su",
        "E5 headway x is not like 150 s or 4 min"},
       reverse, 0, {}},
  };
  for (const Case& c : cases) {
    const Parsed p = one_service(c.lines);
    EXPECT_EQ(p.issues, c.issues) << c.lines;
    // at() throws when the route or service is missing, so the test fails there instead of reading
    // outside the vector.
    const Service& s = p.routes.routes.at(0).services.at(0);
    EXPECT_EQ(s.turn_back, c.turn_back) << c.lines;
    EXPECT_EQ(s.days, c.days) << c.lines;
    EXPECT_EQ(s.headway, c.headway) << c.lines;
  }
}

TEST(TransitRoutes, ServiceListsAndNumbers) {
  const Parsed p = one_service(
      "segments a, b;c  d\nsegments e\nvehicle Citaro G, Solaris; x\nfrom 05:30\nto 25:00\n"
      "consist +3\ndepot  \n");
  EXPECT_TRUE(p.issues.empty());
  const Service& s = p.routes.routes[0].services[0];
  EXPECT_EQ(s.id, "S");
  EXPECT_EQ(s.line, 3U);
  // Segment ids are split at spaces as well as at commas and semicolons, and several lines add up.
  // An id therefore cannot contain a space.
  EXPECT_EQ(s.segments, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // Vehicle names are split at commas and semicolons alone, so a name may contain spaces.
  EXPECT_EQ(s.vehicle, (std::vector<std::string>{"Citaro G", "Solaris", "x"}));
  EXPECT_EQ(s.from, 19800.0F);
  // Hours may go past 24 for a service that ends after midnight: 25 * 3600 = 90000.
  EXPECT_EQ(s.to, 90000.0F);
  EXPECT_EQ(s.consist, 3U);
  EXPECT_EQ(s.depot, "");  // present but empty stays empty

  // The whole value must be a 32-bit unsigned number. 4294967296 is one too many, and `3 cars`
  // fails because of the second word. Such values leave consist unset with no issue, and they are
  // not moved into the range.
  for (const char* consist : {"-1", "2.5", "", "4294967296", "3 cars"}) {
    const Parsed bad = one_service(std::string("consist ") + consist + "\n");
    EXPECT_TRUE(bad.issues.empty());
    EXPECT_EQ(bad.routes.routes[0].services[0].consist, std::nullopt) << consist;
  }
  EXPECT_EQ(one_service("consist 4294967295\n").routes.routes[0].services[0].consist, 4294967295U);
  // A missing depot is unset, which differs from the empty string of a `depot` line with no value.
  EXPECT_EQ(one_service("").routes.routes[0].services[0].depot, std::nullopt);
}

TEST(TransitRoutes, RouteColourAndSegmentDirection) {
  struct ColourCase {
    const char* lines;
    std::optional<Colour> colour;
  };
  // After words that are no number are dropped, exactly three values from 0 to 255 must remain:
  // `+255 x 128 0` works, but 300 is too large and four numbers are too many. A bad colour raises
  // no issue. In the last row the unreadable `colour` still hides the good `color`.
  const ColourCase colours[] = {
      {"colour 255 128 0\n", Colour{255, 128, 0}},
      {"colour +255 x 128 0\n", Colour{255, 128, 0}},
      {"colour 300 128 0\n", std::nullopt},
      {"colour #ff8000\n", std::nullopt},
      {"colour 1 2 3 4\n", std::nullopt},
      {"color 1 2 3\n", Colour{1, 2, 3}},
      {"color 1 2 3\ncolour red\n", std::nullopt},  // color only without colour
  };
  for (const ColourCase& c : colours) {
    const Parsed p = parse_routes(std::string("[route]\n") + c.lines);
    EXPECT_TRUE(p.issues.empty());
    EXPECT_EQ(p.routes.routes[0].colour, c.colour) << c.lines;
  }

  struct DirectionCase {
    const char* value;
    bool oneway;
    Texts issues;
  };
  // The value is trimmed and lowered before it is compared, which is why the message shows `up
  // hill` for `Up Hill`. An unknown direction is reported and leaves the segment open both ways.
  const DirectionCase directions[] = {
      {"Forward", true, {}},
      {"ONEWAY", true, {}},
      {" both ", false, {}},
      {"backward", false, {"E3 direction backward is not forward or both"}},
      {"Up Hill", false, {"E3 direction up hill is not forward or both"}},
  };
  for (const DirectionCase& d : directions) {
    const Parsed p = parse_routes(std::string("[route]\n[segment]\ndirection ") + d.value + "\n");
    EXPECT_EQ(p.issues, d.issues) << d.value;
    EXPECT_EQ(p.routes.routes[0].segments.at(0).oneway, d.oneway) << d.value;
  }
}

TEST(TransitRoutes, SegmentValuesAndStops) {
  const Parsed p = parse_routes(
      "[route]\n[segment]\nid s1\nfrom A\nvia B, Old Town ; C\nvia D\nto E\nskip old town\nskip a; e\n"
      "dwell 1 min\nspeed 36\n[segment]\nid s2\n");
  EXPECT_TRUE(p.issues.empty());
  const Segment& s = p.routes.routes[0].segments[0];
  EXPECT_EQ(s.via, (std::vector<std::string>{"B", "Old Town", "C", "D"}));
  // The stations are from, the via entries in order, and to. Skipped ones are still included here;
  // stops() leaves them out.
  EXPECT_EQ(s.stations(), (std::vector<std::string>{"A", "B", "Old Town", "C", "D", "E"}));
  // Skips compare with letters folded; the two ends always stay.
  EXPECT_EQ(s.stops(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(s.dwell, 60.0F);
  EXPECT_FLOAT_EQ(*s.speed, 10.0F);
  EXPECT_FALSE(s.oneway);
  const Segment& empty = p.routes.routes[0].segments[1];
  // The two ends are listed even when they are empty, so the result has at least two entries.
  EXPECT_EQ(empty.stations(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(empty.dwell, std::nullopt);

  // Built by hand to test stops() without the parser. Designated initialisers must follow the
  // order in which the members are declared.
  Segment abcd{.id = "x", .from = "A", .to = "D", .via = {"B", "C"}};
  EXPECT_EQ(abcd.stops(), (std::vector<std::string>{"A", "B", "C", "D"}));
  abcd.skip = {"B"};
  EXPECT_EQ(abcd.stops(), (std::vector<std::string>{"A", "C", "D"}));
  // With all four names skipped, the result is still A and D, so a segment does not lose its ends.
  abcd.skip = {"A", "B", "C", "D"};
  EXPECT_EQ(abcd.stops(), (std::vector<std::string>{"A", "D"}));
}

// A service's stops are the stops of its segments one after another, and a stop equal to the one
// before it is left out. Unknown segment ids are passed over, so `s1 nowhere s2` gives the same as
// `s1 s2`.
TEST(TransitRoutes, ServiceStopsJoinSegments) {
  const Parsed p = parse_routes(
      "[route]\n"
      "[segment]\nid s1\nfrom A\nto B\n"
      "[segment]\nid S2\nfrom b\nto C\n"
      "[segment]\nid s2\nfrom X\nto Y\n"  // a later segment of the same id is never found
      "[service]\nid one\nsegments s1 nowhere s2\n"
      "[service]\nid back\nsegments S2 s1\n"
      "[service]\nid none\nsegments q\n");
  const Route& r = p.routes.routes[0];
  // Ids are compared without letter case and the first match wins, so s2 finds S2 and not the
  // later s2.
  EXPECT_EQ(r.segment("s2"), &r.segments[1]);
  EXPECT_EQ(r.segment("nowhere"), nullptr);
  // Finds segments by id like the route does, so both must give the same stops. The pointers it
  // returns lead into r.segments, so the route has to outlive their use.
  const SegmentIndex index(r);
  struct Case {
    std::size_t service;
    std::vector<std::string> stops;
  };
  const Case cases[] = {
      {0, {"A", "B", "C"}},  // b follows B: listed once, as first written
      {1, {"b", "C", "A", "B"}},
      {2, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.service_stops(r.services[c.service]), c.stops) << c.service;
    EXPECT_EQ(index.service_stops(r.services[c.service]), c.stops) << c.service;
  }
  EXPECT_EQ(index.find("S1"), &r.segments[0]);
  EXPECT_EQ(index.find("s3"), nullptr);
}

// A single bad word makes the whole text unreadable, so `mo tu x` gives nullopt and not Monday and
// Tuesday. A range takes exactly two days. `su-mo` wraps round to 64 + 1 = 65.
TEST(TransitRoutes, ParseDaysAlone) {
  EXPECT_EQ(parse_days(" ALL "), 127);
  EXPECT_EQ(parse_days("su-mo"), 65);
  EXPECT_EQ(parse_days("Th"), 8);
  EXPECT_EQ(parse_days(""), std::nullopt);
  EXPECT_EQ(parse_days("mo tu x"), std::nullopt);
  EXPECT_EQ(parse_days("mo-tu-we"), std::nullopt);
}
