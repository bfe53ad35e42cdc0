// A weather choice turned into the values of the custom-weather editor: a
// compact custom-weather text is decoded, a game weather file read.
#pragma once

#include <string_view>

#include "ruvo_cfg/error.hpp"
#include "ruvo_content/weather_choice.hpp"

namespace ruvo_launcher_lib::custom_weather {

// The choice, trimmed: a "custom:..." text, or a game path ending in ".rwt"
// (looked up across the content roots, and only there). Anything else fails
// with "{choice} is no weather file"; an unreadable file with "reading {choice}: ...".
ruvo_cfg::Result<ruvo_content::weather_choice::CustomWeather> custom_weather(std::string_view choice);

}  // namespace ruvo_launcher_lib::custom_weather
