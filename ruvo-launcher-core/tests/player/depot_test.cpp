// The depot's records: plates, ids, named depots, patches, parts, faults,
// services and the view.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"

using namespace ruvo_launcher_lib::depot;
using nlohmann::json;

namespace {

// Runs the depot's functions on records built in memory and compares what comes back. The common
// thread is a bus's wear, a list of variable names with values: `part` maps one entry to a part
// and says whether it is faulty, `faults` lists the faulty parts of a bus, `service` takes entries
// out or sets them to zero, and `view` turns the whole depot into JSON. Plates, ids and group
// names are tested on the depot itself, since each has to be checked against what other buses
// already carry. Names match without regard to ASCII case, so many inputs repeat one name in two
// spellings.
DepotBus worn_bus(std::vector<WearEntry> wear) {
  DepotBus b;
  b.id = "b1";
  b.wear = std::move(wear);
  return b;
}

// Drops the values but keeps the order, so a comparison shows both which entries a service left
// and where they stand.
std::vector<std::string> wear_names(const DepotBus& b) {
  std::vector<std::string> names;
  for (const WearEntry& e : b.wear) names.push_back(e.name);
  return names;
}

// Labels are left out; the order is the one `faults` returns, so comparing the list checks the
// order as well.
std::vector<std::string> fault_ids(const DepotBus& b) {
  std::vector<std::string> ids;
  for (const Fault& f : b.faults()) ids.push_back(f.id);
  return ids;
}

}  // namespace

TEST(DepotRecords, PlatesAreTwoLettersThreeDigitsTwoLettersWithoutIOUOrForbiddenPairs) {
  const std::regex form("[A-HJ-NP-TV-Z]{2}-[0-9]{3}-[A-HJ-NP-TV-Z]{2}");
  std::set<std::string> seen;
  // The prime factor spreads the seeds from 0 to 158,372,081 instead of testing only neighbouring
  // ones. The same seeds come on every run, so a failure can be repeated.
  for (std::uint64_t seed = 0; seed < 20000; ++seed) {
    const std::string plate = french_plate(seed * 7919);
    ASSERT_TRUE(std::regex_match(plate, form)) << plate;
    EXPECT_NE(plate.substr(4, 3), "000") << plate;
    const std::string front = plate.substr(0, 2);
    EXPECT_TRUE(front != "SS" && front != "WW" && plate.substr(8) != "SS") << plate;
    seen.insert(plate);
  }
  // Plates are drawn from a finite set and two seeds may share one: up to 99 repeats among the
  // 20,000 pass.
  EXPECT_GT(seen.size(), 19900U);
  EXPECT_EQ(french_plate(42), french_plate(42));
  // x = 0 is the generator's fixed point: still a plate.
  EXPECT_EQ(french_plate(0x9e3779b97f4a7c15ULL), "AA-001-AA");

  // A candidate carried by a bus, in any letter case, gives way to the next seed.
  Depot depot;
  DepotBus taken;
  taken.plate = french_plate(100);
  // The cast to unsigned char is needed because `std::tolower` is undefined for a negative char.
  for (char& c : taken.plate) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  depot.buses.push_back(taken);
  // Seed 100 gives the plate that is taken, so the search moves on to 101. Seed 99 in the next
  // check is free and must be used as it is, without a step.
  EXPECT_EQ(depot.new_plate(100), french_plate(101));
  EXPECT_EQ(depot.new_plate(99), french_plate(99));
  // Seeds wrap around at the top.
  depot.buses[0].plate = french_plate(UINT64_MAX);
  EXPECT_EQ(depot.new_plate(UINT64_MAX), french_plate(0));
}

// The clock is read before and after the two calls, because a second may pass in between. Exact
// ids are only checked where the clock stood still; otherwise a range has to do.
TEST(DepotRecords, IdsAreTheClockInHexadecimalRaisedPastEveryTakenOne) {
  Depot depot;
  const std::uint64_t before = ruvo_launcher_lib::install::now_secs();
  const std::string first = depot.add(DepotBus{.name = "one"});
  // Taken ids in an order that makes the search start over.
  depot.buses.push_back(DepotBus{.id = fmt::format("{:x}", before + 2)});
  // With the clock at N the list holds N, N+2, N+1. One pass would raise N to N+1, go past N+2,
  // then meet N+1 and stop at N+2, which is taken. Only a new pass reaches N+3.
  depot.buses.push_back(DepotBus{.id = fmt::format("{:x}", before + 1)});
  const std::string second = depot.add(DepotBus{.name = "two"});
  const std::uint64_t after = ruvo_launcher_lib::install::now_secs();

  const std::uint64_t t = std::stoull(first, nullptr, 16);
  // Formatting the parsed number again must give the same text, which rules out capitals, a prefix
  // and leading zeros.
  EXPECT_EQ(first, fmt::format("{:x}", t));
  EXPECT_TRUE(t >= before && t <= after);
  if (after == before) EXPECT_EQ(second, fmt::format("{:x}", before + 3));
  EXPECT_EQ(depot.buses.back().id, second);
  EXPECT_EQ(depot.buses.back().name, "two");
  // `added` keeps the plain clock reading. Only the id is raised when it is taken.
  EXPECT_TRUE(depot.buses.back().added >= before && depot.buses.back().added <= after);
}

