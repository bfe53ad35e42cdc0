// The content index: costly listings (maps, vehicles, weather) kept in
// "cache/content-index.json" in the data folder, one JSON value per key, and
// handed back without reading the game files again while their stamp holds.
// Also the content stamp, which tells the page when installed content changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_lib/content/stamp.hpp"

namespace ruvo_launcher_lib::index {

// How a cached record type turns into JSON and reads back; a specialisation
// per record type. `to_json` may throw (the value is then stored as null).
template <class T>
struct IndexValue;

// An absent value is stored as null and reads back as absent.
template <class T>
struct IndexValue<std::optional<T>> {
  static nlohmann::json to_json(const std::optional<T>& v) { return v ? IndexValue<T>::to_json(*v) : nullptr; }
  static std::optional<std::optional<T>> from_json(const nlohmann::json& j) {
    if (j.is_null()) return std::optional<T>();
    auto inner = IndexValue<T>::from_json(j);
    if (!inner) return std::nullopt;
    return std::optional<T>(std::move(*inner));
  }
};

// A list reads back only from an array whose every element reads back.
template <class T>
struct IndexValue<std::vector<T>> {
  static nlohmann::json to_json(const std::vector<T>& v) {
    nlohmann::json out = nlohmann::json::array();
    for (const T& e : v) out.push_back(IndexValue<T>::to_json(e));
    return out;
  }
  static std::optional<std::vector<T>> from_json(const nlohmann::json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<T> out;
    for (const auto& e : j) {
      auto one = IndexValue<T>::from_json(e);
      if (!one) return std::nullopt;
      out.push_back(std::move(*one));
    }
    return out;
  }
};

// data folder/"cache"/"content-index.json".
fs::path store_path();

namespace detail {
std::optional<std::pair<std::uint64_t, std::vector<fs::path>>> lookup(std::string_view key);
std::optional<nlohmann::json> value_if_stamp(std::string_view key, std::uint64_t stamp);
void insert(std::string_view key, std::uint64_t stamp, std::vector<fs::path> deps, nlohmann::json value);
}  // namespace detail

// The value under `key` from the store while combine(stamp, the times of its
// dependency paths) is unchanged; else computed (outside any lock), stored in
// memory and answered. Nothing is written to disk here: see `save`.
template <class T>
T cached(std::string_view key, std::uint64_t stamp,
         const std::function<std::pair<T, std::vector<fs::path>>()>& compute) {
  if (auto known = detail::lookup(key)) {
    const std::uint64_t expected = combine(stamp, deps_stamp(known->second));
    if (expected == known->first) {
      if (auto json = detail::value_if_stamp(key, expected)) {
        try {
          if (auto value = IndexValue<T>::from_json(*json)) return std::move(*value);
        } catch (const std::exception&) {
          // an older record layout: computed again below
        }
      }
    }
  }
  auto [value, deps] = compute();
  nlohmann::json json;
  try {
    json = IndexValue<T>::to_json(value);
  } catch (const std::exception&) {
    json = nullptr;
  }
  const std::uint64_t fresh = combine(stamp, deps_stamp(deps));
  detail::insert(key, fresh, std::move(deps), std::move(json));
  return std::move(value);
}

// Drops the entries under `prefix` that are not in `keep` (with no keep list,
// none), then writes the store through an exclusive temporary file when it has
// changes. Failures are not reported; the next save tries again.
void save(std::string_view prefix, const std::optional<std::vector<std::string>>& keep);

// One hexadecimal text over the Archives folder of the first root, the maps,
// Vehicles and Weather folders of every root, the changes of the files cached
// values depend on (caching a value is no change), and the Mods inbox with its
// "waiting" folder.
std::string content_stamp(std::span<const fs::path> roots, const std::optional<fs::path>& inbox);

// Tests only: forget the store, so that the next use reads the file again.
void reset_store_for_tests();

}  // namespace ruvo_launcher_lib::index
