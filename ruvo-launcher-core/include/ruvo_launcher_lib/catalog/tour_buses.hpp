// The vehicles a map's AI lists give a tour's AI group on a date, for the
// drive page to offer as the tour's bus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruvo_launcher_lib {

struct TourBus {
  std::string file;  // slashes, never backslashes
  std::string paint;
  std::string number;
  friend bool operator==(const TourBus&, const TourBus&) = default;
};

// The depot vehicles in service on the date (one per vehicle file), else the
// group's plain vehicles, heaviest first. Empty for a map outside the game's
// folders, a text that is no date, a blank or unknown group. Never fails.
std::vector<TourBus> tour_buses(std::string_view map, std::string_view group, std::string_view date);

}  // namespace ruvo_launcher_lib