TEST(DepotRecords, GroupNamesAreRefusedIgnoringAsciiCaseAndRenamedEverywhere) {
  Depot depot;
  depot.groups = {"Nord"};
  depot.buses = {DepotBus{.id = "a", .group = "Süd"}, DepotBus{.id = "b", .group = "Nord"},
                 DepotBus{.id = "c", .group = "Süd"}};
  // Joins the stored groups with those that buses name, each once: "Nord" is in both places and
  // "Süd" on two buses.
  EXPECT_EQ(depot.group_names(), (std::vector<std::string>{"Nord", "Süd"}));
  struct Case {
    const char* name;
    bool added;
  };
  // The rows run on one depot and build on each other: "OST" is refused because the row before it
  // added "Ost". "SüD" clashes with a group that only buses carry, and its ü is the same in both
  // spellings, so folding ASCII letters is enough. Trimming also covers Unicode blanks such as
  // U+00A0 and U+3000.
  for (const Case& c : {Case{"nord", false}, Case{" Nord ", false}, Case{"SüD", false}, Case{"  \t", false},
                        Case{"", false}, Case{"\u00a0Ost\u3000", true}, Case{"OST", false}}) {
    EXPECT_EQ(depot.add_group(c.name), c.added) << c.name;
  }
  EXPECT_EQ(depot.groups, (std::vector<std::string>{"Nord", "Ost"}));

  // A new name that differs from the old one only in case is no clash with itself. The next call
  // fails because "ost" belongs to another group.
  EXPECT_TRUE(depot.rename_group("Nord", " NORD "));
  EXPECT_FALSE(depot.rename_group("NORD", "ost"));
  EXPECT_FALSE(depot.rename_group("NORD", " "));
  EXPECT_TRUE(depot.rename_group("nobody", "West")) << "nothing carries it: done all the same";
  EXPECT_EQ(depot.groups, (std::vector<std::string>{"NORD", "Ost"}));
  EXPECT_EQ(depot.buses[1].group, "NORD");

  // A group only buses name: removing it leaves `groups` as it is.
  depot.remove_group("Süd");
  EXPECT_EQ(depot.buses[0].group, "");
  EXPECT_EQ(depot.buses[2].group, "");
  EXPECT_EQ(depot.groups, (std::vector<std::string>{"NORD", "Ost"}));
  depot.remove_group("nobody");
  // "Süd" has vanished from the joined list too, as no bus names it any more.
  EXPECT_EQ(depot.group_names(), (std::vector<std::string>{"NORD", "Ost"}));
}

TEST(DepotRecords, APatchTakesTextsOnlyAndUpperCasesThePlate) {
  struct Case {
    json patch;
    std::string name, plate, group;
  };
  // Only the plate is trimmed and upper-cased, by Unicode rules: ß becomes SS, so "straße-1" grows
  // from 8 to 9 characters. The name keeps its blanks, and the group need not exist yet. A value
  // that is no text leaves its field alone, unknown keys are passed over, and a patch that is no
  // object changes nothing.
  const Case cases[] = {
      {{{"plate", " ab-123-cd "}}, "Bus", "AB-123-CD", "Nord"},
      {{{"plate", "straße-1"}}, "Bus", "STRASSE-1", "Nord"},
      {{{"plate", "\u00a0é\u3000"}}, "Bus", "É", "Nord"},
      {{{"name", 7}, {"plate", 7}}, "Bus", "XX-001-XX", "Nord"},
      {{{"name", " Neu "}, {"group", "Anywhere"}, {"other", "x"}}, " Neu ", "XX-001-XX", "Anywhere"},
      {json::array({"name", "x"}), "Bus", "XX-001-XX", "Nord"},
      {nullptr, "Bus", "XX-001-XX", "Nord"},
  };
  for (const Case& c : cases) {
    DepotBus b{.id = "a", .name = "Bus", .plate = "XX-001-XX", .group = "Nord"};
    b.apply_patch(c.patch);
    EXPECT_EQ(b.name, c.name) << c.patch;
    EXPECT_EQ(b.plate, c.plate) << c.patch;
    EXPECT_EQ(b.group, c.group) << c.patch;
  }
}

