// depot.json as text: the written form, lenient keys and defaults, and every
// way a file fails to load.
#include <gtest/gtest.h>

#include <filesystem>

#include "ruvo_launcher_lib/player/depot.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_launcher_lib::depot;
using nlohmann::ordered_json;

namespace {

// The first bus holds values that are awkward to write: quotes and backslashes that need escaping,
// a negative ticket count and fractions. The second has only an id, so the rest of its written
// form shows the defaults.
Depot depot_fixture() {
  DepotBus b;
  b.id = "65a1b2c3";
  b.name = "Old \"Blue\"";
  b.bus = "Vehicles\\MAN\\sd202.bus";
  b.plate = "AB-007-CD";
  b.number = "101";
  b.added = 1705096131;
  b.sessions = 2;
  b.metres = 1250.5;
  b.seconds = 600;
  b.stops = 4;
  b.tickets = -3;
  b.takings = 7.25;
  // 0.1F widened to a double is about 0.10000000149, yet the golden text has 0.1, so the writer
  // must print the short form of the 32-bit value.
  b.wear = {{"Dirt_Norm", 0.1F}, {"kmcounter_km", 1200.0F}};
  // The values are positional: time, map, line, tour, metres, seconds, stops, tickets, crashes,
  // fuel. Reordering the fields of Run would silently shift them wherever the types still convert.
  b.history = {Run{1705096200, "Grundorf", "12", "", 1250.5, 600, 4, -3, 0, 0.75}};
  b.group = "Nord";
  DepotBus bare;
  bare.id = "65a1b2c4";
  return Depot{{b, bare}, {"Nord"}};
}

// In a raw string the backslashes are the file's own JSON escapes. Whole numbers in float fields
// keep their ".0", as in 600.0, while integer fields have none, and an empty list stays on one
// line as []. The text ends right at the brace because the written form has no final line break.
constexpr std::string_view kGolden = R"({
  "buses": [
    {
      "id": "65a1b2c3",
      "name": "Old \"Blue\"",
      "bus": "Vehicles\\MAN\\sd202.bus",
      "paint": "",
      "plate": "AB-007-CD",
      "number": "101",
      "added": 1705096131,
      "last_used": 0,
      "sessions": 2,
      "metres": 1250.5,
      "seconds": 600.0,
      "stops": 4,
      "tickets": -3,
      "takings": 7.25,
      "crashes": 0,
      "fuel_used": 0.0,
      "wear": [
        [
          "Dirt_Norm",
          0.1
        ],
        [
          "kmcounter_km",
          1200.0
        ]
      ],
      "history": [
        {
          "time": 1705096200,
          "map": "Grundorf",
          "line": "12",
          "tour": "",
          "metres": 1250.5,
          "seconds": 600.0,
          "stops": 4,
          "tickets": -3,
          "crashes": 0,
          "fuel": 0.75
        }
      ],
      "group": "Nord"
    },
    {
      "id": "65a1b2c4",
      "name": "",
      "bus": "",
      "paint": "",
      "plate": "",
      "number": "",
      "added": 0,
      "last_used": 0,
      "sessions": 0,
      "metres": 0.0,
      "seconds": 0.0,
      "stops": 0,
      "tickets": 0,
      "takings": 0.0,
      "crashes": 0,
      "fuel_used": 0.0,
      "wear": [],
      "history": [],
      "group": ""
    }
  ],
  "groups": [
    "Nord"
  ]
})";

}  // namespace

TEST(DepotFile, TheWrittenFormIsPrettyInTableOrderWithEveryKeyAndNoFinalLineBreak) {
  const Depot depot = depot_fixture();
  const std::string text = to_text(depot);
  EXPECT_EQ(text, kGolden);
  // The same form a JSON library's own two-space printer gives.
  EXPECT_EQ(ordered_json::parse(text).dump(2), text);
  auto back = parse(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, depot);
  // Both top-level keys are written even when there is nothing to list.
  EXPECT_EQ(to_text(Depot{}), "{\n  \"buses\": [],\n  \"groups\": []\n}");
}

TEST(DepotFile, KeysComeInAnyOrderMissingOnesTakeTheirDefaultsAndUnknownOnesAreDropped) {
  auto empty = parse(" {} \n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Depot{});

  // Unknown keys sit at three levels here: "extra" in the depot, "later" in a bus and "more" in a
  // history entry. The groups come before the buses, and each bus gives its keys out of table
  // order.
  auto read = parse(R"({"groups":["Nord"],"extra":{"x":[1,2]},"buses":[{"later":1,"group":"Nord","id":"65a1b2c4"},
    {"history":[{"fuel":1,"time":5,"more":"x"}],"wear":[["kmcounter_km",1200]],"metres":3,"id":"65a1b2c3"}]})");
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->buses.size(), 2U);
  // The buses keep the order of the file; they are not sorted by id.
  EXPECT_EQ(read->buses[0].id, "65a1b2c4");
  EXPECT_EQ(read->buses[0].group, "Nord");
  EXPECT_EQ(read->buses[0].sessions, 0U);
  EXPECT_EQ(read->buses[1].metres, 3.0) << "a float key takes an integer";
  EXPECT_EQ(read->buses[1].wear, (std::vector<WearEntry>{{"kmcounter_km", 1200.0F}}));
  ASSERT_EQ(read->buses[1].history.size(), 1U);
  EXPECT_EQ(read->buses[1].history[0], (ruvo_launcher_lib::depot::Run{.time = 5, .fuel = 1.0}));
  const std::string text = to_text(*read);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.find("later"), std::string::npos);
  EXPECT_EQ(text.find("more"), std::string::npos);
  // The input gave this bus only two known keys, but writing it back fills in all 19 of a bus, and
  // likewise all 10 of a run below.
  EXPECT_EQ(ordered_json::parse(text)["buses"][0].size(), 19U);
  EXPECT_EQ(ordered_json::parse(text)["buses"][1]["history"][0].size(), 10U);
}

