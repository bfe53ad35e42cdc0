/*
 * Pins down the JSON form of the catalog's records, both as written and as read back. Writing
 * gives every key, with null for an absent optional. Reading takes an object by key or an array by
 * field order, and yields nothing when a required value is missing or has the wrong type. The
 * sample functions supply filled records, which the tests write, alter one key at a time and read
 * again.
 */
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;
using namespace ruvo_launcher_lib;

MapInfo sample_map() {
  MapInfo m;
  m.name = "Haselmark";
  m.friendly = "Haselmark (Spring)";
  m.file = "maps/Haselmark/global.cfg";
  m.description = "two\nlines";
  // The empty second name must survive the round trip as a text of its own, not as a missing one.
  m.entry_points = {{0, "Depot (1)"}, {1, ""}};
  m.hof = "Haselmark.hof";
  m.installed = true;
  // The end year is the largest signed 32-bit value. ReadRules tries the next one up, 2147483648,
  // and expects it to be refused.
  m.year_span = std::pair(1990, 2147483647);
  m.transport = {"bus", "tram"};
  return m;
}

VehicleInfo sample_vehicle() {
  VehicleInfo v;
  v.name = "DX4";
  v.manufacturer = "Brakel";
  v.type_name = "Solo";
  v.file = "Vehicles/Brakel_DX4/dx4.bus";
  v.folder = "Brakel_DX4";
  v.description = "d";
  v.default_paint = "Red";
  v.paints = {"Red", "Blue"};
  v.hofs = {"Town"};
  v.installed = true;
  v.missing_packs = {"Pack"};
  v.numbers = {{"12", "B-KV 12"}, {"13", ""}};
  v.transport = {"bus"};
  v.variables = {{"ibis", true, {{"IBIS 2", {"Red"}}}}};
  return v;
}

WeatherInfo sample_weather() {
  // Values stand in field order, which the array form shares. The last two flags are snow and then
  // installed; swapping them would still compile. 800.5 is exact as a float and 12.3 is not, which
  // shows in the written text.
  return WeatherInfo{"Rain", "Weather/rain.rwt", "wet", 800.5F, 12.3F, "Cumulus 2", "rain 50%", false, true};
}

TEST(CatalogRecords, WrittenWithEveryKey) {
  // The whole text is compared, so a key added, dropped or renamed shows up here. Keys come out in
  // alphabetical order because nlohmann's default object is sorted.
  EXPECT_EQ(json(sample_map()).dump(),
            R"x({"description":"two\nlines","entry_points":[{"index":0,"name":"Depot (1)"},{"index":1,"name":""}],)x"
            R"x("file":"maps/Haselmark/global.cfg","friendly":"Haselmark (Spring)","hof":"Haselmark.hof",)x"
            R"x("installed":true,"name":"Haselmark","transport":["bus","tram"],"year_span":[1990,2147483647]})x");
  // at() throws on a missing key, so this shows that null is written and the key is not left out.
  EXPECT_EQ(json(MapInfo{}).at("year_span"), nullptr);

  // A float is written as the exact double it stands for.
  EXPECT_EQ(json(sample_weather()).dump(),
            R"({"clouds":"Cumulus 2","description":"wet","file":"Weather/rain.rwt","fog_m":800.5,"installed":true,)"
            R"("name":"Rain","precip":"rain 50%","snow":false,"temp":12.300000190734863})");
  WeatherInfo odd = sample_weather();
  // JSON has no infinity or NaN. nlohmann turns them into null only when dumping, but here the
  // value itself must already be null.
  odd.fog_m = std::numeric_limits<float>::infinity();
  odd.temp = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(json(odd).at("fog_m"), nullptr);
  EXPECT_EQ(json(odd).at("temp"), nullptr);

  const json tour = json(TourInfo{"1", "1", "G", 3600, 7200.5, "Mon-Fri", true, std::nullopt, {}});
  ASSERT_TRUE(tour.contains("next_run"));
  EXPECT_EQ(tour.at("next_run"), nullptr);
  // Times are floating-point fields, so the integers given here come out as 91000.0 and 1.0, while
  // index stays a plain 2.
  const json trip = json(TripInfo{"T", 2, "L", "A", "B", 90000, 91000, {{"S", 1, 2}}, 3.5});
  EXPECT_EQ(trip.dump(), R"({"arrival":91000.0,"departure":90000.0,"from":"A","index":2,"km":3.5,"line":"L",)"
                         R"("name":"T","stops":[{"arr":1.0,"dep":2.0,"name":"S"}],"terminus":"B"})");
  EXPECT_EQ(json(LineInfo{"L", true, {"A", "B"}, {}}).dump(),
            R"({"name":"L","termini":["A","B"],"tours":[],"user_allowed":true})");
  EXPECT_EQ(json(IbisInfo{"h.hof", "12", {{"1", "2", "n", -3, "Town"}}, std::nullopt}).dump(),
            R"({"hof":"h.hof","line_code":"12","routes":[{"code":"1","name":"n","route":"2","terminus":"Town",)"
            R"("terminus_code":-3}],"trip_route":null})");
  // A pair is written as an array of two texts, not as an object, and an empty second text is
  // kept.
  EXPECT_EQ(json(sample_vehicle()).at("numbers"), json::parse(R"([["12","B-KV 12"],["13",""]])"));
}