TEST(DepotRecords, PartsAndFaultsFollowTheVariableNames) {
  struct Case {
    const char* name;
    float value;
    const char* id;  // none: no part
    bool faulty;
  };
  // Comparisons with NaN are false, so a variable without a usable number must not be reported as
  // a fault.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each kind of variable has its own limit: a failure counts at 0.5 but not at 0.49, a bulb's
  // lifetime and a door's remaining cycles only below 0, collision energy above 0. An unknown
  // prefix falls back to "system" or "bulb". An empty prefix is enough for a failure, while
  // "bulb_lifetime" alone is no part.
  const Case cases[] = {
      {"Elec_Failure_General", 0.5F, "elec", true},   {"antrieb_x_failure_general", 0.49F, "drive", false},
      {"engine_failure_general", 1, "engine", true},  {"_failure_general", 1, "system", true},
      {"gearbox_failure_general", nan, "system", false}, {"light_blinker_l_bulb_lifetime", -1, "blinker_l", true},
      {"blinker_r_bulb_lifetime", 0, "blinker_r", false}, {"abbl_bulb_3_lifetime", -0.1F, "headlight", true},
      {"edge_bulb_lifetime", -1, "side_light", true}, {"Fahrerlicht_bulb_lifetime", -1, "driver_light", true},
      {"cabin_bulb_lifetime", -1, "bulb", true},      {"bulb_lifetime", -1, nullptr, false},
      {"door_malf_1_remcyc", -1, "door", true},       {"door_malf_1_time", -1, "door", false},
      {"door_malf_2_remcyc", 0, "door", false},       {"collision_energy_eng", 0.1F, "body", true},
      {"Collision_Energy", 0, "body", false},         {"kmcounter_km", 5, nullptr, false},
  };
  for (const Case& c : cases) {
    const auto p = part(c.name, c.value);
    ASSERT_EQ(p.has_value(), c.id != nullptr) << c.name;
    // Rows without a part end here; `c.id` is null for them and must not be compared as text.
    if (!p) continue;
    EXPECT_EQ(p->id, c.id) << c.name;
    EXPECT_EQ(p->faulty, c.faulty) << c.name;
  }
  // The first entry of a part counts once; faults come in order of first appearance.
  const DepotBus b = worn_bus({{"cabin_bulb_lifetime", -1}, {"collision_energy_eng", 2}, {"x_bulb_lifetime", -1},
                               {"engine_failure_general", 0.49F}, {"Collision_energy", 1}});
  // The second bulb and the second collision entry add nothing, and the engine at 0.49 is below
  // its limit, which leaves two faults out of five entries.
  EXPECT_EQ(b.faults(), (std::vector<Fault>{{"bulb", "A bulb blown"}, {"body", "Body damage"}}));
}

