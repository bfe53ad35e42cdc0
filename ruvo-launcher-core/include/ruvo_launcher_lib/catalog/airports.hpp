// The airport whose METAR weather suits a map: the nearest one of a built-in
// table to the location in the map's timezone.txt.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::airports {

struct Airport {
  std::string_view code;
  double lat;  // degrees north
  double lon;  // degrees east
};

// The table, in the order that decides ties.
extern const std::array<Airport, 59> kAirports;

// Where the map's location is unknown.
inline constexpr std::string_view kDefaultAirport = "EDDB";

// The code of the row nearest to the place (the first of equal distances).
std::string_view nearest_to(double lat, double lon);

// The nearest airport of the map (a game path of a file in its folder, e.g.
// its global.cfg), looked up below the game folder; "EDDB" when the map has no
// location. Answers are kept per map text until the content changes. Never fails.
std::string nearest_airport(const std::filesystem::path& game_folder, std::string_view map);

// Tests only: forget every kept answer.
void reset_for_tests();

}  // namespace ruvo_launcher_lib::airports
