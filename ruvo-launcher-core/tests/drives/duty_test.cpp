/*
 * Checks how read_duty turns JSON into a Duty, from an object with named fields or from an array
 * that gives the values by position. Most tests start from minimal or full_array and change one
 * thing, so a failure points at that change. Several compare error texts word for word, which
 * makes the wording part of what must be kept.
 */
#include <gtest/gtest.h>

#include "ruvo_launcher_lib/drives/duty.hpp"

using ruvo_launcher_lib::duty::Duty;
using ruvo_launcher_lib::duty::read_duty;
using json = nlohmann::json;

namespace {

json minimal() { return json{{"map", "maps/Town/global.cfg"}, {"bus", "Vehicles/Bus/a.bus"}, {"time", "08:15"}}; }

// Works on its own copy, so the caller's object stays as it was; an existing key is replaced.
json with(json object, const char* key, json value) {
  object[key] = std::move(value);
  return object;
}

// All 31 values in field order, each different from its default.
json full_array() {
  // The position decides the field: setvars is at index 5, season at 27, tutorial at 28 and depot
  // at 30. A value added in the middle would shift those behind it and the cut points used below.
  return json::array({"m", "b", "paint", "plate", "7", json{{"b", "2"}, {"a", "1"}}, "hof.hof", 2, "L1", "3", "1",
                      true, "06:30", "2021-05-01", "rain.wx", 120, false, false, true, true, true, "Max", "host",
                      "Maxi", "ws://x", true, "buses", "winter", 4, "sit.sav", "depot-1"});
}

}  // namespace

TEST(Duty, MinimalObjectLeavesEveryOptionalUnset) {
  auto d = read_duty(minimal());
  ASSERT_TRUE(d) << ruvo_cfg::err(d.error());
  EXPECT_EQ(d->map, "maps/Town/global.cfg");
  EXPECT_EQ(d->bus, "Vehicles/Bus/a.bus");
  EXPECT_EQ(d->time, "08:15");
  // Unset has to differ from false: for an unset passengers the argument builder adds
  // --passengers, which an explicit false leaves out.
  EXPECT_FALSE(d->paint || d->setvars || d->entry || d->traffic || d->passengers || d->tutorial || d->depot);
  EXPECT_FALSE(d->whole_tour);
  EXPECT_FALSE(d->allow_server_fleet);
}

TEST(Duty, FieldValuesAreCheckedByKindAndRange) {
  struct Case {
    const char* key;
    json value;
    bool ok;
  };
  // Null is fine for the optional plate but not for whole_tour or the required map. Traffic goes
  // from 0 up to 4294967295 (2^32 - 1), while entry is a signed 32-bit number: -1 passes and
  // 2147483648 (2^31) fails.
  const Case cases[] = {
      {"plate", nullptr, true},     {"whole_tour", nullptr, false}, {"map", nullptr, false},
      {"traffic", -1, false},       {"traffic", 4294967296LL, false}, {"traffic", 30.5, false},
      {"traffic", 4294967295LL, true}, {"entry", -1, true},          {"entry", 2147483648LL, false},
      {"tutorial", -3, false},      {"passengers", "yes", false},  {"paint", 5, false},
      {"setvars", json{{"a", 1}}, false}, {"setvars", json::array(), false},
      {"hof_manual", json{{"any", "thing"}}, true},  // unknown keys are never looked at
  };
  for (const Case& c : cases) {
    auto d = read_duty(with(minimal(), c.key, c.value));
    EXPECT_EQ(d.has_value(), c.ok) << c.key << " = " << c.value.dump();
    if (!d) {
      EXPECT_NE(ruvo_cfg::err(d.error()).find(c.key), std::string::npos) << ruvo_cfg::err(d.error());
    }
  }
  auto d = read_duty(with(minimal(), "entry", -1));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->entry, -1);
}

TEST(Duty, WrongKindNamesWhatWasFoundAndExpected) {
  auto d = read_duty(with(minimal(), "whole_tour", nullptr));
  ASSERT_FALSE(d);
  EXPECT_EQ(ruvo_cfg::err(d.error()), "field `whole_tour`: invalid type: null, expected a boolean");
  // No field name goes in front here, because the duty itself has the wrong kind.
  auto n = read_duty(nullptr);
  ASSERT_FALSE(n);
  EXPECT_EQ(ruvo_cfg::err(n.error()), "invalid type: null, expected struct Duty");
}

TEST(Duty, MissingRequiredFieldIsNamedInOrderMapBusTime) {
  struct Case {
    json object;
    const char* message;
  };
  json no_time = minimal();
  no_time.erase("time");
  // The object holding just a time lacks both map and bus, and map is the one reported.
  const Case cases[] = {
      {no_time, "missing field `time`"},
      {json{{"time", "x"}}, "missing field `map`"},
      {json{{"Map", "m"}, {"bus", "b"}, {"time", "t"}}, "missing field `map`"},  // keys are exact
      {json::object(), "missing field `map`"},
  };
  for (const Case& c : cases) {
    auto d = read_duty(c.object);
    ASSERT_FALSE(d) << c.object.dump();
    EXPECT_EQ(ruvo_cfg::err(d.error()), c.message);
  }
}

TEST(Duty, SetvarsAreOrderedByName) {
  auto d = read_duty(with(minimal(), "setvars", json::parse(R"({"B":"2","A":"1","a":"3"})")));
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->setvars);
  std::vector<std::string> names;
  for (const auto& [k, v] : *d->setvars) names.push_back(k);
  // Names compare by byte value, so B (66) comes before a (97).
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a"}));
}

TEST(Duty, ArrayFormReadsLikeTheObject) {
  auto d = read_duty(full_array());
  ASSERT_TRUE(d) << ruvo_cfg::err(d.error());
  EXPECT_EQ(d->map, "m");
  EXPECT_EQ(d->setvars->begin()->first, "a");
  EXPECT_EQ(d->entry, 2);
  EXPECT_TRUE(d->whole_tour);
  EXPECT_EQ(d->time, "06:30");
  EXPECT_EQ(d->traffic, 120u);
  EXPECT_EQ(d->passengers, false);
  EXPECT_EQ(d->lan, "host");
  EXPECT_TRUE(d->allow_server_fleet);
  EXPECT_EQ(d->season, "winter");
  EXPECT_EQ(d->tutorial, 4u);
  EXPECT_EQ(d->depot, "depot-1");

  json short_array = full_array();
  // Keeps indexes 0 to 27. These 28 values are the shortest array accepted; tutorial, situation
  // and depot then stay unset.
  short_array.erase(short_array.begin() + 28, short_array.end());
  auto s = read_duty(short_array);
  ASSERT_TRUE(s) << ruvo_cfg::err(s.error());
  EXPECT_FALSE(s->tutorial || s->situation || s->depot);
  EXPECT_EQ(s->season, "winter");
}

TEST(Duty, ArrayOfWrongLengthFails) {
  // One value fewer than the shortest accepted array. The message still speaks of 31 elements, the
  // full count.
  json a27 = full_array();
  a27.erase(a27.begin() + 27, a27.end());
  json a32 = full_array();
  a32.push_back("extra");
  json a2 = json::array({"m", "b"});
  struct Case {
    json array;
    const char* message;
  };
  const Case cases[] = {
      {a27, "invalid length 27, expected struct Duty with 31 elements"},
      {a2, "invalid length 2, expected struct Duty with 31 elements"},
      {a32, "invalid length 32, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto d = read_duty(c.array);
    ASSERT_FALSE(d);
    EXPECT_EQ(ruvo_cfg::err(d.error()), c.message);
  }
}
