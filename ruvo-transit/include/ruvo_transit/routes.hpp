// routes.cfg: the map's own transport routes. A route is a chain of segments
// between stations and carries services: which segments a vehicle runs, when
// (headway, explicit departures, a window, days of the week) and how it turns
// back. The parse keeps every route, segment and service it reads and reports
// each problem as an issue; it never fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ruvo_cfg/transport.hpp"
#include "ruvo_transit/doc.hpp"

namespace ruvo_transit::routes {

using ruvo_cfg::TransportMode;

// Red, green, blue.
using Colour = std::array<std::uint8_t, 3>;

// A set of weekdays: bit 0 Monday ... bit 6 Sunday.
using Days = std::uint8_t;
inline constexpr Days kAllDays = 127;

// One [segment]: a stretch between two stations.
struct Segment {
  std::string id;
  std::string from;  // station ids
  std::string to;
  std::vector<std::string> via;   // passed in between, in order
  std::vector<std::string> skip;  // of `via`, passed without stopping
  std::optional<float> dwell;     // seconds
  std::optional<float> speed;     // metres per second
  bool oneway = false;
  std::size_t line = 0;

  // `from`, every `via`, `to`.
  [[nodiscard]] std::vector<std::string> stations() const;
  // `stations` without those in `skip` (letters A to Z folded); the two ends always stay.
  [[nodiscard]] std::vector<std::string> stops() const;

  friend bool operator==(const Segment&, const Segment&) = default;
};

// How a service ends. Only `Reverse` makes the timetable run the stops back.
struct TurnBack {
  enum Kind : std::uint8_t { Reverse, Loop, ToDepot };
  Kind kind = Reverse;
  std::string depot;  // `ToDepot` only, as written

  friend bool operator==(const TurnBack&, const TurnBack&) = default;
};

// One [service]: a pattern of runs over some of the route's segments.
struct Service {
  std::string id;
  std::vector<std::string> segments;  // segment ids in running order
  std::vector<std::string> vehicle;
  std::optional<std::uint32_t> consist;
  std::optional<std::string> depot;  // present but empty stays empty
  TurnBack turn_back;
  std::vector<float> departures;  // seconds after midnight, from the [trip] blocks, as gathered
  std::optional<float> headway;   // seconds
  std::optional<float> from;      // seconds after midnight
  std::optional<float> to;
  Days days = kAllDays;
  std::size_t line = 0;

  friend bool operator==(const Service&, const Service&) = default;
};

// One [route] with the segments and services whose blocks follow it.
struct Route {
  std::string id;
  std::string name;
  std::optional<TransportMode> mode;
  std::optional<Colour> colour;
  std::vector<Segment> segments;
  std::vector<Service> services;
  std::size_t line = 0;

  // The first segment whose id equals `id` with letters A to Z folded, or none.
  [[nodiscard]] const Segment* segment(std::string_view id) const;
  // The stations the service stops at, in running order: the stops of each of its
  // segments (ids naming none are passed over), a stop equal (letters folded) to
  // the one listed last being listed once.
  [[nodiscard]] std::vector<std::string> service_stops(const Service& service) const;

  friend bool operator==(const Route&, const Route&) = default;
};

// The answers of `Route::segment` for many ids: one table of the route's
// segment ids, letters folded, built once, so that a route of many segments
// and services is looked through in linear time. It points into the route,
// which must outlive it unchanged.
class SegmentIndex {
 public:
  explicit SegmentIndex(const Route& route);

  [[nodiscard]] const Segment* find(std::string_view id) const;
  // `Route::service_stops` through this index.
  [[nodiscard]] std::vector<std::string> service_stops(const Service& service) const;

 private:
  std::unordered_map<std::string, const Segment*> by_id_;  // folded id, the first segment of it
};

struct Routes {
  std::vector<Route> routes;

  static Routes parse(std::string_view text, std::string_view file, std::vector<Issue>& issues);
};

// "Mo-Fr", "Sa,Su", "Mon, Wed., fri", "weekdays" ...; none when a piece is not a day or no day results.
std::optional<Days> parse_days(std::string_view text);

}  // namespace ruvo_transit::routes
