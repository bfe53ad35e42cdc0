// The content listing commands: maps, weather and custom weather, seasons,
// airports, tutorials and the radio stations. Each reads its arguments in the
// dispatcher and asks the catalog, the game-file readers or the core.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/radio.hpp"
#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// Held while the radio station list is read or written, so that a read never
// meets a half-written list and two saves never interleave.
extern std::mutex RADIO_WRITE;

Answer<nlohmann::json> maps();
Answer<nlohmann::json> weather();
Answer<nlohmann::json> tutorials();
Answer<nlohmann::json> metar_airports();

// The fourteen custom-weather values of a weather choice.
Answer<nlohmann::json> custom_weather(std::string_view choice);
// The compact custom-weather text of the page's values; members that are
// missing or unusable take their defaults.
Answer<nlohmann::json> custom_weather_text(const nlohmann::json& custom);

// A season and a phase turned into a date near `date` (its year, and its day
// when `keep` and the month fits), on the map's hemisphere.
Answer<nlohmann::json> season_date(std::string_view season, std::string_view phase, std::string_view date,
                                   std::string_view map, bool keep);

Answer<nlohmann::json> nearest_airport(std::string_view map);

// The stations as answers carry them: [{name, address}, ...].
nlohmann::json stations_json(const std::vector<ruvo_cfg::radio::Station>& stations);
Answer<nlohmann::json> radio_stations();
// Every element becomes a station (an object's text members `name` and
// `address`, else empty texts); the list is saved and answered as read back.
Answer<nlohmann::json> radio_stations_save(const std::vector<nlohmann::json>& list);

}  // namespace ruvo_launcher_api
