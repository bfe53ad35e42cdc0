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

namespace ruvo_launcher_api::addons {
Answer<nlohmann::json> list();
}  // namespace ruvo_launcher_api::addons

namespace ruvo_launcher_api::plugin_catalog {
Answer<nlohmann::json> list();
Answer<nlohmann::json> install(std::string_view id);
Answer<nlohmann::json> remove(std::string_view id);
}  // namespace ruvo_launcher_api::plugin_catalog
