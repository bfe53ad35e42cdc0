// The Mods page's installs: what a mod would take, and its install job.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The install source check of a folder or archive.
Answer<nlohmann::json> mod_inspect(std::string_view path);
// Queues the install (an empty mode word is "auto") and answers the new job's
// first progress record; the work goes on in the background.
Answer<nlohmann::json> mod_install(std::string_view path, std::string_view mode);

}  // namespace ruvo_launcher_api
