// MINIMAL STAND-IN for the command handlers that the add-on and plugin
// catalogues (content installation) and the timetable editor (player data)
// bring, until those subsystems replace src/editors_seam.cpp with the real
// handlers under the same names. Each stand-in answers that its feature is
// not part of this build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api::timetable {
Answer<nlohmann::json> load(std::string_view map, const std::optional<std::string>& date);
Answer<nlohmann::json> reset(std::string_view map);
}  // namespace ruvo_launcher_api::timetable
