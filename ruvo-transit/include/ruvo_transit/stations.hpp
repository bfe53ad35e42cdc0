// stations.cfg: the places where the map's own transport routes stop, with
// their platforms. The parse keeps every station (duplicates and stations
// without an id too) and reports each problem as an issue; it never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/transport.hpp"
#include "ruvo_transit/doc.hpp"

namespace ruvo_transit::stations {

using ruvo_cfg::ModeSet;

// The side of the track a platform lies on.
struct Side {
  enum Value : std::uint8_t { Left, Right, Island, Both };
  Value value = Right;

  constexpr Side() = default;
  constexpr Side(Value v) : value(v) {}  // NOLINT: a side is its value
  constexpr operator Value() const { return value; }

  // "left", "right", "island"/"centre"/"center", "both"/"sides" (trimmed, letters A to Z in any case).
  static std::optional<Side> from_name(std::string_view text);
};

// One [platform], owned by the station before it.
struct Platform {
  std::string id = "1";  // only an absent key gives "1"; an empty value stays empty
  std::optional<std::int64_t> track;
  float length = 0;  // metres
  float height = 0;  // metres
  Side side;
  bool screen_doors = false;
  std::size_t line = 0;

  friend bool operator==(const Platform&, const Platform&) = default;
};

// One [station].
struct Station {
  std::string id;
  std::string name;
  ModeSet modes;
  std::optional<Point> pos;
  std::optional<std::int64_t> object;
  std::vector<std::string> hubs;
  std::vector<Platform> platforms;
  std::size_t line = 0;

  friend bool operator==(const Station&, const Station&) = default;
};

struct Stations {
  std::vector<Station> stations;  // in file order

  static Stations parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);

  // The first station whose id equals the trimmed text, letters A to Z folded
  // (never by name); a blank text finds a station without id.
  [[nodiscard]] const Station* get(std::string_view text) const;
};

}  // namespace ruvo_transit::stations
