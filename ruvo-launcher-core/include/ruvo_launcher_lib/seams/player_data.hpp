// MINIMAL STAND-IN for the player-data services that the command-line mode
// answers (AI lists), until the player-data subsystem provides them (it then
// replaces src/player_data_seam.cpp). Lists are empty; a single record is an
// error saying it is missing; and a write fails rather than pretend something
// was saved. Driver profiles are real in player/profiles.hpp, key bindings in
// player/keybindings.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::ai_lists {

// The AI-lists editor's view of a map on a date.
ruvo_cfg::Result<nlohmann::json> view(std::string_view map, std::string_view date);
// Writes the user's AI lists of a map.
ruvo_cfg::Result<nlohmann::json> save(std::string_view map, std::string_view date, const nlohmann::json& groups,
                                      const nlohmann::json& rules);
// Removes the user's AI lists of a map.
ruvo_cfg::Result<void> reset(std::string_view map);
// The vehicles usable in AI lists (from the cache unless `refresh`).
ruvo_cfg::Result<std::vector<nlohmann::json>> vehicles(bool refresh);

}  // namespace ruvo_launcher_lib::ai_lists