TEST(CatalogRecords, ReadBackFromObjectsAndArrays) {
  EXPECT_EQ(MapInfo::read(json(sample_map())), sample_map());
  EXPECT_EQ(VehicleInfo::read(json(sample_vehicle())), sample_vehicle());
  const auto weather = WeatherInfo::read(json(sample_weather()));
  ASSERT_TRUE(weather);
  EXPECT_EQ(*weather, sample_weather());
  // The written 12.300000190734863 is the float widened to a double, so narrowing it again gives
  // back exactly the same float.
  EXPECT_EQ(weather->temp, 12.3F);

  // The array form: values in field order, missing trailing values defaulted.
  const json map_array = json::parse(R"(["N","F","maps/N/global.cfg","D",[[0,"A"],{"index":1,"name":"B"}],"h.hof"])");
  const auto from_array = MapInfo::read(map_array);
  ASSERT_TRUE(from_array);
  EXPECT_EQ(from_array->entry_points, (std::vector<EntryInfo>{{0, "A"}, {1, "B"}}));
  EXPECT_FALSE(from_array->installed);
  EXPECT_FALSE(from_array->year_span);
  const json weather_array = json::parse(R"(["n","Weather/a.rwt","",100,-2,"clear","dry",true])");
  ASSERT_TRUE(WeatherInfo::read(weather_array));
  EXPECT_TRUE(WeatherInfo::read(weather_array)->snow);
  // Eight values reach as far as snow and are enough, since installed may be missing. Seven leave
  // out the required snow, and ten are one more than the record has fields.
  EXPECT_FALSE(WeatherInfo::read(json::parse(R"(["n","Weather/a.rwt","",100,-2,"clear","dry"])")));
  EXPECT_FALSE(WeatherInfo::read(json::parse(R"(["n","Weather/a.rwt","",100,-2,"clear","dry",true,false,1])")));
  EXPECT_EQ(VehicleVariable::read(json::parse(R"(["v",false,[["x",["Red"]]]])")),
            (VehicleVariable{"v", false, {{"x", {"Red"}}}}));
}

