// The richer record of a trip generated from the map's transport routes,
// kept beside the game-style `Trip` of the same name: where its stations
// stand, how long it waits and how fast each segment runs. Nothing in the
// launcher reads them; they are built for the engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruvo_cfg/transport.hpp"

namespace ruvo_timetable::transit {

struct TransitStop {
  std::optional<std::array<double, 3>> pos;  // the station's
  std::string name;                          // the station's
  std::optional<float> speed;                // metres per second, of the segment the stop was taken from
  std::int64_t stop = 0;                     // the id of the map's bus stop the station stands for
  float dwell = 30;                          // seconds

  friend bool operator==(const TransitStop&, const TransitStop&) = default;
};

struct TransitTrip {
  std::optional<std::array<double, 3>> start;  // the depot's first gate, for a trip out of a depot
  std::string name;                            // that of the `Trip` generated with it
  std::vector<TransitStop> stops;              // in running order
  ruvo_cfg::TransportMode mode;

  friend bool operator==(const TransitTrip&, const TransitTrip&) = default;
};

}  // namespace ruvo_timetable::transit