TEST(DepotRecords, ServicesResetTheirVariables) {
  // Holds harmless values too, such as a lifetime of 5 and a failure of 0.2: a repair takes a
  // part's variables out whether they show a fault or not.
  const std::vector<WearEntry> wear = {
      {"kmcounter_km", 1200}, {"dirt_norm", 0.7F}, {"ENGINE_TANK_CONTENT", 80}, {"engine_failure_general", 1},
      {"collision_energy_eng", 3}, {"collision_energy", 2}, {"elec_failure_general", 0.2F},
      {"cabin_bulb_lifetime", 5}, {"Dirt_Norm", 0.2F}};
  struct Case {
    const char* kind;
    bool known;
    std::vector<std::string> left;
  };
  const std::vector<std::string> all = {"kmcounter_km", "dirt_norm", "ENGINE_TANK_CONTENT", "engine_failure_general",
                                        "collision_energy_eng", "collision_energy", "elec_failure_general",
                                        "cabin_bulb_lifetime", "Dirt_Norm"};
  // Kinds are matched exactly, so "Wash" is unknown, though variable names ignore case.
  // "repair:door" is known and returns true with nothing to remove. The engine's repair takes
  // `collision_energy_eng` and leaves `collision_energy`; the one for "elec" does the reverse, and
  // the body's takes both.
  const Case cases[] = {
      {"wash", true, {"kmcounter_km", "ENGINE_TANK_CONTENT", "engine_failure_general", "collision_energy_eng",
                      "collision_energy", "elec_failure_general", "cabin_bulb_lifetime", "Dirt_Norm"}},
      {"refuel", true, {"kmcounter_km", "dirt_norm", "engine_failure_general", "collision_energy_eng",
                        "collision_energy", "elec_failure_general", "cabin_bulb_lifetime", "Dirt_Norm"}},
      {"repair", true, {"kmcounter_km", "dirt_norm", "ENGINE_TANK_CONTENT", "Dirt_Norm"}},
      {"repair:engine", true, {"kmcounter_km", "dirt_norm", "ENGINE_TANK_CONTENT", "collision_energy",
                               "elec_failure_general", "cabin_bulb_lifetime", "Dirt_Norm"}},
      {"repair:elec", true, {"kmcounter_km", "dirt_norm", "ENGINE_TANK_CONTENT", "engine_failure_general",
                             "collision_energy_eng", "cabin_bulb_lifetime", "Dirt_Norm"}},
      {"repair:body", true, {"kmcounter_km", "dirt_norm", "ENGINE_TANK_CONTENT", "engine_failure_general",
                             "elec_failure_general", "cabin_bulb_lifetime", "Dirt_Norm"}},
      {"repair:door", true, all},
      {"Wash", false, all},
      {"polish", false, all},
      {"", false, all},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, since a service changes the bus.
    DepotBus b = worn_bus(wear);
    EXPECT_EQ(b.service(c.kind), c.known) << c.kind;
    EXPECT_EQ(wear_names(b), c.left) << c.kind;
  }
  // A body fault that only the engine's collision energy caused goes with the engine's repair.
  DepotBus crashed = worn_bus({{"engine_failure_general", 1}, {"collision_energy_eng", 3}});
  EXPECT_EQ(fault_ids(crashed), (std::vector<std::string>{"engine", "body"}));
  crashed.service("repair:engine");
  EXPECT_TRUE(crashed.faults().empty());
  // The wash's entry is 0 and comes last.
  DepotBus washed = worn_bus(wear);
  washed.service("wash");
  // The names alone could not tell this entry from the old "Dirt_Norm", which stood last as well
  // but with 0.2.
  EXPECT_EQ(washed.wear.back(), (WearEntry{"Dirt_Norm", 0}));
}

TEST(DepotRecords, TheViewReadsOdometerFuelAndDirtOutOfTheWear) {
  Depot depot;
  depot.groups = {"Nord"};
  depot.buses = {worn_bus({{"kmcounter_km", 1200}, {"dirt_norm", 0.1F}, {"DIRT_NORM", 0.9F}}),
                 worn_bus({{"kmcounter_m", 500}, {"engine_tank_content", 42.5F}, {"door_malf_1_remcyc", -1}}),
                 worn_bus({{"kmcounter_km", 3}, {"KMCOUNTER_M", 250}})};
  depot.buses[0].group = "Süd";
  depot.buses[1].history = {ruvo_launcher_lib::depot::Run{.time = 9, .map = "Grundorf", .fuel = 2}};
  const json v = view(depot);
  EXPECT_EQ(v["groups"], json::array({"Nord", "Süd"}));
  ASSERT_EQ(v["buses"].size(), 3U);
  const json& first = v["buses"][0];
  EXPECT_FALSE(first.contains("wear"));
  // Counts the keys of a bus in the view, so a field added there has to be counted here.
  EXPECT_EQ(first.size(), 22U);
  EXPECT_EQ(first["odometer"], 1200.0);
  // 0.1F widened to double is about 0.1000000015 and would not equal 0.1.
  EXPECT_EQ(first["dirt"], 0.1) << "the first entry, shown as the float's shortest decimal";
  // A variable the wear lacks is null, not 0, so an unknown fuel level does not look like an empty
  // tank.
  EXPECT_TRUE(first["fuel"].is_null());
  EXPECT_EQ(first["faults"], json::array());
  const json& second = v["buses"][1];
  EXPECT_TRUE(second["odometer"].is_null()) << "metres alone make no odometer";
  EXPECT_EQ(second["fuel"], 42.5);
  EXPECT_TRUE(second["dirt"].is_null());
  EXPECT_EQ(second["faults"], json::parse(R"([{"id":"door","label":"Automatic door faulty"}])"));
  // Fields the run did not set appear with their defaults instead of being left out.
  EXPECT_EQ(second["history"],
            json::parse(R"([{"time":9,"map":"Grundorf","line":"","tour":"","metres":0.0,"seconds":0.0,"stops":0,
                             "tickets":0,"crashes":0,"fuel":2.0}])"));
  // Metres are added to the kilometres: 3 + 250 / 1000 = 3.25.
  EXPECT_EQ(v["buses"][2]["odometer"], 3.25);
}