TEST(CatalogRecords, ReadRules) {
  const json map = json(sample_map());
  struct Case {
    const char* what;
    json value;
    bool reads;
  };
  // Both helpers take the json by value, so map and vehicle stay whole for the next case and calls
  // can be nested to change several keys.
  const auto without = [](json j, const char* key) {
    j.erase(key);
    return j;
  };
  const auto with = [](json j, const char* key, json v) {
    j[key] = std::move(v);
    return j;
  };
  const json vehicle = json(sample_vehicle());
  // A missing key and a null are different things: installed may be absent but not null, while
  // year_span may be either. Keys are matched by exact case, so "Name" leaves name missing, and
  // unknown keys are ignored. Integers must be written as such: an index of 1.0 is refused.
  const Case cases[] = {
      {"optional map keys missing", without(without(without(map, "installed"), "year_span"), "transport"), true},
      {"installed null", with(map, "installed", nullptr), false},
      {"year_span null", with(map, "year_span", nullptr), true},
      {"year_span of one", with(map, "year_span", json::array({1990})), false},
      {"year_span of three", with(map, "year_span", json::array({1, 2, 3})), false},
      {"year beyond 32 bits", with(map, "year_span", json::array({1990, 2147483648LL})), false},
      {"required hof missing", without(map, "hof"), false},
      {"name of another case", with(without(map, "name"), "Name", "x"), false},
      {"unknown keys", with(map, "server_only", true), true},
      {"index as a fraction", with(map, "entry_points", json::parse(R"([{"index":1.0,"name":""}])")), false},
      {"entry without a name", with(map, "entry_points", json::parse(R"([{"index":1}])")), false},
      {"transport of numbers", with(map, "transport", json::array({1})), false},
      {"a text", json("map"), false},
      {"null", json(nullptr), false},
      {"vehicle from the page", without(without(without(with(vehicle, "server_only", true), "variables"),
                                                "installed"), "missing_packs"), true},
      {"variable without onboard_computer",
       with(vehicle, "variables", json::parse(R"([{"name":"v","values":[]}])")), false},
      {"number of one element", with(vehicle, "numbers", json::parse(R"([["12"]])")), false},
      {"default_paint null", with(vehicle, "default_paint", nullptr), false},
  };
  for (const Case& c : cases) {
    // The manufacturer key picks the reader, so a vehicle case without it would be read as a map.
    // contains() answers false for a text or null, which therefore go to MapInfo.
    const bool reads = c.value.contains("manufacturer") ? VehicleInfo::read(c.value).has_value()
                                                         : MapInfo::read(c.value).has_value();
    EXPECT_EQ(reads, c.reads) << c.what;
  }
  const auto page_vehicle = VehicleInfo::read(without(vehicle, "variables"));
  ASSERT_TRUE(page_vehicle);
  EXPECT_TRUE(page_vehicle->variables.empty());

  // A float key takes any number; beyond the float range it is infinite.
  json weather = json(sample_weather());
  weather["fog_m"] = 7;
  // 1e300 is a valid double but far above the largest float, about 3.4e38. The read still
  // succeeds.
  weather["temp"] = 1e300;
  const auto read = WeatherInfo::read(weather);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->fog_m, 7.0F);
  EXPECT_TRUE(std::isinf(read->temp));
  // A number in quotes is not converted.
  weather["temp"] = "12";
  EXPECT_FALSE(WeatherInfo::read(weather));
}

TEST(CatalogRecords, IndexValuesReadNullAsAbsent) {
  using index::IndexValue;
  // Two optionals are nested here: the outer one tells whether the JSON could be read, the inner
  // one whether there is a map. Null is a good read of no map, whereas an empty object fails
  // because its required keys are missing.
  const auto absent = IndexValue<std::optional<MapInfo>>::from_json(nullptr);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  EXPECT_FALSE(IndexValue<std::optional<MapInfo>>::from_json(json::object()));
  // A list has no such absent form, so null is a failed read.
  EXPECT_FALSE(IndexValue<std::vector<VehicleInfo>>::from_json(nullptr));
  EXPECT_EQ(IndexValue<std::optional<WeatherInfo>>::to_json(std::nullopt), nullptr);
}

}  // namespace
