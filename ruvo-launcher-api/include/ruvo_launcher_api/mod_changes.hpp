// The Mods page's switch, removal preview and removal: each reads its
// arguments, calls the core and answers the mod's name as a JSON string, or
// the removal plan {kept, freed, bytes}.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

Answer<nlohmann::json> mod_set_enabled(std::string_view id, bool on);
Answer<nlohmann::json> mod_remove_preview(std::string_view id);
Answer<nlohmann::json> mod_remove(std::string_view id);

}  // namespace ruvo_launcher_api
