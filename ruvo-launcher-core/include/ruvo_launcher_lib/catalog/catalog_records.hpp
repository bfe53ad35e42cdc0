// The content catalog's records: what the map, vehicle, weather, line and IBIS
// listings hand to the page, the command-line mode and the content index.
// Every record turns into one JSON object with all its keys (absent optional
// values as null, floats as the exact double of the float, non-finite ones as
// null). Six of them also read back from JSON, leniently where the page or an
// older cache may leave keys out, strictly about types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/content/index.hpp"

namespace ruvo_launcher_lib {

// One entry point of a map; `index` is its position in the map's list.
struct EntryInfo {
  std::int32_t index = 0;
  std::string name;

  static std::optional<EntryInfo> read(const nlohmann::json& j);
  friend bool operator==(const EntryInfo&, const EntryInfo&) = default;
};

struct MapInfo {
  std::string name;
  std::string friendly;
  std::string file;  // "maps/{folder}/global.cfg"
  std::string description;
  std::vector<EntryInfo> entry_points;
  std::string hof;
  bool installed = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> year_span;
  std::vector<std::string> transport;

  static std::optional<MapInfo> read(const nlohmann::json& j);
  friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

struct VehicleVariableValue {
  std::string value;
  std::vector<std::string> paints;

  static std::optional<VehicleVariableValue> read(const nlohmann::json& j);
  friend bool operator==(const VehicleVariableValue&, const VehicleVariableValue&) = default;
};

struct VehicleVariable {
  std::string name;
  bool onboard_computer = false;
  std::vector<VehicleVariableValue> values;

  static std::optional<VehicleVariable> read(const nlohmann::json& j);
  friend bool operator==(const VehicleVariable&, const VehicleVariable&) = default;
};

struct VehicleInfo {
  std::string name;
  std::string manufacturer;
  std::string type_name;
  std::string file;  // "Vehicles/{folder}/{file}"
  std::string folder;
  std::string description;
  std::string default_paint;
  std::vector<std::string> paints;
  std::vector<std::string> hofs;
  bool installed = false;
  std::vector<std::string> missing_packs;
  std::vector<std::pair<std::string, std::string>> numbers;  // fleet number, plate
  std::vector<std::string> transport;
  std::vector<VehicleVariable> variables;

  static std::optional<VehicleInfo> read(const nlohmann::json& j);
  friend bool operator==(const VehicleInfo&, const VehicleInfo&) = default;
};

struct WeatherInfo {
  std::string name;
  std::string file;  // "Weather/{file}"
  std::string description;
  float fog_m = 0;
  float temp = 0;
  std::string clouds;
  std::string precip;
  bool snow = false;
  bool installed = false;

  static std::optional<WeatherInfo> read(const nlohmann::json& j);
  friend bool operator==(const WeatherInfo&, const WeatherInfo&) = default;
};

struct StopInfo {
  std::string name;
  double arr = 0;
  double dep = 0;
  friend bool operator==(const StopInfo&, const StopInfo&) = default;
};

struct TripInfo {
  std::string name;
  std::uint64_t index = 0;  // from 1 within its tour
  std::string line;
  std::string from;
  std::string terminus;
  double departure = 0;
  double arrival = 0;
  std::vector<StopInfo> stops;
  double km = 0;
  friend bool operator==(const TripInfo&, const TripInfo&) = default;
};

struct TourInfo {
  std::string id;
  std::string number;
  std::string ai_group;
  double first = 0;
  double last = 0;
  std::string days;
  bool runs = false;
  std::optional<std::string> next_run;
  std::vector<TripInfo> trips;
  friend bool operator==(const TourInfo&, const TourInfo&) = default;
};

struct LineInfo {
  std::string name;
  bool user_allowed = false;
  std::vector<std::string> termini;
  std::vector<TourInfo> tours;
  friend bool operator==(const LineInfo&, const LineInfo&) = default;
};

struct IbisRoute {
  std::string code;
  std::string route;
  std::string name;
  std::int32_t terminus_code = 0;
  std::string terminus;
  friend bool operator==(const IbisRoute&, const IbisRoute&) = default;
};

struct IbisInfo {
  std::string hof;
  std::string line_code;
  std::vector<IbisRoute> routes;
  std::optional<std::string> trip_route;
  friend bool operator==(const IbisInfo&, const IbisInfo&) = default;
};

// The JSON form of each record (also what nlohmann::json(record) gives).
void to_json(nlohmann::json& j, const EntryInfo& r);
void to_json(nlohmann::json& j, const MapInfo& r);
void to_json(nlohmann::json& j, const VehicleVariableValue& r);
void to_json(nlohmann::json& j, const VehicleVariable& r);
void to_json(nlohmann::json& j, const VehicleInfo& r);
void to_json(nlohmann::json& j, const WeatherInfo& r);
void to_json(nlohmann::json& j, const StopInfo& r);
void to_json(nlohmann::json& j, const TripInfo& r);
void to_json(nlohmann::json& j, const TourInfo& r);
void to_json(nlohmann::json& j, const LineInfo& r);
void to_json(nlohmann::json& j, const IbisRoute& r);
void to_json(nlohmann::json& j, const IbisInfo& r);

// A double narrowed to a float as IEEE rounding does it (beyond the float range:
// infinite), where a plain conversion would be undefined.
float narrow_to_f32(double d);

// A list of records as a JSON array.
template <class R>
nlohmann::json records_json(const std::vector<R>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const R& r : list) out.push_back(nlohmann::json(r));
  return out;
}

}  // namespace ruvo_launcher_lib

namespace ruvo_launcher_lib::index {

// The content index keeps maps and weather files as optional records and
// vehicle folders as lists (see index.hpp); a value that does not read back
// is computed again.
template <class R>
struct RecordIndexValue {
  static nlohmann::json to_json(const R& r) { return nlohmann::json(r); }
  static std::optional<R> from_json(const nlohmann::json& j) { return R::read(j); }
};
template <>
struct IndexValue<MapInfo> : RecordIndexValue<MapInfo> {};
template <>
struct IndexValue<WeatherInfo> : RecordIndexValue<WeatherInfo> {};
template <>
struct IndexValue<VehicleInfo> : RecordIndexValue<VehicleInfo> {};

}  // namespace ruvo_launcher_lib::index
