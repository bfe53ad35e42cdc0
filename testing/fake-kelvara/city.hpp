// The fake preview service's drawn answers: frames, route maps and ground.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace fake_city {

struct Colour {
  std::uint8_t r, g, b;
};

// FAKE_SERVICE_CITY as a block count (default 4, at most 400).
int blocks_from(const std::string& text);

// The route-map answer for a "map" request.
nlohmann::json route_map(const nlohmann::json& request, int blocks);

// The map-ground answer for a "map_ground" request; the request's "form"
// ("wide_only", "no_runs", "broken", "odd_run") asks for an odd one.
std::string map_ground(const nlohmann::json& request, int blocks);

// The colour of the picture answering the service's `number`-th frame
// request: red (number × 37) mod 256, green 128, blue 255 minus red.
Colour frame_colour(std::uint64_t number);

// A JPEG of w × h pixels of one colour.
std::string jpeg(int w, int h, Colour colour, int quality);

}  // namespace fake_city
