// The Mods page's installs: what a mod would take, and its install job; the
// page's status and the sharing of HOF files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruvo_launcher_api/platform.hpp"

namespace ruvo_launcher_api {

// The install source check of a folder or archive.
Answer<nlohmann::json> mod_inspect(std::string_view path);
// Queues the install (an empty mode word is "auto") and answers the new job's
// first progress record; the work goes on in the background.
Answer<nlohmann::json> mod_install(std::string_view path, std::string_view mode);
// The Mods page's status record.
Answer<nlohmann::json> mods_status();
// Copies the map's HOF files into the shared folder: how many were copied.
Answer<nlohmann::json> share_map_hofs(std::string_view map);
// Copies the picked HOF files (each text a path as it is): how many were copied.
Answer<nlohmann::json> add_hofs(const std::vector<std::string>& files);

}  // namespace ruvo_launcher_api
