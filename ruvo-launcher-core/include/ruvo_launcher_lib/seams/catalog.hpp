// MINIMAL STAND-IN for the content catalog's listing records, until the
// catalog subsystem replaces them with its own: each record carries its JSON
// fields whole. The content index only needs them to turn into JSON and read
// back unchanged.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/content/index.hpp"

namespace ruvo_launcher_lib {

struct MapInfo {
  nlohmann::json fields = nlohmann::json::object();
  bool operator==(const MapInfo&) const = default;
};
struct WeatherInfo {
  nlohmann::json fields = nlohmann::json::object();
  bool operator==(const WeatherInfo&) const = default;
};
struct VehicleInfo {
  nlohmann::json fields = nlohmann::json::object();
  bool operator==(const VehicleInfo&) const = default;
};

namespace seams_detail {
template <class R>
struct ObjectRecord {
  static nlohmann::json to_json(const R& r) { return r.fields; }
  static std::optional<R> from_json(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    return R{j};
  }
};
}  // namespace seams_detail

}  // namespace ruvo_launcher_lib

namespace ruvo_launcher_lib::index {
template <>
struct IndexValue<MapInfo> : seams_detail::ObjectRecord<MapInfo> {};
template <>
struct IndexValue<WeatherInfo> : seams_detail::ObjectRecord<WeatherInfo> {};
template <>
struct IndexValue<VehicleInfo> : seams_detail::ObjectRecord<VehicleInfo> {};
}  // namespace ruvo_launcher_lib::index
