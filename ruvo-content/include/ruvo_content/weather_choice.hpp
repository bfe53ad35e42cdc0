// The launcher's own weather: values the player sets or derives from a weather
// file, their compact text "custom:..." that the engine receives unchanged as
// the drive's weather, the table of cloud kinds, and the airports whose
// reported weather (METAR) a drive may take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruvo_content/weather.hpp"

namespace ruvo_content::weather_choice {

struct CustomWeather {
  float visibility_m = 50000;  // 50 to 50000
  float brightness = 1;        // 0 to 1.5
  float wind_dir = 0;          // degrees, [0, 360)
  float wind_speed = 0;        // m/s, 0 to 50
  float temp_c = 15;           // -40 to 50
  float humidity = 51;         // relative, percent
  float pressure = 1013;       // hPa, 900 to 1100
  float cloud_cover = 0;       // share of the sky, 0 to 1
  float cloud_base_m = 50;     // 50 to 5000
  std::int32_t precip = 0;     // 0 none, 1 rain, 2 snow
  float precip_intensity = 32;  // 0 to 255
  float road_wetness = 0;       // 0 to 1
  bool snow_cover = false;
  bool snow_on_road = false;

  // The values of a weather file, with the caller's brightness and road
  // wetness, normalized.
  static CustomWeather from_weather(const weather::Weather& w, float brightness, float road_wetness);
  // The normalized values of a custom-weather text; none for any other text.
  static std::optional<CustomWeather> parse(std::string_view text);
  // The compact text of a normalized copy.
  std::string encode() const;
  // Every value into its range; a value that is not finite first becomes its default.
  void normalize();

  friend bool operator==(const CustomWeather&, const CustomWeather&) = default;
};

// The JSON form: the field names as keys, in field order.
nlohmann::ordered_json to_json(const CustomWeather& w);

struct CloudKind {
  std::string_view name;
  std::string_view alias;
  float cover;
};

inline constexpr std::array<CloudKind, 5> kCloudKinds{{
    {"-1", "None", 0.0F},
    {"Cumulus 1", "Few clouds", 0.35F},
    {"Cumulus 2", "Scattered", 0.55F},
    {"Cumulus 3", "Broken", 0.75F},
    {"Overcast 1", "Overcast", 1.0F},
}};

// The row of kCloudKinds a cloud-kind text names, or none.
std::optional<std::size_t> cloud_kind_index(std::string_view kind);
// The share of the sky the weather's clouds cover; 0.5 for a kind not in the table.
float cover_of(const weather::Weather& w);

// An airport: its ICAO code in capitals and its label ("EDDB - Berlin Brandenburg").
using Airport = std::pair<std::string, std::string>;

// The airports of the game folder's Weather/ICAO.txt (across the content
// roots), sorted by code, always with EDDB. Kept per folder until the content
// generation moves on.
std::vector<Airport> metar_airports(const std::filesystem::path& game_folder);
// The list of the file's bytes, as metar_airports builds it.
std::vector<Airport> airports_from_bytes(std::string_view bytes);

}  // namespace ruvo_content::weather_choice