TEST(DepotFile, EveryBrokenFileFailsWithTheReadersMessage) {
  // The brackets are balanced, so the depth of 300 arrays inside the object is the only thing
  // wrong with this text.
  const std::string deep = "{\"buses\":" + std::string(300, '[') + std::string(300, ']') + "}";
  struct Case {
    std::string text;
    std::string message;
  };
  // A message about a value starts with its path, counting list entries from 0; one about the top
  // level has no path. A repeated key is an error even when the key is unknown, as with "x". The
  // integer cases lie just past the range: 4294967296 is 2^32 and 2147483648 is 2^31. 1e2 is
  // refused although it equals 100, because an exponent makes it a float. 1e39 fits a double but
  // not a 32-bit float, so the wear check catches it, while 1e400 already overflows in the parser
  // and so carries no path.
  const Case cases[] = {
      {R"({"buses":[{"id":"a","id":"b"}]})", "buses[0]: duplicate field `id`"},
      {R"({"groups":[],"groups":[]})", "duplicate field `groups`"},
      {R"({"buses":[{"x":1,"y":2,"x":3}]})", "buses[0]: duplicate field `x`"},
      {R"({"buses":[{"sessions":"3"}]})",
       "buses[0].sessions: invalid type: a text, expected an unsigned 32-bit integer"},
      {R"({"buses":[{"sessions":-1}]})", "buses[0].sessions: invalid value: -1, expected an unsigned 32-bit integer"},
      {R"({"buses":[{"sessions":4294967296}]})",
       "buses[0].sessions: invalid value: 4294967296, expected an unsigned 32-bit integer"},
      {R"({"buses":[{"sessions":1.5}]})",
       "buses[0].sessions: invalid type: the number 1.5 (with a fraction or an exponent), expected an unsigned "
       "32-bit integer"},
      {R"({"buses":[{"added":1e2}]})",
       "buses[0].added: invalid type: the number 100.0 (with a fraction or an exponent), expected an unsigned 64-bit "
       "integer"},
      {R"({"buses":[{},{"stops":2147483648}]})",
       "buses[1].stops: invalid value: 2147483648, expected a signed 32-bit integer"},
      {R"({"buses":[{"history":[{"time":-5}]}]})",
       "buses[0].history[0].time: invalid value: -5, expected an unsigned 64-bit integer"},
      {R"({"buses":[{"name":null}]})", "buses[0].name: invalid type: null, expected a text"},
      {R"({"buses":[{"metres":"far"}]})", "buses[0].metres: invalid type: a text, expected a number"},
      {R"({"buses":[{"wear":[["Dirt_Norm"]]}]})",
       "buses[0].wear[0]: invalid wear entry: an array of 1, expected [name, number]"},
      {R"({"buses":[{"wear":[["a",1,2]]}]})",
       "buses[0].wear[0]: invalid wear entry: an array of 3, expected [name, number]"},
      {R"({"buses":[{"wear":[{"a":1}]}]})",
       "buses[0].wear[0]: invalid wear entry: an object, expected [name, number]"},
      {R"({"buses":[{"wear":[["a",1],[2,1]]}]})", "buses[0].wear[1][0]: invalid type: the integer 2, expected a text"},
      {R"({"buses":[{"wear":[["a",1e39]]}]})", "buses[0].wear[0][1]: invalid value: 1e+39, expected a 32-bit float"},
      {R"({"groups":[1]})", "groups[0]: invalid type: the integer 1, expected a text"},
      {R"({"buses":{}})", "buses: invalid type: an object, expected a list"},
      {R"([])", "invalid type: an array, expected the depot object"},
      {R"({"buses":[]} x)",
       "parse error at line 1, column 14: syntax error while parsing value - invalid literal; last read: "
       "'\"buses\":[]} x'; expected end of input"},
      {"{\"buses\":[]}\n\n{}",
       "parse error at line 3, column 1: syntax error while parsing value - unexpected '{'; expected end of input"},
      {R"({"buses":[{"metres":1e400}]})", "number overflow parsing '1e400'"},
      {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
           "'[', '{', or a literal"},
      {deep, "the JSON nests deeper than 256 levels"},
  };
  // Messages are compared in full, so a change of wording in the reader, or in the JSON library's
  // own parse errors, shows up here.
  for (const Case& c : cases) {
    auto read = parse(c.text);
    // Ends the test if a broken text loads, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().text(), c.message) << c.text;
  }
  // The edges of the ranges still read.
  auto edges = parse(R"({"buses":[{"stops":-2147483648,"tickets":2147483647,"sessions":4294967295,
    "added":18446744073709551615,"crashes":-0}]})");
  ASSERT_TRUE(edges) << edges.error().text();
  // -2147483648 is accepted although its positive counterpart 2147483648 is refused above: the
  // signed range reaches one further below zero.
  EXPECT_EQ(edges->buses[0].stops, INT32_MIN);
  // 18446744073709551615 is 2^64 - 1. It would not survive a detour through a double or a signed
  // 64-bit integer, so this also shows that the value is read as unsigned throughout.
  EXPECT_EQ(edges->buses[0].added, UINT64_MAX);
}
